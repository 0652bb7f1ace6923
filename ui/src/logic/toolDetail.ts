// What a tool block's header names: the tool, and the file, command, pattern or query it is about.

export interface ToolUseFields {
  tool?: unknown;
  file_path?: unknown;
  command?: unknown;
  pattern?: unknown;
  query?: unknown;
  content?: unknown;
  old_string?: unknown;
  new_string?: unknown;
  input?: unknown;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function toolName(event: ToolUseFields): string {
  return text(event.tool) || "unknown";
}

/** The detail shown in a tool block's header: file path, else command, else pattern, else query. */
export function toolBlockDetail(event: ToolUseFields): string {
  return text(event.file_path) || text(event.command) || text(event.pattern) || text(event.query);
}
