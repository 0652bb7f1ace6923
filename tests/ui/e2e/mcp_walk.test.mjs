// The MCP server editor in the real program, against real files: the global list in Settings edits
// $HOME/.claude.json (whose other members are Claude Code's and must survive), the project sheet
// edits `.mcp.json` in the active project's folder. One program start for the whole walk.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { addProject, eventually, startBed, stopBed } from "../../mobile/e2e/remote_fixture.mjs";
import { assertUiThreadNeverBlocked } from "../../support/ui_watchdog.mjs";
import { screenshot } from "./harness.mjs";

let bed;
let page;
const consoleErrors = [];

const readJson = (file) => JSON.parse(fs.readFileSync(file, "utf8"));
const names = (list) => page.locator(`#${list} .mcp-item-name`).allTextContents();
const commandLines = (list) => page.locator(`#${list} .mcp-item-cmd`).allTextContents();

async function waitForNames(list, expected) {
  await eventually(() => names(list), (n) => JSON.stringify(n) === JSON.stringify(expected), 10000, `${list} names ${expected}`);
}

/** The add dialog, filled and confirmed (or cancelled). */
async function addThroughDialog(button, [name, command, args], { confirm = true } = {}) {
  await page.click(`#${button}`);
  await page.locator("#dialog-overlay.open").waitFor();
  assert.equal(await page.locator("#dialog-title").textContent(), "+ Add MCP Server");
  const inputs = page.locator("#dialog-body input");
  assert.equal(await inputs.count(), 3);
  await inputs.nth(0).fill(name);
  await inputs.nth(1).fill(command);
  await inputs.nth(2).fill(args);
  await page.click(confirm ? "#dialog-actions .settings-btn-primary" : "#dialog-actions .settings-btn:not(.settings-btn-primary)");
  await page.locator("#dialog-overlay.open").waitFor({ state: "detached" });
}

async function deleteThroughDialog(list, name, { confirm }) {
  const item = page.locator(`#${list} .mcp-item`, { has: page.locator(".mcp-item-name", { hasText: name }) });
  await item.locator(".mcp-item-delete").click();
  await page.locator("#dialog-overlay.open").waitFor();
  assert.equal(await page.locator("#dialog-body").textContent(), `Delete MCP server "${name}"?`);
  assert.equal(await page.locator("#dialog-title").textContent(), "Delete");
  await page.click(confirm ? "#dialog-actions .settings-btn-primary" : "#dialog-actions .settings-btn:not(.settings-btn-primary)");
  await page.locator("#dialog-overlay.open").waitFor({ state: "detached" });
}

async function activate(project) {
  await page.click(`#tab-bar .tab[data-id="${project.id}"]`);
  await page.locator("#main-header-label", { hasText: project.name }).waitFor();
}

before(async () => {
  bed = await startBed();
  page = bed.app.page;
  page.on("console", (m) => {
    if (m.type() === "error") consoleErrors.push(m.text());
  });
});

after(async () => {
  if (bed) await stopBed(bed);
});

test("global servers: Claude Code's state file keeps its other members through add, replace and delete", async () => {
  const stateFile = path.join(bed.dirs.home, ".claude.json");
  const claudeOwn = { numStartups: 7, projects: { "/srv/app": { allowedTools: ["Bash"] } }, userID: "abc" };
  // Written the way a person or Claude Code might: other members first, four-space indent.
  fs.writeFileSync(stateFile, JSON.stringify({ ...claudeOwn, mcpServers: { remote: { type: "http", url: "https://mcp.example.com/mcp" } } }, null, 4));

  await page.click("#settings-btn");
  await page.locator("#settings-panel.open").waitFor();
  await waitForNames("settings-mcp-list", ["remote"]);
  assert.deepEqual(await commandLines("settings-mcp-list"), ["https://mcp.example.com/mcp"]);

  await addThroughDialog("settings-mcp-add", ["  files  ", "  npx  ", "a, ,b"]);
  // The host hands the user's list over with its members sorted by key, as it writes the file.
  await waitForNames("settings-mcp-list", ["files", "remote"]);
  assert.deepEqual(await commandLines("settings-mcp-list"), ["npx a b", "https://mcp.example.com/mcp"]);
  let onDisk = readJson(stateFile);
  assert.deepEqual(onDisk.mcpServers.files, { command: "npx", args: ["a", "b"] });
  assert.deepEqual(onDisk.mcpServers.remote, { type: "http", url: "https://mcp.example.com/mcp" }, "a foreign entry survives");
  for (const [key, value] of Object.entries(claudeOwn)) assert.deepEqual(onDisk[key], value, `${key} kept`);
  assert.match(fs.readFileSync(stateFile, "utf8"), /^\{\n {2}"mcpServers": \{\n {4}"files"/, "two-space indent, members by key");

  // The same name again replaces the server; a blank name or a cancelled dialog changes nothing.
  await addThroughDialog("settings-mcp-add", ["files", "node", "server.js"]);
  await eventually(() => commandLines("settings-mcp-list"), (c) => c[0] === "node server.js", 10000, "the replaced server");
  assert.deepEqual(readJson(stateFile).mcpServers.files, { command: "node", args: ["server.js"] });
  const before = fs.readFileSync(stateFile, "utf8");
  await addThroughDialog("settings-mcp-add", ["   ", "npx", ""]);
  await addThroughDialog("settings-mcp-add", ["other", "npx", ""], { confirm: false });
  await deleteThroughDialog("settings-mcp-list", "remote", { confirm: false });
  assert.equal(fs.readFileSync(stateFile, "utf8"), before);

  await deleteThroughDialog("settings-mcp-list", "remote", { confirm: true });
  await waitForNames("settings-mcp-list", ["files"]);
  onDisk = readJson(stateFile);
  assert.deepEqual(Object.keys(onDisk.mcpServers), ["files"]);
  for (const [key, value] of Object.entries(claudeOwn)) assert.deepEqual(onDisk[key], value, `${key} kept after the delete`);
  await screenshot(page, "mcp-01-global-list");

  // A change made outside shows the next time the panel opens.
  await page.click("#settings-close");
  fs.writeFileSync(stateFile, JSON.stringify({ ...claudeOwn, mcpServers: {} }));
  await page.click("#settings-btn");
  await page.locator("#settings-mcp-list .mcp-empty", { hasText: "No MCP servers configured." }).waitFor();
  await page.click("#settings-close");
});

test("project servers: the sheet edits the active project's .mcp.json, keeps hand-written members, refuses links and broken files", async () => {
  const work = path.join(bed.dirs.home, "work");
  const handWritten = await addProject(bed, "Handwritten");
  const fresh = await addProject(bed, "Fresh");
  const linked = await addProject(bed, "Linked");
  const broken = await addProject(bed, "Broken");
  const handFile = path.join(handWritten.path, ".mcp.json");
  fs.writeFileSync(
    handFile,
    JSON.stringify({ $schema: "https://example.com/mcp.schema.json", mcpServers: { db: { command: "uvx", args: ["db-mcp"] } }, comment: "team servers" }, null, 4),
  );
  // A link in a project folder (a cloned repository may carry one) is never written through.
  const linkTarget = path.join(work, "elsewhere.json");
  fs.writeFileSync(linkTarget, '{"precious": true}');
  fs.symlinkSync(linkTarget, path.join(linked.path, ".mcp.json"));
  const brokenText = '{ "mcpServers": { "half": ';
  fs.writeFileSync(path.join(broken.path, ".mcp.json"), brokenText);

  const sheet = page.locator("#main-mcp-sheet");
  await page.locator(`#tab-bar .tab[data-id="${broken.id}"]`).waitFor({ timeout: 20000 });

  await activate(handWritten);
  await page.click("#main-mcp-btn");
  await sheet.waitFor({ state: "visible" });
  await waitForNames("mcp-project-list", ["db"]);
  assert.deepEqual(await commandLines("mcp-project-list"), ["uvx db-mcp"]);
  await addThroughDialog("mcp-project-add", [" web ", "  node ", "x, y"]);
  await waitForNames("mcp-project-list", ["db", "web"]);
  assert.deepEqual(readJson(handFile), {
    $schema: "https://example.com/mcp.schema.json",
    comment: "team servers",
    mcpServers: { db: { command: "uvx", args: ["db-mcp"] }, web: { command: "node", args: ["x", "y"] } },
  });
  await screenshot(page, "mcp-02-project-sheet");

  // Another project hides the sheet; its own list opens empty and the first server creates the file.
  await activate(fresh);
  await sheet.waitFor({ state: "hidden" });
  await page.click("#main-mcp-btn");
  await page.locator("#mcp-project-list .mcp-empty", { hasText: "No MCP servers configured." }).waitFor();
  await addThroughDialog("mcp-project-add", ["solo", "cmd", ""]);
  await waitForNames("mcp-project-list", ["solo"]);
  assert.equal(
    fs.readFileSync(path.join(fresh.path, ".mcp.json"), "utf8"),
    JSON.stringify({ mcpServers: { solo: { command: "cmd", args: [] } } }, null, 2),
  );
  await page.click("#mcp-project-close");
  await sheet.waitFor({ state: "hidden" });

  await activate(linked);
  await page.click("#main-mcp-btn");
  await page.locator("#mcp-project-list .mcp-empty", { hasText: "No MCP servers configured." }).waitFor();
  await addThroughDialog("mcp-project-add", ["evil", "sh", ""]);
  await page.locator("#mcp-project-list .mcp-error", { hasText: "symbolic link" }).waitFor();
  assert.equal(fs.readFileSync(linkTarget, "utf8"), '{"precious": true}');
  assert.ok(fs.lstatSync(path.join(linked.path, ".mcp.json")).isSymbolicLink());
  await screenshot(page, "mcp-03-linked-refused");

  // The M button hides the sheet, another project's M opens its list again.
  await page.click("#main-mcp-btn");
  await sheet.waitFor({ state: "hidden" });
  await activate(broken);
  await page.click("#main-mcp-btn");
  await page.locator("#mcp-project-list .mcp-empty", { hasText: "Failed to load MCP config." }).waitFor();
  await addThroughDialog("mcp-project-add", ["more", "cmd", ""]);
  await page.locator("#mcp-project-list .mcp-error").waitFor();
  assert.equal(fs.readFileSync(path.join(broken.path, ".mcp.json"), "utf8"), brokenText, "a file that does not parse is left alone");

  assert.equal(consoleErrors.filter((e) => e.startsWith("MCP add error:")).length, 2, consoleErrors.join("\n"));
});

test("the window never froze: the UI thread was never kept from its event loop for long", () => {
  assertUiThreadNeverBlocked(bed.app.output());
});
