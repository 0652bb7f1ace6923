// Orders of the project map used by the tab bar and the settings project list. Projects on one folder
// belong together: their paths are compared without trailing "/".

export interface ProjectRef {
  id: string;
  name: string;
  path: string | null;
}

export function folderOf(path: string | null | undefined): string {
  return (path ?? "").replace(/\/+$/, "");
}

/**
 * Tab order: detached projects first (map order), then attached ones grouped by folder, each group
 * placed where its first member stands in the map.
 */
export function tabOrder(projects: readonly ProjectRef[], detached: ReadonlySet<string>): string[] {
  const order = projects.filter((p) => detached.has(p.id)).map((p) => p.id);
  const attached = projects.filter((p) => !detached.has(p.id));
  const placed = new Set<string>();
  for (const p of attached) {
    if (placed.has(p.id)) continue;
    const folder = folderOf(p.path);
    for (const q of attached) {
      if (!placed.has(q.id) && folderOf(q.path) === folder) {
        placed.add(q.id);
        order.push(q.id);
      }
    }
  }
  return order;
}

const kCloneSuffix = /\(\d+\)$/;

export interface ListedProject {
  id: string;
  clone: boolean;
}

/**
 * The settings list: every non-clone in map order, each followed by the clones of its folder group.
 * A clone is a project whose name ends in "(N)" in a group of two or more. A group made only of clones
 * has no original to stand under, so its members are listed as originals where they stand.
 */
export function settingsListOrder(projects: readonly ProjectRef[]): ListedProject[] {
  const groups = new Map<string, ProjectRef[]>();
  for (const p of projects) {
    const folder = folderOf(p.path);
    const group = groups.get(folder);
    if (group) group.push(p);
    else groups.set(folder, [p]);
  }
  const isClone = (p: ProjectRef): boolean => {
    const group = groups.get(folderOf(p.path)) ?? [];
    if (group.length < 2 || !kCloneSuffix.test(p.name)) return false;
    return group.some((q) => !kCloneSuffix.test(q.name));
  };
  const listed = new Set<string>();
  const out: ListedProject[] = [];
  for (const p of projects) {
    if (isClone(p) || listed.has(p.id)) continue;
    listed.add(p.id);
    out.push({ id: p.id, clone: false });
    const group = groups.get(folderOf(p.path)) ?? [];
    if (group.length < 2) continue;
    for (const q of group) {
      if (isClone(q) && !listed.has(q.id)) {
        listed.add(q.id);
        out.push({ id: q.id, clone: true });
      }
    }
  }
  return out;
}

/**
 * The name of a new clone: the base name (without a trailing "(N)" and the spaces before it), a space
 * and one more than the highest N among projects of the same folder named base + "(N)". The folder is
 * compared as the list groups it (without trailing "/"), so a clone never repeats a sibling's number.
 */
export function cloneName(name: string, path: string | null, projects: readonly ProjectRef[]): string {
  const base = name.replace(/\s*\(\d+\)$/, "");
  let highest = 0;
  for (const p of projects) {
    if (folderOf(p.path) !== folderOf(path)) continue;
    const m = /^(.*?)\s*\((\d+)\)$/.exec(p.name);
    if (!m || (m[1] ?? "").trim() !== base.trim()) continue;
    highest = Math.max(highest, Number(m[2]));
  }
  return `${base} (${highest + 1})`;
}

export const kMaxProjects = 30;
