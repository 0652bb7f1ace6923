// Only for text placed into element content built as markup: quotes stay as they are, so the result
// must never go into an attribute. Attributes are set through DOM properties instead.
export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}
