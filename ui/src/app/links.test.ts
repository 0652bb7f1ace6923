import assert from "node:assert/strict";
import { test } from "node:test";
import { externalBrowserTarget } from "./links";

test("only absolute http and https addresses go to the system browser", () => {
  const cases: [string | null, string | null][] = [
    ["https://example.com/a?b=1", "https://example.com/a?b=1"],
    ["HTTP://Example.com", "http://example.com/"],
    ["  https://example.com  ", "https://example.com/"],
    ["#", null],
    ["/relative/path", null],
    ["app://ui/index.html", null],
    ["mailto:someone@example.com", null],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["", null],
    [null, null],
  ];
  for (const [href, expected] of cases) assert.equal(externalBrowserTarget(href), expected, String(href));
});
