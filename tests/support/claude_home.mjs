// A HOME in which Claude Code counts as installed and signed in for the desktop program: the
// substitute claude (tools/fake-claude) copied to ~/.local/bin/claude, and a credentials file in
// ~/.claude. Shared by the real-program walks and the benchmarks that start the program.
import fs from 'node:fs';
import path from 'node:path';

/** `credentials` is the text of ~/.claude/.credentials.json (the desktop only asks that it exists). */
export function installSubstituteClaude(home, fakeClaude, { credentials = '{}' } = {}) {
  const bin = path.join(home, '.local', 'bin');
  fs.mkdirSync(bin, { recursive: true });
  fs.copyFileSync(fakeClaude, path.join(bin, 'claude'));
  fs.chmodSync(path.join(bin, 'claude'), 0o755);
  fs.mkdirSync(path.join(home, '.claude'), { recursive: true });
  fs.writeFileSync(path.join(home, '.claude', '.credentials.json'), credentials);
}
