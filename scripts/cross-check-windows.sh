#!/usr/bin/env bash
# Compiles the Qt-free host core and platform/windows with Debian's mingw-w64
# cross compiler (syntax only: there are no Windows builds of libcurl or
# libsecret here, and nothing is linked), so code meant for every OS does not
# quietly grow POSIX-only parts. Usage: cross-check-windows.sh [COMPILER]
# Skipped (exit 0 with a note) when the compiler is not installed.
#
# Not covered: platform/posix (the process launcher among it),
# platform/linux and platform/macos, which are POSIX or macOS by design; the
# Qt shell; the local cloud. There is no Windows process launcher yet, so a
# real Windows link would miss `platform::systemProcessLauncher`.
set -uo pipefail
cd "$(dirname "$0")/.."
CXX=${1:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$CXX" >/dev/null; then
  echo "[cross-check] $CXX not installed (apt install g++-mingw-w64-x86-64-posix); skipped"
  exit 0
fi

# Header-only libraries from the host's include folder, and nothing else from
# it (its C library headers are not Windows ones).
inc=$(mktemp -d)
trap 'rm -rf "$inc"' EXIT
ln -s /usr/include/nlohmann "$inc/nlohmann"
for curl in /usr/include/curl /usr/include/*-linux-gnu/curl; do
  [[ -d $curl ]] && ln -sfn "$curl" "$inc/curl" && break
done

# Every source spends most of its time on the standard library and
# nlohmann/json: parse them once into a precompiled header that each check
# includes first. These are portable headers only, so the check still sees
# every POSIX or Linux header a source asks for itself.
prefix="$inc/cross_check_prefix.h"
printf '#include <%s>\n' algorithm chrono filesystem functional map memory mutex optional string string_view \
  system_error thread vector nlohmann/json.hpp >"$prefix"
pch=()
"$CXX" -std=c++20 -Wall -isystem "$inc" -x c++-header "$prefix" -o "$prefix.gch" && pch=(-Winvalid-pch -include "$prefix")

mapfile -t sources < <(git ls-files -co --exclude-standard -- \
  'src/base/*.cpp' 'src/core/*.cpp' 'src/runner/*.cpp' 'src/provisioning/*.cpp' 'src/system/*.cpp' \
  'src/power/*.cpp' 'src/platform/platform_factory.cpp' 'src/platform/windows/*.cpp')

check() {
  if out=$("$CXX" -std=c++20 -fsyntax-only -Wall -Isrc -isystem "$inc" $PCH_FLAGS "$1" 2>&1); then
    echo "ok   $1"
  else
    echo "FAIL $1"
    echo "$out" | grep -m3 -E 'error' | sed 's/^/     /'
    return 1
  fi
}
export -f check
PCH_FLAGS="${pch[*]}"
export CXX inc PCH_FLAGS
printf '%s\n' "${sources[@]}" | xargs -P 2 -I{} bash -c 'check "$@"' _ {}
