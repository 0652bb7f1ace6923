// Which highlighter language a fenced block or a file path names. Only the registered languages count;
// anything else is unknown and left to the caller's fallback.

export const kHighlightLanguages: readonly string[] = [
  "javascript", "js", "typescript", "ts", "python", "py", "rust", "bash", "sh", "shell", "json", "css",
  "html", "xml", "yaml", "yml", "sql", "dart", "markdown", "md", "diff",
];

const kExtensionLanguages: Readonly<Record<string, string>> = {
  ".js": "javascript", ".mjs": "javascript", ".cjs": "javascript", ".jsx": "javascript",
  ".ts": "typescript", ".tsx": "typescript",
  ".py": "python",
  ".rs": "rust",
  ".sh": "bash", ".bash": "bash", ".zsh": "bash",
  ".json": "json", ".jsonl": "json",
  ".css": "css", ".scss": "css",
  ".html": "html", ".htm": "html", ".vue": "html", ".svelte": "html",
  ".xml": "xml", ".svg": "xml",
  ".yaml": "yaml", ".yml": "yaml", ".toml": "yaml",
  ".sql": "sql",
  ".dart": "dart",
  ".md": "markdown",
};

export function isKnownLanguage(name: string | null | undefined): boolean {
  return !!name && kHighlightLanguages.includes(name.toLowerCase());
}

/** The language for a file path by its extension (from the last "."), or null. */
export function languageForPath(path: string | null | undefined): string | null {
  if (!path) return null;
  const dot = path.lastIndexOf(".");
  if (dot < 0) return null;
  const ext = path.slice(dot).toLowerCase();
  return Object.prototype.hasOwnProperty.call(kExtensionLanguages, ext) ? (kExtensionLanguages[ext] ?? null) : null;
}
