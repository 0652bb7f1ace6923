import assert from "node:assert/strict";
import { test } from "node:test";
import { advance, percent, startProgress } from "./downloadProgress";

test("progress follows the events to 100%", () => {
  const cases: { name: string; events: unknown[]; expected: (number | null)[] }[] = [
    {
      name: "known total",
      events: [
        { event: "Started", data: { contentLength: 1000 } },
        { event: "Progress", data: { chunkLength: 333 } },
        { event: "Progress", data: { chunkLength: 333 } },
        { event: "Progress", data: { chunkLength: 334 } },
        { event: "Finished" },
      ],
      expected: [0, 33, 67, 100, 100],
    },
    {
      name: "no total stays unknown until finished",
      events: [{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 50 } }, { event: "Finished" }],
      expected: [null, null, 100],
    },
    {
      name: "more than announced is capped",
      events: [{ event: "Started", data: { contentLength: 10 } }, { event: "Progress", data: { chunkLength: 15 } }],
      expected: [0, 100],
    },
    {
      name: "malformed events change nothing",
      events: [
        { event: "Started", data: { contentLength: 100 } },
        null,
        "Progress",
        { event: "Progress", data: { chunkLength: -5 } },
        { event: "Progress", data: { chunkLength: "7" } },
        { event: "Other" },
      ],
      expected: [0, 0, 0, 0, 0, 0],
    },
  ];
  for (const c of cases) {
    let state = startProgress();
    const seen = c.events.map((event) => {
      state = advance(state, event);
      return percent(state);
    });
    assert.deepEqual(seen, c.expected, c.name);
  }
});
