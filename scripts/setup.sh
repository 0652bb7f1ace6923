#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root or with
# sudo available). Safe to run again: apt and npm skip what is there.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang clang-format clang-tidy libclang-rt-14-dev
  libgtest-dev libgmock-dev nlohmann-json3-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
  libboost-dev libsqlite3-dev libsodium-dev libssl-dev libcurl4-openssl-dev libbrotli-dev libsecret-1-dev
  gnome-keyring dbus dbus-x11 xvfb xauth x11-utils xdotool chromium
  curl tar gzip minisign dpkg-dev iproute2 libnss3-tools
  libsystemd-dev xclip wl-clipboard g++-mingw-w64-x86-64-posix
  fonts-wqy-zenhei fonts-noto-color-emoji
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  echo "[setup] installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "[setup] installing nodejs and npm"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm >/dev/null
fi

if [[ ! -d ui/node_modules ]] || [[ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]]; then
  echo "[setup] npm ci (ui)"
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
fi
