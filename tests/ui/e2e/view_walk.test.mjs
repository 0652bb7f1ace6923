// The dashboard's views in Chromium without a cloud: streamed answers, tool blocks, question cards,
// the task list, tabs and panels, the project list and the composer. One browser for all checks;
// screenshots go to test-artifacts/ui/view-*.png.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { artifactsDir, launchChromium, uiDir } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const esbuild = createRequire(path.join(uiDir, "package.json"))("esbuild");

let dist;
let server;
let browser;
let page;
const errors = [];

async function serve() {
  dist = await mkdtemp(path.join(tmpdir(), "vexlo-view-walk-"));
  await esbuild.build({
    entryPoints: { walk: path.join(here, "view_walk_entry.mjs") },
    bundle: true,
    outdir: dist,
    format: "iife",
    target: "chrome102",
    nodePaths: [path.join(uiDir, "node_modules")],
    define: { __VEXLO_SITE_URL__: JSON.stringify("https://site.test") },
    logLevel: "warning",
  });
  const markup = (await readFile(path.join(uiDir, "index.html"), "utf8"))
    .replace("<!-- vexlo:stylesheet -->", '<link rel="stylesheet" href="/walk.css">')
    .replace('<script src="/qwebchannel.js"></script>', "")
    .replace("<!-- vexlo:script -->", '<script src="/walk.js"></script>');
  await writeFile(path.join(dist, "index.html"), markup);
  const csp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:";
  server = http.createServer(async (req, res) => {
    const name = req.url === "/" ? "index.html" : path.basename(req.url);
    try {
      const body = await readFile(path.join(dist, name));
      const type = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" }[path.extname(name)] ?? "application/octet-stream";
      res.writeHead(200, { "content-type": type, "content-security-policy": csp }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return `http://127.0.0.1:${server.address().port}/`;
}

const shot = async (name) => {
  await mkdir(artifactsDir, { recursive: true });
  await page.screenshot({ path: path.join(artifactsDir, `view-${name}.png`) });
};
const frames = (n = 2) => page.evaluate((k) => new Promise((r) => { const f = (i) => (i ? requestAnimationFrame(() => f(i - 1)) : r()); f(k); }), n);
const actionCalls = (name) => page.evaluate((n) => window.__view.actions.calls.filter((c) => c.name === n).map((c) => c.args), name);

before(async () => {
  const url = await serve();
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1200, height: 860 } });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(url);
  await page.waitForFunction(() => window.__view !== undefined);
  await page.evaluate(() =>
    window.__view.setProjects([
      { id: "p1", name: "site", path: "/w/site/" },
      { id: "p2", name: "api", path: "/w/api" },
      { id: "p3", name: "site (1)", path: "/w/site" },
      { id: "p4", name: "docs", path: "/w/docs" },
    ]),
  );
});

after(async () => {
  await browser?.close();
  server?.close();
  if (dist) await rm(dist, { recursive: true, force: true });
});

test("tabs group by folder; the first project is active; the project list indents the clone", async () => {
  const tabs = await page.$$eval("#tab-bar .tab", (els) => els.map((e) => [e.dataset.id, e.className]));
  assert.deepEqual(tabs.map(([id]) => id), ["p1", "p3", "p2", "p4"]);
  assert.equal(tabs[0][1], "tab active");
  assert.equal(await page.textContent("#main-header-label"), "site");
  const items = await page.$$eval("#settings-project-list .settings-project-item", (els) =>
    els.map((e) => [e.querySelector(".settings-project-title").textContent, e.classList.contains("settings-project-clone")]),
  );
  assert.deepEqual(items, [["site", false], ["site (1)", true], ["api", false], ["docs", false]]);
});

test("a streamed answer: unclosed bold stays plain until closed, tool blocks split text, scripts never reach the page", async () => {
  await page.evaluate(() => {
    const v = window.__view;
    window.__answer = v.view.createAssistantContainer("p1");
    v.view.appendUserMessage("Add a loader\n<b>as text</b>", "p1");
    v.view.appendAssistantText(window.__answer, "Here is **the plan", "p1");
  });
  await frames();
  assert.equal(await page.$eval(".msg-assistant .text-block", (e) => e.innerHTML), "<p>Here is **the plan</p>\n");
  await page.evaluate(() => {
    const v = window.__view;
    v.view.appendAssistantText(window.__answer, "** and a <img src=x onerror=\"window.__owned=1\"> <script>window.__owned=2</script>[link](javascript:alert(1))\n<style>body{display:none}</style><form action=\"https://example.com/x\"><button>go</button></form><i style=\"position:fixed\">i</i>\n\n", "p1");
    v.view.appendAssistantText(window.__answer, "```ts\nconst a: number = 1;\n```\n", "p1");
  });
  await frames();
  // Settled text sits in the view's own containers, styled by the view; what the answer brought has no style.
  const html = await page.$eval(".msg-assistant .text-block", (e) => e.innerHTML.replace(/<div class="text-part"[^>]*>/g, "<div>"));
  assert.match(html, /<strong>the plan<\/strong>/);
  assert.doesNotMatch(html, /onerror|<script|javascript:|<style|<form|style=/);
  assert.match(html, /class="hljs language-ts"/);
  assert.equal(await page.evaluate(() => window.__owned), undefined);
  assert.equal(await page.textContent(".msg-user"), "Add a loader\n<b>as text</b>");

  await page.evaluate(() => {
    const v = window.__view;
    const a = window.__answer;
    v.appendToolBlock(a, { tool: "Write", file_path: "src/app.tsx", content: "export const x = <div/>;\n" }, "p1");
    v.appendToolBlock(a, { tool: "Write", file_path: "config.toml", content: "key: value\n" }, "p1");
    v.appendToolBlock(a, { tool: "Write", file_path: "Makefile", content: "all:\n\techo <hi>\n" }, "p1");
    v.appendToolBlock(a, { tool: "Edit", file_path: "src/a.ts", old_string: "", new_string: "line one\nline <two>" }, "p1");
    v.appendToolBlock(a, { tool: "MultiEdit", file_path: "src/b.ts", input: { edits: [] } }, "p1");
    v.appendToolBlock(a, { tool: "Bash", command: "npm test && rm -rf <dir>" }, "p1");
    v.appendToolBlock(a, { tool: "Grep", pattern: "TODO" }, "p1");
    v.appendToolBlock(a, { tool: "WebSearch", query: "marked breaks", input: { query: "marked breaks" } }, "p1");
    v.view.appendAssistantText(a, "Done with **all** files.", "p1");
  });
  await frames();
  const kinds = await page.$$eval(".msg-assistant > *", (els) => els.map((e) => e.className));
  assert.deepEqual(kinds, ["text-block", ...Array(8).fill("tool-block"), "text-block"]);
  const code = await page.$$eval(".tool-block .tool-body code", (els) => els.map((e) => e.className));
  assert.deepEqual(code.slice(0, 3), ["hljs language-typescript", "hljs language-yaml", ""]);
  assert.equal(await page.$eval(".tool-block:nth-child(4) .tool-body code", (e) => e.textContent), "all:\n\techo <hi>\n");
  assert.deepEqual(await page.$$eval(".tool-block:nth-child(5) .diff-new", (els) => els.map((e) => e.textContent)), ["+ line one", "+ line <two>"]);
  assert.equal(await page.$eval(".tool-block:nth-child(6) code", (e) => e.textContent), "(no diff data)");
  assert.equal(await page.$eval(".tool-block:nth-child(7) .tool-cmd", (e) => e.textContent), "npm test && rm -rf <dir>");
  assert.equal(await page.$eval(".tool-block:nth-child(8) .tool-detail", (e) => e.textContent), "TODO");
});

test("a question card numbers options across questions; the task list shows progress", async () => {
  await page.evaluate(() => {
    const v = window.__view;
    v.appendToolBlock(window.__answer, {
      tool: "AskUserQuestion",
      input: {
        questions: [
          { question: "Which store?", options: [{ label: "Postgres", description: "relational, <safe>" }, { label: "SQLite" }, { label: "Redis" }] },
          { question: "Deploy now?", options: [{ label: "Yes" }, { label: "No" }] },
        ],
      },
    }, "p1");
    v.renderTodos([
      { content: "Read the code", status: "completed", priority: "high" },
      { content: "Write the loader", status: "in_progress", priority: "high" },
      { content: "Test it", status: "pending" },
      { content: "Commit", priority: "low" },
    ]);
    v.setActivity("Edit src/a.ts", "p1");
  });
  assert.deepEqual(await page.$$eval(".question-card .option-number", (els) => els.map((e) => e.textContent)), ["1", "2", "3", "4", "5"]);
  assert.deepEqual(await page.evaluate(() => window._lastQuestionOptions), ["Postgres", "SQLite", "Redis", "Yes", "No"]);
  assert.equal(await page.textContent("#todo-progress"), "1/4");
  assert.deepEqual(await page.$$eval("#todo-list .todo-item", (els) => els.map((e) => e.querySelector(".todo-priority") !== null)), [false, true, false, false]);
  await page.click(".tool-block:nth-child(5) .tool-header");
  await page.click(".tool-block:nth-child(2) .tool-header");
  await frames(3);
  await shot("answer");
  await page.$eval("#conv-p1", (e) => (e.scrollTop = 0));
  await shot("answer-top");
});

test("a long streamed answer with code ends as the whole text rendered at once", async () => {
  const same = await page.evaluate(async () => {
    const v = window.__view;
    const parts = [];
    for (let i = 0; i < 40; i++) {
      parts.push(`### Part ${i}\n\nSome *prose* with \`code\` and a [link](https://example.com/${i}).\n\n- item\n- item **${i}**\n\n`);
      parts.push("```python\ndef f(x):\n    return x * 2\n\n\nprint(f(" + i + "))\n```\n\n");
    }
    const text = parts.join("");
    const a = v.view.createAssistantContainer("p2");
    for (let i = 0; i < text.length; i += 37) {
      v.view.appendAssistantText(a, text.slice(i, i + 37), "p2");
      if (i % 370 === 0) await new Promise((r) => requestAnimationFrame(r));
    }
    v.flushTextBlocks(a);
    const whole = v.view.createAssistantContainer("p2");
    v.view.appendAssistantText(whole, text, "p2");
    v.flushTextBlocks(whole);
    // Settled parts count as fresh until their first layout.
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return a.innerHTML === whole.innerHTML && a.querySelectorAll("pre code.hljs").length === 40;
  });
  assert.ok(same);
});

// Streamed answers end exactly as the whole text rendered at once, whatever the chunking and however
// the display frames fall between chunks: settled parts, the growing end, bursts left for later frames
// and renders waiting for their interval all meet in the final markup.
const kStreamFixtures = {
  "prose, lists, quotes, tables and a late link definition":
    "# Plan\n\nSome *prose* with **bold\nacross a line** and `code`.\n\n- tight\n- list\n  - nested\n\n1. loose\n\n2. list\n\n" +
    "> quoted\nlazy line\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n---\n\nSee [the docs][d] and <https://example.com>.\n\n" +
    "<!-- VEXLO:PIN\ntitle: x\n-->\n\nAfter the comment.\n\n[d]: https://example.com/docs\n\nLast paragraph.\n",
  "code in several languages, an unknown one, tildes and a longer fence":
    "Intro.\n\n```ts\nconst a: number = 1;\n\n\nexport { a };\n```\n\n```nosuchlang\nplain text\n```\n\n" +
    "~~~python\ndef f():\n    return '```'\n~~~\n\n````md\n```js\nnested()\n```\n````\n\n```\nno language\n```\n\nDone **now**.\n",
  "raw HTML, an open element and CRLF line ends":
    "Text\r\n\r\n<pre>\r\nraw\r\n\r\nblock</pre>\r\n\r\nMore\r\n\r\n<details><summary>s</summary>\r\n\r\nhidden *md*\r\n\r\n</details>\r\n\r\nEnd\r\n",
  "an answer that stops inside a code block": "Before.\n\n```bash\nnpm test\n\nnpm run lint",
};
const kChunkings = {
  "one character at a time": { min: 1, max: 1 },
  "random pieces up to 16 characters": { min: 1, max: 16 },
  "random pieces up to 300 characters": { min: 1, max: 300 },
  "all at once": { min: 1e9, max: 1e9 },
};

test("streamed answers end as the whole text rendered at once, for every fixture and chunking", async () => {
  for (const [fixture, text] of Object.entries(kStreamFixtures)) {
    for (const [chunking, sizes] of Object.entries(kChunkings)) {
      const result = await page.evaluate(
        async ([t, min, max, seed]) => {
          const v = window.__view;
          let state = seed;
          const random = () => ((state = (state * 1103515245 + 12345) % 2147483648) / 2147483648);
          const streamed = v.view.createAssistantContainer("p2");
          for (let i = 0; i < t.length; ) {
            const size = Math.min(t.length - i, min + Math.floor(random() * (max - min + 1)));
            v.view.appendAssistantText(streamed, t.slice(i, i + size), "p2");
            i += size;
            const r = random();
            if (r < 0.1) await new Promise((res) => requestAnimationFrame(res));
            else if (r < 0.12) await new Promise((res) => setTimeout(res, 60));
          }
          // The frames finish the render by themselves, without a flush.
          const until = performance.now() + 10_000;
          while (v.textBlocksPending() && performance.now() < until) await new Promise((res) => requestAnimationFrame(res));
          const whole = v.view.createAssistantContainer("p2");
          v.view.appendAssistantText(whole, t, "p2");
          v.flushTextBlocks(whole);
          await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
          const out = { streamed: streamed.innerHTML, whole: whole.innerHTML };
          streamed.remove();
          whole.remove();
          return out;
        },
        [text, sizes.min, sizes.max, fixture.length * 7919 + chunking.length],
      );
      assert.equal(result.streamed, result.whole, `${fixture}, ${chunking}`);
    }
  }
});

test("activity on a background tab marks it; activation shows it, restores drafts and scrolls to the end", async () => {
  await page.fill("#prompt-input", "draft for site");
  await page.evaluate(() => window.__view.setActivity("Bash npm test", "p2"));
  assert.equal(await page.$eval('#tab-bar .tab[data-id="p2"]', (e) => e.className), "tab has-activity");
  await page.click('#tab-bar .tab[data-id="p2"] .tab-label');
  assert.equal(await page.textContent("#activity-text"), "Bash npm test");
  assert.ok(await page.$eval("#activity-bar", (e) => e.classList.contains("active")));
  assert.equal(await page.inputValue("#prompt-input"), "");
  await frames();
  const scroll = await page.$eval("#conv-p2", (e) => [e.scrollTop, e.clientHeight, e.scrollHeight]);
  assert.ok(scroll[0] > 0 && scroll[0] + scroll[1] >= scroll[2] - 1, String(scroll));
  await page.click('#tab-bar .tab[data-id="p1"] .tab-label');
  assert.equal(await page.inputValue("#prompt-input"), "draft for site");
  assert.equal(await page.textContent("#activity-text"), "Edit src/a.ts");
  await page.fill("#prompt-input", "");
});

test("bookkeeping lines gather in one collapsed activity log with their count; the keyboard opens it", async () => {
  await page.click('#tab-bar .tab[data-id="p4"]');
  await page.evaluate(() => {
    const v = window.__view;
    v.appendActivityNote("Watching: docs", "p4");
    v.view.appendUserMessage("run the tests", "p4");
    v.view.appendAssistantText(v.view.createAssistantContainer("p4"), "All **green**.", "p4");
    v.appendActivityNote("Image downloaded: shot.png", "p4");
    v.view.appendSystemLog("Error: disk full", "p4");
  });
  await frames();
  const order = await page.$$eval("#conv-p4 > *", (els) => els.map((e) => e.className));
  assert.deepEqual(order, ["activity-log", "msg-user", "msg-assistant", "system-log"], "the turn reads as prompt and answer; errors stay in line");
  assert.equal(await page.textContent("#conv-p4 .activity-log-summary"), "Activity · 2");
  assert.equal(await page.locator("#conv-p4 .activity-log .system-log").first().isVisible(), false, "collapsed at first");
  assert.match(await page.locator("#conv-p4 .activity-log .system-log").last().textContent(), /^\[\d{2}:\d{2}:\d{2}\] Image downloaded: shot\.png$/);
  await page.focus("#conv-p4 .activity-log-summary");
  await page.keyboard.press("Enter");
  await page.locator("#conv-p4 .activity-log .system-log", { hasText: "Watching: docs" }).waitFor();
  await shot("activity-log-open");
  await page.keyboard.press("Space");
  await page.locator("#conv-p4 .activity-log .system-log").first().waitFor({ state: "hidden" });
  // The cases after this one start from the first project, as the walk began.
  await page.click('#tab-bar .tab[data-id="p1"]');
});

test("two panels at most; detaching the last attached project empties the main column; reattach keeps the conversation", async () => {
  const count = (sel) => page.$$eval(sel, (els) => els.length);
  const before = await count("#conv-p1 > *");
  await page.hover('#tab-bar .tab[data-id="p1"]');
  await page.click('#tab-bar .tab[data-id="p1"] .tab-arrow');
  await page.hover('#tab-bar .tab[data-id="p2"]');
  await page.click('#tab-bar .tab[data-id="p2"] .tab-arrow');
  assert.equal(await count("#panels-container .panel-column"), 2);
  assert.equal(await count("#tab-bar .tab:not(.detached) .tab-arrow"), 0);
  assert.deepEqual(await page.$$eval("#tab-bar .tab", (els) => els.map((e) => e.dataset.id)), ["p1", "p2", "p3", "p4"]);
  assert.equal(await page.evaluate(() => window.vexloActiveProjectId), "p3");
  assert.equal(await page.textContent('.panel-column[data-project-id="p2"] .panel-activity-text'), "Bash npm test");
  await page.evaluate(() => window.__view.setRunning("p2", true));
  assert.equal(await page.textContent('.panel-column[data-project-id="p2"] .panel-send-btn'), "Stop");
  await shot("panels");
  await page.click('.panel-column[data-project-id="p1"] .panel-reattach-btn');
  assert.equal(await count("#panels-container .panel-column"), 1);
  assert.equal(await page.evaluate(() => window.vexloActiveProjectId), "p1");
  assert.equal(await count("#tab-content > #conv-p1.active"), 1);
  assert.equal(await count("#conv-p1 > *"), before);
  await page.evaluate(() => window.__view.setRunning("p2", false));
});

test("composer: blank Enter does nothing, Enter sends, a dropped file is staged and sent without text", async () => {
  await page.fill("#prompt-input", "   ");
  await page.press("#prompt-input", "Enter");
  assert.deepEqual(await actionCalls("sendFromDesktop"), []);
  await page.fill("#prompt-input", "  run the tests  ");
  await page.press("#prompt-input", "Enter");
  await page.evaluate(() => window.vexloHandleFileDrop(["/tmp/one.png", "/tmp/two.txt", "/tmp/three.txt"]));
  assert.equal(await page.textContent("#staged-image-name"), "one.png");
  await page.click("#send-btn");
  assert.deepEqual(await actionCalls("sendFromDesktop"), [
    ["p1", "run the tests", null],
    ["p1", "", { name: "one.png", path: "/tmp/one.png" }],
  ]);
  assert.ok(await page.$eval("#staged-image-preview", (e) => e.classList.contains("hidden")));
  assert.equal(await page.inputValue("#prompt-input"), "");
});

test("paste: copied files become paths, a plain word asks the host first, a path is a default paste", async () => {
  const paste = (data) =>
    page.evaluate((d) => {
      const input = document.getElementById("prompt-input");
      input.focus();
      const dt = new DataTransfer();
      if (d.text !== undefined) dt.setData("text/plain", d.text);
      if (d.file) dt.items.add(new File(["x"], d.file));
      const e = new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true });
      input.dispatchEvent(e);
      return e.defaultPrevented;
    }, data);
  await page.fill("#prompt-input", "");
  await page.evaluate(() => (window.__view.host.clipboardPaths = ["/home/u/a.txt", "/home/u/b c.pdf"]));
  assert.equal(await paste({ file: "a.txt" }), true);
  await page.waitForFunction(() => document.getElementById("prompt-input").value !== "");
  assert.equal(await page.inputValue("#prompt-input"), "/home/u/a.txt\n/home/u/b c.pdf");
  await page.fill("#prompt-input", "");
  await page.evaluate(() => (window.__view.host.clipboardPaths = []));
  assert.equal(await paste({ text: " notes " }), true);
  await page.waitForFunction(() => document.getElementById("prompt-input").value !== "");
  assert.equal(await page.inputValue("#prompt-input"), "notes");
  assert.equal(await paste({ text: "/tmp/a.txt" }), false);
  await page.fill("#prompt-input", "");
});

test("model toggle: Tab cycles through the quick-switch list and the look follows the model", async () => {
  await page.evaluate(() => {
    window.__view.page.settings.claude.model = "claude-opus-4-6";
    document.getElementById("prompt-input").focus();
  });
  await page.press("#prompt-input", "Tab");
  assert.equal(await page.evaluate(() => window.__view.page.settings.claude.model), "claude-haiku-4-5");
  assert.equal(await page.textContent("#model-toggle-label"), "Haiku");
  assert.equal(await page.getAttribute("#model-toggle-btn", "class"), "model-toggle-btn haiku");
  await page.click("#model-toggle-btn");
  assert.equal(await page.textContent("#model-toggle-label"), "Sonnet");
});

test("stop: the send button and Escape ask first, and only a confirmed stop reaches the run", async () => {
  await page.evaluate(() => window.__view.setRunning("p1", true));
  assert.equal(await page.textContent("#send-btn"), "Stop");
  await page.click("#send-btn");
  await page.locator("#dialog-overlay.open").waitFor();
  await page.click("#dialog-actions .settings-btn:not(.settings-btn-primary)");
  await page.focus('.panel-column[data-project-id="p2"] .panel-input');
  await page.keyboard.press("Escape");
  await page.locator("#dialog-overlay.open").waitFor();
  await page.click("#dialog-actions .settings-btn-primary");
  await page.waitForFunction(() => window.__view.actions.calls.some((c) => c.name === "stopProject"));
  assert.deepEqual(await actionCalls("stopProject"), [["p1"]]);
  await page.evaluate(() => window.__view.setRunning("p1", false));
  assert.equal(await page.textContent("#send-btn"), "Send");
});

test("the project limit blocks adding; cloning names the copy after the highest number", async () => {
  await page.evaluate(() => document.getElementById("settings-panel").classList.add("open"));
  await page.evaluate(() => (window.__view.actions.projectCount = 30));
  await page.click("#settings-add-project");
  const message = page.locator("#dialog-body .dialog-message", { hasText: "Project limit reached (30)" });
  await message.waitFor();
  assert.equal(await page.textContent("#dialog-title"), "New Project");
  await page.click("#dialog-actions .settings-btn-primary");
  await page.evaluate(() => (window.__view.actions.projectCount = 4));
  await page.click('#settings-project-list .settings-project-item:nth-child(1) .settings-project-action[title="Clone"]');
  await page.waitForFunction(() => window.__view.actions.calls.some((c) => c.name === "addProject"));
  assert.deepEqual(JSON.stringify(await actionCalls("addProject")), JSON.stringify([[{ name: "site (2)", path: "/w/site/" }]]));
  await shot("settings");
  await page.evaluate(() => document.getElementById("settings-panel").classList.remove("open"));
  assert.deepEqual(errors, []);
});
