// Composer rules that need no page: what a paste does, image files and base names of paths.

export type PasteAction = "files" | "maybe-files" | "default";

export interface PasteData {
  hasFiles: boolean;
  plainText: string;
  hasHtml: boolean;
}

const kMaxPlainPathLookup = 260;

/**
 * Files on the clipboard are always asked for; a short single-line plain text without slashes might
 * be a copied file whose name is all the clipboard shows, so the host is asked too; anything else is
 * an ordinary paste.
 */
export function pasteAction(data: PasteData): PasteAction {
  if (data.hasFiles) return "files";
  const text = data.plainText.trim();
  if (text === "" || data.hasHtml) return "default";
  if (/[/\\\n\r]/.test(text) || text.length > kMaxPlainPathLookup) return "default";
  return "maybe-files";
}

const kImageExtensions = ["jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif", "svg"];

export function isImageFile(name: string): boolean {
  const dot = name.lastIndexOf(".");
  return dot >= 0 && kImageExtensions.includes(name.slice(dot + 1).toLowerCase());
}

/** The part after the last "/" or "\". */
export function baseName(path: string): string {
  return path.split(/[/\\]/).pop() ?? path;
}
