#!/usr/bin/env bash
# Prepares a real Firebase project from this repository: firebase.json with the
# Firestore and Storage rules written from the policy table the local cloud
# enforces, the built phone client as the Hosting site, and .firebaserc naming
# the project. Prints the firebase-tools commands that deploy it and the build
# settings that build the desktop against it. Touches no network.
# Usage: scripts/firebase-setup.sh PROJECT_ID [--out DIR] [--cloud-bin FILE] [--mobile-dist DIR]
# (docs/firebase.md says each step.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: scripts/firebase-setup.sh PROJECT_ID [--out DIR] [--cloud-bin FILE] [--mobile-dist DIR]" >&2
  exit 2
}

project=""
out="$root/firebase"
cloud_bin="$root/build/ci/localcloud/vexlo-cloud"
mobile_dist="$root/build/ci/mobile/mobile-dist"
while (($#)); do
  case $1 in
    --out) out=${2:-}; shift 2 || usage ;;
    --cloud-bin) cloud_bin=${2:-}; shift 2 || usage ;;
    --mobile-dist) mobile_dist=${2:-}; shift 2 || usage ;;
    -h | --help) usage ;;
    -*) echo "firebase-setup: unknown option: $1" >&2; usage ;;
    *) [[ -z $project ]] || usage; project=$1; shift ;;
  esac
done
[[ -n $project && -n $out ]] || usage
# Firebase's own rule for project ids: 6-30 lower-case letters, digits and hyphens, a letter first, no hyphen last.
if ! [[ $project =~ ^[a-z][a-z0-9-]{4,28}[a-z0-9]$ ]]; then
  echo "firebase-setup: not a Firebase project id: $project" >&2
  exit 2
fi
[[ -x $cloud_bin ]] || { echo "firebase-setup: build vexlo-cloud first (or pass --cloud-bin): $cloud_bin" >&2; exit 1; }
[[ -f $mobile_dist/index.html ]] || {
  echo "firebase-setup: build the phone client first (or pass --mobile-dist): $mobile_dist" >&2
  exit 1
}

mkdir -p "$out"
"$cloud_bin" --print-rules firestore >"$out/firestore.rules"
"$cloud_bin" --print-rules storage >"$out/storage.rules"
# Served under /mobile/ as the local cloud serves it, so the same links work.
rm -rf "$out/public"
mkdir -p "$out/public/mobile"
cp -R "$mobile_dist/." "$out/public/mobile/"

# The phone client talks to Google's endpoints here instead of its own origin.
csp="default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob: https://firebasestorage.googleapis.com; \
connect-src 'self' https://identitytoolkit.googleapis.com https://securetoken.googleapis.com \
https://firestore.googleapis.com https://firebasestorage.googleapis.com; font-src 'self'; manifest-src 'self'; \
base-uri 'none'; form-action 'none'; frame-ancestors 'none'"
cat >"$out/firebase.json" <<JSON
{
  "firestore": { "rules": "firestore.rules" },
  "storage": { "rules": "storage.rules" },
  "hosting": {
    "public": "public",
    "ignore": ["firebase.json", "**/.*"],
    "redirects": [
      { "source": "/", "destination": "/mobile/", "type": 302 },
      { "source": "/join/:code", "destination": "/mobile/#/join/:code", "type": 302 }
    ],
    "headers": [
      {
        "source": "**",
        "headers": [
          { "key": "X-Content-Type-Options", "value": "nosniff" },
          { "key": "Referrer-Policy", "value": "no-referrer" },
          { "key": "Cache-Control", "value": "no-cache" }
        ]
      },
      {
        "source": "**/*.html",
        "headers": [
          { "key": "Content-Security-Policy", "value": "$csp" },
          { "key": "X-Frame-Options", "value": "DENY" }
        ]
      }
    ]
  }
}
JSON
cat >"$out/.firebaserc" <<JSON
{ "projects": { "default": "$project" } }
JSON

cat <<TEXT
Wrote $out/firebase.json, .firebaserc, firestore.rules, storage.rules and public/mobile/.

In the Firebase console for $project: enable Authentication (Email/Password), Cloud Firestore and
Cloud Storage, and add a Web app. Then deploy (firebase-tools needs Node and a Google sign-in):

  cd $out
  npx firebase-tools login
  npx firebase-tools deploy --project $project --only firestore:rules,storage,hosting

The phone client is then at https://$project.web.app/mobile/. Build the desktop against the project
with the Web app's settings (npx firebase-tools apps:sdkconfig web --project $project prints them):

  cmake -S $root -B $root/build/firebase -G Ninja -DCMAKE_BUILD_TYPE=Release \\
    -DVEXLO_FIREBASE_API_KEY=<apiKey> \\
    -DVEXLO_FIREBASE_AUTH_DOMAIN=$project.firebaseapp.com \\
    -DVEXLO_FIREBASE_PROJECT_ID=$project \\
    -DVEXLO_FIREBASE_STORAGE_BUCKET=<storageBucket> \\
    -DVEXLO_FIREBASE_MESSAGING_SENDER_ID=<messagingSenderId> \\
    -DVEXLO_FIREBASE_APP_ID=<appId>
  cmake --build $root/build/firebase --target vexlo
TEXT
