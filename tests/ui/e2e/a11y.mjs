// What every screen of the page is checked for as a person would meet it: axe-core's WCAG A and AA rules
// over what is visible (contrast, names of controls, labels), and pictures at the window's default size
// and at 800 px wide.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { screenshot, uiDir } from "./harness.mjs";

const uiRequire = createRequire(path.join(uiDir, "package.json"));
let axeSource;

/** One line per failing element: the rule, the element and axe's own summary of what is wrong. */
function describe(violations) {
  return violations.flatMap((v) =>
    v.nodes.map((n) => `${v.id}: ${n.target.join(" ")} — ${(n.failureSummary ?? "").replace(/\s+/g, " ").trim()}`),
  );
}

/**
 * Runs axe-core in the page (evaluated through the debugging protocol, so the page's content security
 * policy stays as the host sets it) and fails with every violation found on what is shown.
 */
export async function assertAccessible(page, label) {
  axeSource ??= await readFile(uiRequire.resolve("axe-core/axe.min.js"), "utf8");
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(`${axeSource}\n;0`);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21aa"] },
      resultTypes: ["violations"],
    });
    return result.violations.map((v) => ({
      id: v.id,
      nodes: v.nodes.map((n) => ({ target: n.target.map(String), failureSummary: n.failureSummary })),
    }));
  });
  assert.deepEqual(describe(violations), [], `accessibility of ${label}`);
}

/** The screen as it is, then at 800 px wide, then back to the window's size. */
export async function screenshotWidths(page, name) {
  const size = page.viewportSize();
  await screenshot(page, name);
  if (!size || size.width <= 800) return;
  await page.setViewportSize({ width: 800, height: size.height });
  await screenshot(page, `${name}-800`);
  await page.setViewportSize(size);
}

/** Both: a screen is only done when it reads well and has names for everything. */
export async function checkScreen(page, name) {
  await assertAccessible(page, name);
  await screenshotWidths(page, name);
}
