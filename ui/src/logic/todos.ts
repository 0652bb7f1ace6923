// The run's task list as TodoWrite sends it, checked item by item: it comes from Claude's output.

export type TodoStatus = "pending" | "in_progress" | "completed";

export interface TodoItem {
  content: string;
  status: TodoStatus;
  priority: string;
}

const kStatuses: readonly TodoStatus[] = ["pending", "in_progress", "completed"];

/** A status the views know; anything else (missing, misspelt, a new one) counts as pending. */
export function todoStatus(value: unknown): TodoStatus {
  return kStatuses.find((s) => s === value) ?? "pending";
}

/** The usable items of a list; a missing or non-list value gives none. */
export function normalizeTodos(list: unknown): TodoItem[] {
  if (!Array.isArray(list)) return [];
  const items: TodoItem[] = [];
  for (const raw of list as unknown[]) {
    if (!raw || typeof raw !== "object") continue;
    const item = raw as Record<string, unknown>;
    items.push({
      content: typeof item["content"] === "string" ? item["content"] : "",
      status: todoStatus(item["status"]),
      priority: typeof item["priority"] === "string" ? item["priority"] : "",
    });
  }
  return items;
}

/** "done/total", e.g. "1/4". */
export function todoProgress(items: readonly TodoItem[]): string {
  return `${items.filter((i) => i.status === "completed").length}/${items.length}`;
}

export function todoIcon(status: string): string {
  if (status === "completed") return "✓";
  if (status === "in_progress") return "●";
  return "○";
}

export function showsHighPriority(item: TodoItem): boolean {
  return item.priority === "high" && item.status !== "completed";
}

/** A status safe to use as a class name; anything unexpected counts as pending. */
export function todoStatusClass(status: string): string {
  return /^[a-z_]+$/.test(status) ? status : "pending";
}
