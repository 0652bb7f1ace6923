// Pasting into the main text area: copied files arrive as their paths, since the clipboard alone
// gives the page no paths.
import { errorText } from "../host/bridge";
import { getClipboardFilePaths } from "../host/hostCommands";
import { pasteAction } from "../logic/composerRules";

async function clipboardPaths(): Promise<string[] | null> {
  try {
    const paths: unknown = await getClipboardFilePaths();
    return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string" && p !== "") : [];
  } catch (err) {
    console.error("get_clipboard_file_paths error:", errorText(err));
    return null;
  }
}

/** Replaces the selection with the text, puts the caret after it and counts it as a change. */
export function insertText(input: HTMLTextAreaElement, text: string): void {
  const start = input.selectionStart;
  input.setRangeText(text, start, input.selectionEnd, "end");
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

export function onPaste(input: HTMLTextAreaElement, e: ClipboardEvent): void {
  const data = e.clipboardData;
  if (!data) return;
  const types = Array.from(data.types);
  const plainText = data.getData("text/plain");
  const action = pasteAction({ hasFiles: types.includes("Files"), plainText, hasHtml: types.includes("text/html") });
  if (action === "default") return;
  e.preventDefault();
  void clipboardPaths().then((paths) => {
    if (paths && paths.length > 0) insertText(input, paths.join("\n"));
    else if (action === "maybe-files") insertText(input, plainText.trim());
  });
}
