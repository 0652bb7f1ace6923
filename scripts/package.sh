#!/usr/bin/env bash
# Builds the release packages with CPack into dist/ (or $VEXLO_DIST_DIR):
#   vexlo-desktop_<version>_<arch>.deb          system-wide; depends on Debian's Qt 6
#                                               packages; updated by the package manager
#   vexlo-desktop-<version>-linux-<arch>.tar.gz the per-user archive, which updates itself
#
#   scripts/package.sh            configure and build build/release, then package it
#   scripts/package.sh BUILD_DIR  package an existing build as it is (nothing is rebuilt)
#
# A release build takes its update settings from the environment:
#   VEXLO_UPDATE_BASE_URL    the update server (the manifest is <base>/updates/latest.json)
#   VEXLO_UPDATE_PUBLIC_KEY  base64 of the minisign public key file: base64 -w0 vexlo.pub
# Then sign the packages and write the manifest with scripts/release.sh (docs/releasing.md).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$(realpath -m "${VEXLO_DIST_DIR:-dist}")

if [[ $# -ge 1 ]]; then
  BUILD_DIR=$(realpath "$1")
else
  BUILD_DIR=$ROOT/build/release
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXLO_UPDATE_TEST_ENVIRONMENT=OFF \
    -DVEXLO_UPDATE_BASE_URL="${VEXLO_UPDATE_BASE_URL:-}" -DVEXLO_UPDATE_PUBLIC_KEY="${VEXLO_UPDATE_PUBLIC_KEY:-}"
  cmake --build "$BUILD_DIR" --target vexlo
fi
if [[ ! -f $BUILD_DIR/CPackConfig.cmake ]]; then
  echo "[package] $BUILD_DIR has no packaging set-up (built without the desktop shell?)" >&2
  exit 1
fi
if grep -q '^VEXLO_UPDATE_TEST_ENVIRONMENT:BOOL=ON' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null; then
  echo "[package] note: $BUILD_DIR is a test build (its update server and key may come from the environment); do not publish it" >&2
fi

# CPack packs this installed tree (see packaging/CMakeLists.txt).
STAGE=$BUILD_DIR/package-stage
rm -rf "$STAGE"
cmake --install "$BUILD_DIR" --prefix "$STAGE" --strip >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
(cd "$WORK" && cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK" >"$WORK/cpack.log" 2>&1) || {
  cat "$WORK/cpack.log" >&2
  exit 1
}
mkdir -p "$OUT"
for f in "$WORK"/*.deb "$WORK"/*.tar.gz; do
  mv "$f" "$OUT/"
  echo "$OUT/$(basename "$f")"
done
