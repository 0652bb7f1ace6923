// Scenarios for the substitute claude, chosen by a prompt's first word (FAKE_CLAUDE_SCENARIO_DIR).
let n = 0;
const usage = { input_tokens: 3, output_tokens: 5 };
export const init = { stdout: { type: "system", subtype: "init", model: "{{model}}", session_id: "{{session_id}}" } };
export const say = (text, delayMs = 0) => ({
  delayMs,
  stdout: { type: "assistant", message: { id: `msg_${++n}`, content: [{ type: "text", text }], usage } },
});
export const tool = (name, input, delayMs = 0) => ({
  delayMs,
  stdout: {
    type: "assistant",
    message: { id: `msg_${++n}`, content: [{ type: "tool_use", id: `toolu_${++n}`, name, input }], usage },
  },
});
export const result = (text, delayMs = 0) => ({
  delayMs,
  stdout: { type: "result", subtype: "success", is_error: false, num_turns: 1, result: text, session_id: "{{session_id}}" },
});

const longAnswer = [
  "## Cart totals fixed",
  "",
  "The total ignored the **quantity** of each line. Here is the corrected function:",
  "",
  "```ts",
  "export function total(items: CartItem[]): number {",
  "  return items.reduce((sum, item) => sum + item.price * item.quantity, 0);",
  "}",
  "```",
  "",
  "And the test that now passes:",
  "",
  "```ts",
  "it(\"multiplies by quantity\", () => {",
  "  expect(total([{ price: 3, quantity: 2 }])).toBe(6);",
  "});",
  "```",
  "",
  "- `src/cart.ts`: one line changed",
  "- `src/cart.test.ts`: one test added",
].join("\n");

const pinAnswer = [
  "Deployed to the store.",
  "<!-- PIN:LINK: https://github.com/acme/shop | [github] Repository -->",
  "<!-- PIN:NOTE: Release builds need the signing key | keep it safe -->",
].join("\n");
const sendfileAnswer = 'Sending it now.\n<!-- SENDFILE: {"path":"{{cwd}}/report.txt","name":"report.txt"} -->';

export const scenarios = {
  // A run that takes a while, so that prompts queue up and projects overlap.
  slow: [init, say("Working on {{prompt}}", 50), result("Slow: {{prompt}}", 1500)],
  // Stays until stopped; answers SIGTERM with 143 the way Claude Code 2.1 does.
  hang: [{ onSigterm: { exit: 143 } }, init, say("Starting {{prompt}}"), { waitForSignal: true }],
  // Stays until stopped and dies by the signal.
  hangdie: [init, say("Starting {{prompt}}"), { waitForSignal: true }],
  // Markers act as they stream in; the stored answer is the final text without them.
  pin: [
    init,
    say(pinAnswer),
    result(pinAnswer),
  ],
  sendfile: [init, say(sendfileAnswer), result(sendfileAnswer)],
  long: [
    init,
    tool("TodoWrite", { todos: [
      { content: "Read the cart module", status: "completed", activeForm: "Reading" },
      { content: "Fix the total", status: "in_progress", activeForm: "Fixing" },
      { content: "Run the tests", status: "pending", activeForm: "Testing" },
    ] }),
    tool("Read", { file_path: "{{cwd}}/src/cart.ts" }, 100),
    tool("Edit", {
      file_path: "{{cwd}}/src/cart.ts",
      old_string: "return items.reduce((sum, item) => sum + item.price, 0);",
      new_string: "return items.reduce((sum, item) => sum + item.price * item.quantity, 0);",
    }, 100),
    ...longAnswer.split("\n\n").map((part, i) => say(`${i ? "\n\n" : ""}${part}`, 150)),
    tool("AskUserQuestion", { questions: [{
      question: "Should I also round totals to cents?",
      header: "Rounding",
      multiSelect: false,
      options: [
        { label: "Round to cents", description: "Math.round(total * 100) / 100" },
        { label: "Leave as is", description: "Keep full precision" },
      ],
    }] }, 100),
    { delayMs: 4000 },
    result(longAnswer),
  ],
};
