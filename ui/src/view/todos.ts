// The run's task list in the main column.
import { normalizeTodos, showsHighPriority, todoIcon, todoProgress, todoStatusClass } from "../logic/todos";

export function hideTodos(): void {
  document.getElementById("todo-panel")?.classList.remove("visible");
}

export function renderTodos(list: unknown): void {
  const panel = document.getElementById("todo-panel");
  const progress = document.getElementById("todo-progress");
  const listEl = document.getElementById("todo-list");
  if (!panel || !progress || !listEl) return;
  const items = normalizeTodos(list);
  if (items.length === 0) {
    hideTodos();
    return;
  }
  progress.textContent = todoProgress(items);
  listEl.replaceChildren(
    ...items.map((item) => {
      const row = document.createElement("div");
      row.className = `todo-item ${todoStatusClass(item.status)}`;
      const icon = document.createElement("span");
      icon.className = "todo-icon";
      icon.textContent = todoIcon(item.status);
      const content = document.createElement("span");
      content.className = "todo-content";
      content.textContent = item.content;
      row.append(icon, content);
      if (showsHighPriority(item)) {
        const mark = document.createElement("span");
        mark.className = "todo-priority high";
        mark.textContent = "!";
        row.appendChild(mark);
      }
      return row;
    }),
  );
  panel.classList.add("visible");
}

/** The header toggles the list; bound once at start-up. */
export function bindTodoPanel(): void {
  document.querySelector("#todo-panel .todo-header")?.addEventListener("click", () => {
    document.getElementById("todo-panel")?.classList.toggle("collapsed");
  });
}
