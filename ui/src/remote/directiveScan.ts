// Acts on the markers of a streamed answer: each marker once per run, however often the growing text
// is scanned.
import { serverTime } from "../cloud/documents";
import { addDocument } from "../cloud/writes";
import { parseDirectives, type Directive } from "../logic/directives";
import { appendSystemLog } from "../view/conversation";
import { startFileSend } from "./fileSend";
import { proposeDeletion, savePin } from "./pinStore";
import { runExtras, tabStateOf } from "./runState";

function act(projectId: string, directive: Directive): void {
  const extras = runExtras(projectId);
  switch (directive.kind) {
    case "pin":
      savePin(projectId, directive.pin);
      break;
    // Pins and deletions from an answer are proposals: the user decides in the pins sheet.
    case "deleteAll":
      void proposeDeletion(projectId, { type: directive.type });
      break;
    case "deleteOne":
      void proposeDeletion(projectId, { content: directive.content });
      break;
    case "history": {
      const { type, summary, description } = directive.entry;
      addDocument(`projects/${projectId}/history`, { type, summary, description, createdAt: serverTime() }).then(
        () => appendSystemLog(`[History] ${summary}`, projectId),
        (err: unknown) => console.error("[History] Failed to save:", err),
      );
      break;
    }
    case "email":
      extras.pendingEmail = directive.data;
      break;
    case "calendar":
      extras.pendingCalendar = directive.data;
      break;
    case "share":
      extras.pendingShare = directive.data;
      break;
    case "sendfile":
      startFileSend(projectId, directive.file);
      break;
  }
}

/** Scans the whole markdown of the answer's current text block. */
export function scanDirectives(projectId: string, markdown: string): void {
  if (!markdown.includes("<!--")) return;
  const keys = tabStateOf(projectId).processedPinKeys;
  for (const directive of parseDirectives(markdown)) {
    if (keys.has(directive.key)) continue;
    keys.add(directive.key);
    try {
      act(projectId, directive);
    } catch (err) {
      console.error("[Pins] directive failed:", err);
    }
  }
}
