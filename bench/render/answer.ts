// A long, deterministic Claude-style answer: headings, prose with inline marks, lists, tables and
// fenced code in several languages.

const kCode: Record<string, string> = {
  ts: `export async function loadProjects(uid: string): Promise<Project[]> {
  const snap = await runQuery("projects", { where: [{ field: "userId", op: "==", value: uid }] });
  return snap
    .map((doc) => ({ id: doc.id, name: String(doc.data["name"] ?? ""), path: doc.data["path"] as string | null }))
    .filter((p) => p.name !== "" && p.path !== null)
    .sort((a, b) => a.name.localeCompare(b.name));
}

interface Project {
  id: string;
  name: string;
  path: string | null;
}
`,
  python: `def summarize(rows: list[dict]) -> dict:
    """Groups rows by status and counts them."""
    totals: dict[str, int] = {}
    for row in rows:
        status = row.get("status", "pending")
        totals[status] = totals.get(status, 0) + 1
    return {"total": len(rows), **totals}


if __name__ == "__main__":
    print(summarize([{"status": "done"}, {"status": "pending"}, {}]))
`,
  bash: `#!/usr/bin/env bash
set -euo pipefail
for f in src/*.ts; do
  echo "checking $f"
  npx eslint --max-warnings 0 "$f" || exit 1
done
git status --short | grep -v '^??' && echo "clean"
`,
  json: `{
  "name": "example",
  "version": "1.2.3",
  "scripts": { "build": "node build.mjs", "test": "node --test" },
  "dependencies": { "marked": "18.4.1", "dompurify": "3.5.1" },
  "files": ["dist", "README.md"]
}
`,
  rust: `use std::collections::HashMap;

pub fn word_counts(text: &str) -> HashMap<&str, usize> {
    let mut counts = HashMap::new();
    for word in text.split_whitespace() {
        *counts.entry(word).or_insert(0) += 1;
    }
    counts
}
`,
};

export function longAnswer(targetBytes: number): string {
  const langs = Object.keys(kCode);
  const parts: string[] = [];
  let size = 0;
  for (let i = 0; size < targetBytes; i++) {
    const lang = langs[i % langs.length] ?? "ts";
    const section = [
      `## Step ${i + 1}: update the \`${lang}\` part\n\n`,
      `Here is what changes in **step ${i + 1}** and why. The loader now reads the *project map* once\n`,
      `and keeps it; see [the notes](https://example.com/notes/${i}) for details. Values from the cloud are\n`,
      `checked before use, so a \`maxTurns\` of "10" counts as absent.\n\n`,
      `- Read the documents with a single query\n- Drop entries without a path\n- Sort by name, **case-insensitive**\n\n`,
      `\`\`\`${lang}\n${kCode[lang] ?? ""}\`\`\`\n\n`,
      i % 4 === 0 ? `| File | Change |\n|---|---|\n| src/a.ts | new |\n| src/b.ts | edited |\n\n` : "",
      `1. Run the tests\n2. Check the output\n3. Commit\n\n`,
    ].join("");
    parts.push(section);
    size += section.length;
  }
  return parts.join("").slice(0, targetBytes);
}

export function chunksOf(text: string, count: number): string[] {
  const size = Math.ceil(text.length / count);
  const chunks: string[] = [];
  for (let i = 0; i < text.length; i += size) chunks.push(text.slice(i, i + size));
  return chunks;
}
