// The key under which all projects on one folder share their pins. Phones derive the same key, so the
// hash is fixed: h = h * 31 + code unit, modulo 2^32, over the path exactly as stored.

export function folderKey(path: string): string {
  let h = 0;
  for (let i = 0; i < path.length; i++) h = (Math.imul(h, 31) + path.charCodeAt(i)) >>> 0;
  return `fp_${h.toString(36)}`;
}
