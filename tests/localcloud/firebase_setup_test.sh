#!/usr/bin/env bash
# scripts/firebase-setup.sh without a network: the files it writes (firebase.json
# naming the rules and the phone client as the Hosting site, the rules exactly
# as vexlo-cloud --print-rules writes them, .firebaserc), the commands it
# prints, and the project ids and missing builds it refuses.
set -uo pipefail
BIN=$1
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/firebase-setup.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

mkdir -p "$work/dist/assets"
echo '<!doctype html><script src="assets/app.js"></script>' >"$work/dist/index.html"
echo 'console.log(1)' >"$work/dist/assets/app.js"
out=$("$script" my-vexlo-1 --out "$work/fb" --cloud-bin "$BIN" --mobile-dist "$work/dist") || fail "the script failed: $out"

cmp -s "$work/fb/firestore.rules" <("$BIN" --print-rules firestore) || fail "firestore.rules differs from --print-rules"
cmp -s "$work/fb/storage.rules" <("$BIN" --print-rules storage) || fail "storage.rules differs from --print-rules"
cmp -s "$work/fb/public/mobile/assets/app.js" "$work/dist/assets/app.js" || fail "the phone client was not copied"
node -e '
  const fs = require("fs");
  const dir = process.argv[1];
  const config = JSON.parse(fs.readFileSync(dir + "/firebase.json", "utf8"));
  const rc = JSON.parse(fs.readFileSync(dir + "/.firebaserc", "utf8"));
  const problems = [];
  if (config.firestore?.rules !== "firestore.rules") problems.push("firestore rules file");
  if (config.storage?.rules !== "storage.rules") problems.push("storage rules file");
  if (config.hosting?.public !== "public") problems.push("hosting folder");
  const join = config.hosting?.redirects?.find((r) => r.source === "/join/:code");
  if (join?.destination !== "/mobile/#/join/:code") problems.push("the invite link");
  const csp = config.hosting?.headers?.flatMap((h) => h.headers).find((h) => h.key === "Content-Security-Policy")?.value ?? "";
  for (const part of ["default-src '\''none'\''", "https://firestore.googleapis.com", "frame-ancestors '\''none'\''"]) {
    if (!csp.includes(part)) problems.push("policy lacks " + part);
  }
  if (csp.includes("unsafe")) problems.push("an unsafe policy");
  if (rc.projects?.default !== "my-vexlo-1") problems.push(".firebaserc project");
  if (problems.length) { console.log(problems.join("\n")); process.exit(1); }
' "$work/fb" || fail "firebase.json or .firebaserc"
for needle in "deploy --project my-vexlo-1 --only firestore:rules,storage,hosting" "-DVEXLO_FIREBASE_PROJECT_ID=my-vexlo-1" \
  "-DVEXLO_FIREBASE_APP_ID=" "https://my-vexlo-1.web.app/mobile/"; do
  [[ $out == *"$needle"* ]] || fail "the printed steps lack: $needle"
done

# Running it again replaces the site rather than mixing two builds.
rm "$work/dist/assets/app.js"
echo 'console.log(2)' >"$work/dist/assets/next.js"
"$script" my-vexlo-1 --out "$work/fb" --cloud-bin "$BIN" --mobile-dist "$work/dist" >/dev/null || fail "a second run failed"
[[ -f $work/fb/public/mobile/assets/next.js && ! -e $work/fb/public/mobile/assets/app.js ]] || fail "the old build stayed"

for id in "My-Project" "short" "-leading" "trailing-" "has_underscore" "x\"; rm -rf /"; do
  "$script" "$id" --out "$work/bad" --cloud-bin "$BIN" --mobile-dist "$work/dist" >/dev/null 2>&1
  [[ $? == 2 ]] || fail "project id accepted: $id"
done
[[ ! -e $work/bad ]] || fail "a refused id still wrote files"
"$script" my-vexlo-1 --out "$work/none" --cloud-bin "$BIN" --mobile-dist "$work/missing" >/dev/null 2>&1
[[ $? == 1 ]] || fail "a missing phone client build was not refused"
exit $failed
