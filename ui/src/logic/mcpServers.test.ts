import assert from "node:assert/strict";
import { test } from "node:test";
import {
  listMcpServers,
  newMcpServer,
  parseMcpConfig,
  serializeMcpConfig,
  splitMcpArgs,
  withMcpServer,
  withoutMcpServer,
  type McpConfig,
} from "./mcpServers";

function parsed(text: string): McpConfig {
  const result = parseMcpConfig(text);
  assert.ok(result.ok, `parses: ${text}`);
  return result.config;
}

test("reading a scope's text: servers in file order, no servers when the member is missing or not an object", () => {
  const cases: [string, string, string[]][] = [
    ["the host's answer for a missing file", "{}", []],
    ["an empty list", '{"mcpServers":{}}', []],
    ["servers in file order", '{"mcpServers":{"zeta":{"command":"z"},"alpha":{"command":"a"}}}', ["zeta", "alpha"]],
    ["a list that is an array", '{"mcpServers":["x"]}', []],
    ["a list that is null", '{"mcpServers":null}', []],
    ["a list that is text", '{"mcpServers":"x"}', []],
  ];
  for (const [what, text, names] of cases) {
    assert.deepEqual(listMcpServers(parsed(text)).map((s) => s.name), names, what);
  }
});

test("text that is not a JSON object cannot be edited", () => {
  for (const text of ["", "{", "not json", "[]", "null", '"text"', "42", '{"mcpServers":{}} trailing']) {
    const result = parseMcpConfig(text);
    assert.equal(result.ok, false, JSON.stringify(text));
  }
});

test("the command line of each server", () => {
  const config = parsed(
    JSON.stringify({
      mcpServers: {
        plain: { command: "npx", args: ["-y", "firebase-tools@latest", "mcp"] },
        bare: { command: "server" },
        noCommand: { args: ["a"] },
        remote: { type: "http", url: "https://example.com/mcp" },
        odd: "just text",
        mixedArgs: { command: "run", args: ["a", 3, null, "b"] },
      },
    }),
  );
  assert.deepEqual(listMcpServers(config), [
    { name: "plain", commandLine: "npx -y firebase-tools@latest mcp" },
    { name: "bare", commandLine: "server" },
    { name: "noCommand", commandLine: "a" },
    { name: "remote", commandLine: "https://example.com/mcp" },
    { name: "odd", commandLine: "" },
    { name: "mixedArgs", commandLine: "run a b" },
  ]);
});

test("the add dialog's fields: trimmed name and command, arguments split at commas without blanks", () => {
  const cases: [string, [string, string, string], ReturnType<typeof newMcpServer>][] = [
    ["spaces around everything, a blank item", ["  fs  ", "  npx  ", "a, ,b"], { name: "fs", entry: { command: "npx", args: ["a", "b"] } }],
    ["no arguments", ["fs", "npx", ""], { name: "fs", entry: { command: "npx", args: [] } }],
    ["only commas", ["fs", "npx", " , ,, "], { name: "fs", entry: { command: "npx", args: [] } }],
    ["spaces inside an argument stay", ["fs", "npx", "--root=/my dir ,x"], { name: "fs", entry: { command: "npx", args: ["--root=/my dir", "x"] } }],
    ["blank name", ["   ", "npx", "a"], null],
    ["blank command", ["fs", "  ", "a"], null],
  ];
  for (const [what, [name, command, args], expected] of cases) assert.deepEqual(newMcpServer(name, command, args), expected, what);
  assert.deepEqual(splitMcpArgs("a,b , c"), ["a", "b", "c"]);
});

test("adding replaces a server of the same name in its place; deleting removes only that name", () => {
  const start = parsed('{"mcpServers":{"one":{"command":"1"},"two":{"command":"2"}}}');
  const replaced = withMcpServer(start, { name: "one", entry: { command: "uno", args: ["x"] } });
  assert.deepEqual(replaced.servers, [
    ["one", { command: "uno", args: ["x"] }],
    ["two", { command: "2" }],
  ]);
  const added = withMcpServer(replaced, { name: "three", entry: { command: "3", args: [] } });
  assert.deepEqual(added.servers.map(([n]) => n), ["one", "two", "three"]);
  assert.deepEqual(withoutMcpServer(added, "two").servers.map(([n]) => n), ["one", "three"]);
  assert.deepEqual(withoutMcpServer(added, "missing").servers, added.servers);
  assert.deepEqual(start.servers.map(([n]) => n), ["one", "two"], "the parsed configuration is not changed");
});

test("the text written back: two-space indent, other members and foreign entries kept", () => {
  const handEdited = JSON.stringify({
    $schema: "https://example.com/mcp.schema.json",
    mcpServers: { remote: { type: "sse", url: "https://example.com/sse", headers: { a: "b" } } },
    notes: ["kept"],
  });
  const config = withMcpServer(parsed(handEdited), { name: "fs", entry: { command: "npx", args: ["a", "b"] } });
  const text = serializeMcpConfig(config);
  assert.deepEqual(JSON.parse(text), {
    $schema: "https://example.com/mcp.schema.json",
    notes: ["kept"],
    mcpServers: {
      remote: { type: "sse", url: "https://example.com/sse", headers: { a: "b" } },
      fs: { command: "npx", args: ["a", "b"] },
    },
  });
  assert.equal(serializeMcpConfig(parsed("{}")), '{\n  "mcpServers": {}\n}');
  assert.match(text, /^\{\n {2}"\$schema": /);
});

test("a server named like an object's internals is stored as a plain name", () => {
  const config = withMcpServer(parsed("{}"), { name: "__proto__", entry: { command: "x", args: [] } });
  const back = parsed(serializeMcpConfig(config));
  assert.deepEqual(listMcpServers(back), [{ name: "__proto__", commandLine: "x" }]);
  assert.deepEqual(listMcpServers(withoutMcpServer(back, "__proto__")), []);
});
