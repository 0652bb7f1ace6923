// Projects made before desktops had ids move to the first desktop of the user that signs in.
import type { SessionContext } from "../app/hooks";
import { runQuery } from "../cloud/queries";
import { updateDocument } from "../cloud/writes";

export async function claimOwnProjects(ctx: SessionContext): Promise<void> {
  if (!ctx.desktopId) return;
  try {
    const own = await runQuery("projects", { where: [{ field: "userId", op: "==", value: ctx.user.uid }] });
    const unclaimed = own.filter((p) => typeof p.data["desktopId"] !== "string" || p.data["desktopId"] === "");
    await Promise.all(
      unclaimed.map((p) => updateDocument(p.path, { desktopId: ctx.desktopId }).catch(() => undefined)),
    );
  } catch (err) {
    console.warn("[projects] Claiming older projects failed:", err);
  }
}
