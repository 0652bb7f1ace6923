// Checks on local paths named in Claude's answers before the desktop reads and uploads the file.
// They are lexical: the host resolves links and applies its own protected-name test when reading.

/** The absolute path with "." and ".." resolved and repeated "/" collapsed; null when not absolute. */
export function normalizeAbsolute(path: string): string | null {
  if (!path.startsWith("/")) return null;
  const parts: string[] = [];
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") parts.pop();
    else parts.push(part);
  }
  return `/${parts.join("/")}`;
}

const kProtectedNames = [".ssh", ".gnupg", ".aws", "keychain", "keychains", ".credentials", ".credentials.json"];

/** The protected name a path passes through (compared without ASCII case), or null. */
export function protectedNameIn(path: string): string | null {
  for (const part of path.split(/[/\\]/)) {
    const lower = part.toLowerCase();
    if (kProtectedNames.includes(lower)) return part;
  }
  return null;
}

/** True when `path` lies inside `folder` (not the folder itself), after both are normalised. */
export function isInsideFolder(path: string, folder: string): boolean {
  const p = normalizeAbsolute(path);
  const f = normalizeAbsolute(folder);
  if (p === null || f === null) return false;
  const prefix = f === "/" ? "/" : `${f}/`;
  return p.startsWith(prefix) && p.length > prefix.length;
}

/**
 * Why a file named in an answer may not be sent, or null when it may: it must be an absolute path,
 * outside protected places, and in a team project inside the project's folder.
 */
export function refusalForUpload(path: string, options: { teamMode: boolean; projectFolder: string | null }): string | null {
  const normal = normalizeAbsolute(path);
  if (normal === null) return `not an absolute path: ${path}`;
  const name = protectedNameIn(normal);
  if (name !== null) return `Access denied: cannot read from ${name}`;
  if (options.teamMode && (!options.projectFolder || !isInsideFolder(normal, options.projectFolder))) {
    return `outside the project folder in a team project: ${path}`;
  }
  return null;
}
