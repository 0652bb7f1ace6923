#!/usr/bin/env bash
# Signs the packages that scripts/package.sh made and writes the update
# manifest, ready to upload to the update server (docs/releasing.md).
#
#   scripts/release.sh -k SECRET_KEY [-d DIST_DIR] [-b BASE_URL] [-n NOTES] [-e DAYS]
#
#   -k  the minisign secret key (minisign asks for its password, if it has one)
#   -d  where the packages are (default: dist/)
#   -b  the update server's base address; without it the manifest names the
#       archive relative to itself (it sits beside it in updates/)
#   -n  release notes shown in the app
#   -e  days the manifest stays valid (default 30); run again before then
#
# Writes, for every package, <package>.minisig beside it, and DIST_DIR/updates/
# with latest.json and the per-user archives it names. Every signature's
# trusted comment names its file, version and expiry, which the app checks
# against the manifest, so an archive cannot be offered under another name or
# version, and an old manifest served again is refused once it has expired.
set -euo pipefail
cd "$(dirname "$0")/.."

KEY="" DIST=dist BASE="" NOTES="" DAYS=30
while getopts "k:d:b:n:e:" opt; do
  case $opt in
    k) KEY=$OPTARG ;;
    d) DIST=$OPTARG ;;
    b) BASE=${OPTARG%/} ;;
    n) NOTES=$OPTARG ;;
    e) DAYS=$OPTARG ;;
    *) sed -n '2,18p' "$0" >&2; exit 2 ;;
  esac
done
[[ -n $KEY ]] || { echo "[release] -k SECRET_KEY is required" >&2; exit 2; }
[[ -f $KEY ]] || { echo "[release] no secret key at $KEY" >&2; exit 2; }
[[ $DAYS =~ ^[1-9][0-9]{0,2}$ ]] || { echo "[release] -e DAYS is a number of days from 1 to 999" >&2; exit 2; }
command -v minisign >/dev/null || { echo "[release] minisign is not installed (apt install minisign)" >&2; exit 1; }

shopt -s nullglob
archives=("$DIST"/vexlo-desktop-*-linux-*.tar.gz)
debs=("$DIST"/vexlo-desktop_*.deb)
((${#archives[@]})) || { echo "[release] no per-user archive in $DIST: run scripts/package.sh first" >&2; exit 1; }

now=$(date +%s)
expires=$((now + DAYS * 86400))
version=""
for f in "${archives[@]}" "${debs[@]}"; do
  name=$(basename "$f")
  if [[ $name =~ ^vexlo-desktop-([0-9.]+)-linux-([A-Za-z0-9_]+)\.tar\.gz$ ]]; then
    v=${BASH_REMATCH[1]}
  elif [[ $name =~ ^vexlo-desktop_([0-9.]+)_[A-Za-z0-9]+\.deb$ ]]; then
    v=${BASH_REMATCH[1]}
  else
    echo "[release] cannot tell the version of $name" >&2; exit 1
  fi
  if [[ -n $version && $v != "$version" ]]; then
    echo "[release] $DIST holds more than one version ($version and $v)" >&2; exit 1
  fi
  version=$v
  minisign -S -s "$KEY" -m "$f" -x "$f.minisig" -c "vexlo $version release" \
    -t "timestamp:$now"$'\t'"file:$name"$'\t'"version:$version"$'\t'"expires:$expires" >/dev/null
  echo "[release] signed $name"
done

mkdir -p "$DIST/updates"
entries=()
for f in "${archives[@]}"; do
  name=$(basename "$f")
  [[ $name =~ -linux-([A-Za-z0-9_]+)\.tar\.gz$ ]]
  cp "$f" "$DIST/updates/$name"
  url=$name
  [[ -n $BASE ]] && url="$BASE/updates/$name"
  entries+=("linux-${BASH_REMATCH[1]}" "$url" "$f.minisig" "$(stat -c %s "$f")")
done

node - "$DIST/updates/latest.json" "$version" "$NOTES" "${entries[@]}" <<'JS'
const fs = require("fs");
const [out, version, notes, ...rest] = process.argv.slice(2);
const platforms = {};
for (let i = 0; i < rest.length; i += 4) {
  platforms[rest[i]] = { url: rest[i + 1], signature: fs.readFileSync(rest[i + 2], "utf8"), size: Number(rest[i + 3]) };
}
const manifest = { version, pub_date: new Date().toISOString().replace(/\.\d+Z$/, "Z"), notes, platforms };
fs.writeFileSync(out, JSON.stringify(manifest, null, 2) + "\n");
JS
echo "[release] wrote $DIST/updates/latest.json for version $version, valid until $(date -u -d "@$expires" +%Y-%m-%dT%H:%M:%SZ)"
