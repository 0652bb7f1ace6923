// Names and types of files that travel between the desktop and the phone.

const kUnsafeChar = /[^A-Za-z0-9._\-\uAC00-\uD7A3\u3041-\u3093\u30A1-\u30F6\u4E00-\u9FA5]/gu;

/**
 * A storage-safe form of a file name: every character other than ASCII letters and digits, ".", "_",
 * "-", Hangul syllables, Hiragana, Katakana and CJK ideographs becomes "_" (one per character).
 */
export function safeFileName(name: string): string {
  return name.replace(kUnsafeChar, "_");
}

const kContentTypes: Readonly<Record<string, string>> = {
  pdf: "application/pdf",
  zip: "application/zip",
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  mp4: "video/mp4",
  txt: "text/plain",
  doc: "application/msword",
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  xls: "application/vnd.ms-excel",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
};

/** The text after the last "." of a name, in lower case; empty when there is no ".". */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

export function contentTypeFor(name: string): string {
  const ext = extensionOf(name);
  return Object.prototype.hasOwnProperty.call(kContentTypes, ext) ? (kContentTypes[ext] ?? "") : "application/octet-stream";
}

/** A size in units of 1048576 bytes to one decimal, as the logs show it. */
export function megabytes(bytes: number): string {
  return (bytes / 1048576).toFixed(1);
}

/** The last "/"-separated part of a path. */
export function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

const kImageExtensions = new Set(["jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif", "svg"]);

export function isImageFileName(name: string): boolean {
  return kImageExtensions.has(extensionOf(name));
}

/**
 * The temporary file name of a downloaded attachment: the extension is the text after the last "." of
 * the name (the whole name without "."; "png" when empty), kept only from safe characters.
 */
export function attachmentTempName(imageName: string, nowMs: number): string {
  const dot = imageName.lastIndexOf(".");
  let ext = dot < 0 ? imageName : imageName.slice(dot + 1);
  ext = ext.replace(/[^A-Za-z0-9]/g, "");
  if (ext === "") ext = "png";
  return `vexlo-img-${nowMs}.${ext}`;
}
