// What a fresh start tells the phones about prompts the desktop did not run: one "not run" note per
// message that arrived while it was off or waited in its queue when it died, and one error document per
// run that a crash or kill cut off. Both are written create-only under ids derived from what they are
// about, so starting again (or twice at once) never writes a second one.
import { page } from "../app/pageState";
import { serverTime } from "../cloud/documents";
import type { CloudDoc } from "../cloud/queries";
import { createDocumentOnce } from "../cloud/writes";
import { errorText } from "../host/bridge";
import { currentLanguage, translate } from "../i18n";
import { millisOf, textOrNull } from "../logic/cloudValues";
import { readMessage } from "../logic/messageIntake";
import { cutOffNoteId, noteExcerpt, notRunNoteId, promptsToNote, readOutageMarks } from "../logic/outageRules";
import { appendSystemLog } from "../view/conversation";

const id8 = (projectId: string): string => projectId.slice(0, 8);

/**
 * After the first snapshot of a project's messages at a fresh start (newest first, as the listener got
 * them): the notes owed for prompts that were never started. Runs beside the listener; the notes reach
 * the view through it like any system message.
 */
export function noteMissedPrompts(projectId: string, newestFirst: readonly CloudDoc[]): void {
  const project = page.projectMap.get(projectId);
  if (!project || project.isTeamMember) return;
  const owed = promptsToNote(
    newestFirst.map((d) => ({ msg: readMessage(d.id, d.data), marks: readOutageMarks(d.data) })),
    { uid: page.currentUser?.uid ?? "", teamMode: project.teamMode, teamOwnerUid: project.teamOwnerUid, isTeamMember: false, now: Date.now() },
  );
  if (owed.length === 0) return;
  void (async () => {
    // One after another, so the notes keep the order of the messages they are about.
    for (const msg of owed) {
      try {
        await createDocumentOnce(`projects/${projectId}/messages/${notRunNoteId(msg.id)}`, {
          role: "system",
          type: "text",
          text: translate("note_not_run_offline", { text: noteExcerpt(msg) }),
          time: serverTime(),
          notRunFor: msg.id,
        });
      } catch (err) {
        console.warn(`[listenToProject] ${id8(projectId)} not-run note failed: ${errorText(err)}`);
      }
    }
  })();
}

function shownTime(ms: number | null): string {
  const date = ms === null ? new Date() : new Date(ms);
  return date.toLocaleString(currentLanguage(), { dateStyle: "medium", timeStyle: "short" });
}

/**
 * A status document left by a run that never ended: the phone gets an error document for the prompt
 * instead of a reply. Resolves true once that document exists, so the status may go; false when it
 * could not be written (the status stays, and the next start tries again).
 */
export async function reportCutOffRun(projectId: string, status: CloudDoc): Promise<boolean> {
  const text = translate("note_run_cut_off", { time: shownTime(millisOf(status.data["time"])) });
  try {
    const created = await createDocumentOnce(`projects/${projectId}/messages/${cutOffNoteId(status.id)}`, {
      role: "error",
      type: "text",
      text,
      time: serverTime(),
      promptId: textOrNull(status.data["promptId"]),
    });
    if (created) appendSystemLog(text, projectId);
    return true;
  } catch (err) {
    console.warn(`[listenToProject] ${id8(projectId)} cut-off report failed: ${errorText(err)}`);
    return false;
  }
}
