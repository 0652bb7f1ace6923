// Which link targets leave the page for the system browser: absolute http and https addresses only.
// Relative links, in-page anchors and other schemes (app:, mailto:) stay with the page.
export function externalBrowserTarget(href: string | null | undefined): string | null {
  if (!href) return null;
  let url: URL;
  try {
    url = new URL(href.trim());
  } catch {
    return null;
  }
  return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
}
