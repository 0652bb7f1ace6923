#!/usr/bin/env bash
# The release packages of an existing build (nothing is rebuilt): the .deb's
# contents and dependencies, an install into an empty root whose program
# starts headless; the per-user archive installed for a throw-away home and
# started; and scripts/release.sh signing both and writing a manifest that
# minisign and the manifest's own signatures agree with. Given NEXT_PROGRAM
# (the same program built with the next version), the per-user install then
# updates itself to it from a loopback server (self_update.test.mjs).
# Usage: package_test.sh BUILD_DIR SOURCE_DIR [NEXT_PROGRAM]
set -euo pipefail
BUILD=$1
SRC=$2
NEXT=${3:-}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
headless() { env -u DISPLAY -u WAYLAND_DISPLAY HOME="$T/home" XDG_RUNTIME_DIR="$T/run" "$@"; }
mkdir -p "$T/home" "$T/run"
chmod 700 "$T/run"

VEXLO_DIST_DIR=$T/dist "$SRC/scripts/package.sh" "$BUILD" >/dev/null
deb=$(echo "$T"/dist/vexlo-desktop_*.deb)
tgz=$(echo "$T"/dist/vexlo-desktop-*-linux-*.tar.gz)
[[ -f $deb && -f $tgz ]] || fail "package.sh made: $(ls "$T/dist")"

# The .deb: program, menu entry, icons; Debian's Qt 6 packages as dependencies.
contents=$(dpkg-deb --contents "$deb")
for want in ./usr/bin/vexlo ./usr/share/applications/vexlo-desktop.desktop \
  ./usr/share/icons/hicolor/256x256/apps/vexlo-desktop.png ./usr/share/icons/hicolor/scalable/apps/vexlo-desktop.svg; do
  grep -qE " $want\$" <<<"$contents" || fail "the .deb lacks $want"
done
depends=$(dpkg-deb -f "$deb" Depends)
for want in libqt6core6 libqt6webenginecore6 libqt6webenginecore6-bin libqt6widgets6; do
  grep -qE "(^|, )$want( |,|$)" <<<"$depends" || fail "the .deb does not depend on $want: $depends"
done
[[ $(dpkg-deb -f "$deb" Package) == vexlo-desktop ]] || fail "package name"

# Installed into an empty root, the program starts without a display.
R=$T/root
mkdir -p "$R/var/lib/dpkg/info" "$R/var/lib/dpkg/updates" "$R/var/lib/dpkg/triggers"
touch "$R/var/lib/dpkg/status"
dpkg --root="$R" --force-depends --force-script-chrootless --log=/dev/null -i "$deb" >"$T/dpkg.log" 2>&1 ||
  { cat "$T/dpkg.log" >&2; fail "dpkg --root install"; }
headless "$R/usr/bin/vexlo" invoke get_system_info | grep -q '"ok"' || fail "the installed program does not start"

# The per-user archive, installed the documented way.
mkdir -p "$T/unpack"
tar -xzf "$tgz" -C "$T/unpack"
top=$(echo "$T"/unpack/*)
[[ -x $top/bin/vexlo ]] || fail "the archive has no bin/vexlo under one top folder"
version=$(cat "$top/share/vexlo-desktop/version")
HOME=$T/home XDG_DATA_HOME="" "$top/share/vexlo-desktop/install-per-user.sh" >/dev/null
root=$T/home/.local/share/vexlo-desktop
[[ $(readlink "$root/current") == "versions/$version" ]] || fail "current does not name versions/$version"
grep -q "^Exec=$root/current/bin/vexlo$" "$T/home/.local/share/applications/vexlo-desktop.desktop" || fail "menu entry"
headless "$T/home/.local/bin/vexlo" invoke get_system_info | grep -q '"ok"' || fail "the per-user program does not start"

# Signing and the manifest.
minisign -G -W -p "$T/release.pub" -s "$T/release.key" >/dev/null
"$SRC/scripts/release.sh" -k "$T/release.key" -d "$T/dist" -n "Notes" >/dev/null
for f in "$deb" "$tgz"; do
  minisign -V -q -p "$T/release.pub" -m "$f" || fail "signature of $(basename "$f")"
  grep -q "file:$(basename "$f")	version:$version	expires:" "$f.minisig" || fail "trusted comment of $(basename "$f")"
  # Valid for the default 30 days from now, so an old copy served later is refused.
  expires=$(grep -o 'expires:[0-9]*' "$f.minisig" | cut -d: -f2)
  (( expires > $(date +%s) + 29 * 86400 && expires <= $(date +%s) + 30 * 86400 )) || fail "expiry of $(basename "$f"): $expires"
done
manifest=$T/dist/updates/latest.json
node -e '
  const fs = require("fs");
  const [file, version, archive] = process.argv.slice(1);
  const m = JSON.parse(fs.readFileSync(file, "utf8"));
  const entry = Object.values(m.platforms)[0];
  const name = require("path").basename(archive);
  if (m.version !== version || m.notes !== "Notes" || entry.url !== name ||
      entry.size !== fs.statSync(archive).size || entry.signature !== fs.readFileSync(archive + ".minisig", "utf8"))
    { console.error(JSON.stringify(m)); process.exit(1); }
' "$manifest" "$version" "$tgz" || fail "manifest"
cmp -s "$tgz" "$T/dist/updates/$(basename "$tgz")" || fail "the archive is not beside the manifest"
echo "packages ok: $(basename "$deb"), $(basename "$tgz")"

[[ -n $NEXT ]] || exit 0
# The next release: this archive with the next version's program, packed,
# signed and published by release.sh like any release; and the same release
# signed by a key the program does not trust.
next_version=$(env -u DISPLAY "$NEXT" --version | head -1 | cut -d' ' -f2)
[[ $next_version != "$version" ]] || fail "the next program reports the installed version $version"
next_name=$(basename "$tgz" | sed "s/-$version-/-$next_version-/")
next_top=$T/next/${next_name%.tar.gz}
mkdir -p "$T/next" "$T/release" "$T/foreign"
cp -a "$top" "$next_top"
cp "$NEXT" "$next_top/bin/vexlo"
strip "$next_top/bin/vexlo"
echo "$next_version" >"$next_top/share/vexlo-desktop/version"
tar -czf "$T/release/$next_name" -C "$T/next" "$(basename "$next_top")"
cp "$T/release/$next_name" "$T/foreign/"
"$SRC/scripts/release.sh" -k "$T/release.key" -d "$T/release" -n "Next" >/dev/null
minisign -G -W -p "$T/foreign.pub" -s "$T/foreign.key" >/dev/null
"$SRC/scripts/release.sh" -k "$T/foreign.key" -d "$T/foreign" -n "Next" >/dev/null

VEXLO_SU_HOME=$T/home VEXLO_SU_RUNTIME=$T/run VEXLO_SU_RELEASE=$T/release VEXLO_SU_FOREIGN=$T/foreign \
  VEXLO_SU_KEY=$(base64 -w0 "$T/release.pub") VEXLO_SU_FROM=$version VEXLO_SU_TO=$next_version \
  node --test "$SRC/tests/updater/self_update.test.mjs" || fail "the per-user install did not update itself"
echo "self-update ok: $version -> $next_version"
