// Progress of an update download from the updater's events: "Started" carries the total size when the
// server announced one, each "Progress" a chunk, "Finished" the end of the download.

export interface DownloadEvent {
  event: "Started" | "Progress" | "Finished";
  data?: { contentLength?: number | null; chunkLength?: number };
}

export interface DownloadProgress {
  total: number;
  received: number;
  finished: boolean;
}

export const startProgress = (): DownloadProgress => ({ total: 0, received: 0, finished: false });

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;
}

/** The state after one event; unknown or malformed events change nothing. */
export function advance(state: DownloadProgress, message: unknown): DownloadProgress {
  if (typeof message !== "object" || message === null) return state;
  const { event, data } = message as { event?: unknown; data?: Record<string, unknown> };
  switch (event) {
    case "Started":
      return { ...state, total: count(data?.["contentLength"]) };
    case "Progress":
      return { ...state, received: state.received + count(data?.["chunkLength"]) };
    case "Finished":
      return { ...state, finished: true };
    default:
      return state;
  }
}

/** Rounded share of the total, at most 100; null while the total is unknown. */
export function percent(state: DownloadProgress): number | null {
  if (state.finished) return 100;
  if (state.total <= 0) return null;
  return Math.min(100, Math.round((state.received / state.total) * 100));
}
