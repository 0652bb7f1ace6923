// The main composer's staged attachment: chosen in the file dialog or dropped on the window.
import { errorText } from "../host/bridge";
import { dialogOpen } from "../host/hostCommands";
import { baseName } from "../logic/composerRules";
import type { StagedFile } from "../tabs/viewActions";

let staged: StagedFile | null = null;

export function mainStagedFile(): StagedFile | null {
  return staged;
}

export function stageMainFile(path: string): void {
  staged = { name: baseName(path), path };
  const name = document.getElementById("staged-image-name");
  if (name) name.textContent = staged.name;
  document.getElementById("staged-image-preview")?.classList.remove("hidden");
}

export function unstageMainFile(): void {
  staged = null;
  const name = document.getElementById("staged-image-name");
  if (name) name.textContent = "";
  document.getElementById("staged-image-preview")?.classList.add("hidden");
}

/** One file from the host's file dialog, as a plain path or an entry with a path. */
export async function pickOneFile(): Promise<string | null> {
  const chosen: unknown = await dialogOpen({ multiple: false });
  const first: unknown = Array.isArray(chosen) ? (chosen as unknown[])[0] : chosen;
  if (typeof first === "string") return first || null;
  if (first && typeof first === "object" && typeof (first as { path?: unknown }).path === "string") {
    return (first as { path: string }).path || null;
  }
  return null;
}

export async function attachMainFile(): Promise<void> {
  try {
    const path = await pickOneFile();
    if (path) stageMainFile(path);
  } catch (err) {
    console.error("File dialog error:", errorText(err));
  }
}

/** The host's file-drop event: the first dropped path is staged in the main composer. */
export function handleFileDrop(paths: unknown): void {
  document.getElementById("input-bar")?.classList.remove("drag-over");
  if (!Array.isArray(paths)) return;
  const first: unknown = paths[0];
  if (typeof first === "string" && first !== "") stageMainFile(first);
}

/** Drag feedback on the input bar; the page never lets a drop replace it. */
export function bindDropHandling(): void {
  const bar = document.getElementById("input-bar");
  document.addEventListener("dragover", (e) => e.preventDefault());
  document.addEventListener("drop", (e) => e.preventDefault());
  if (!bar) return;
  bar.addEventListener("dragover", (e) => {
    if (e.dataTransfer?.types.includes("Files")) bar.classList.add("drag-over");
  });
  bar.addEventListener("dragleave", (e) => {
    const to = e.relatedTarget;
    if (!(to instanceof Node) || !bar.contains(to)) bar.classList.remove("drag-over");
  });
  document.getElementById("staged-image-clear")?.addEventListener("click", unstageMainFile);
  window.vexloHandleFileDrop = handleFileDrop;
}

declare global {
  interface Window {
    /** Called by the host with the local paths of files dropped on the window. */
    vexloHandleFileDrop?: (paths: unknown) => void;
  }
}
