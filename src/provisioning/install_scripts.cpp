/*
 * Returns the bash scripts the installer runs with "bash -c", plus the OS word for the archive
 * name. The probe only tests for node. The Node.js script downloads, verifies, unpacks and edits
 * shell profiles. The last script fetches a remote install script to a temporary file before
 * running it.
 */
#include "provisioning/install_scripts.h"

namespace vexlo::provisioning {

std::string nodeProbeScript() {
  // The first executable candidate exits 0. Otherwise the status is that of "command -v", so a
  // node found on PATH also counts.
  return R"(for p in /usr/local/bin/node /opt/homebrew/bin/node "$HOME/.nvm/versions/node"/*/bin/node \
         "$HOME/.volta/bin/node" "$HOME/.fnm/node-versions"/*/installation/bin/node; do
  [ -x "$p" ] && exit 0
done
command -v node >/dev/null 2>&1)";
}

std::string nodeInstallScript() {
  // On darwin any machine other than arm64 gets x64; elsewhere an unknown processor stops the
  // install. awk takes the first checksum line naming the archive. tar drops the archive's top
  // folder. .zshrc is created if absent, but other profiles are edited only if they exist, and any
  // profile already mentioning .local/node/bin is left alone.
  return std::string(R"(dist="$1"
os="$2"
version=")") +
         kNodeVersion +
         R"("
machine=$(uname -m)
if [ "$os" = darwin ]; then
  if [ "$machine" = arm64 ]; then arch=arm64; else arch=x64; fi
else
  case "$machine" in
    x86_64|amd64) arch=x64 ;;
    aarch64|arm64) arch=arm64 ;;
    *) echo "No Node.js build for processor $machine" >&2; exit 1 ;;
  esac
fi
archive="node-$version-$os-$arch.tar.gz"
NODE_DIR="$HOME/.local/node"
mkdir -p "$NODE_DIR" || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
curl -fsSL "$dist/dist/$version/$archive" -o "$work/$archive" || exit 1
curl -fsSL "$dist/dist/$version/SHASUMS256.txt" -o "$work/SHASUMS256.txt" || exit 1
expected=$(awk -v name="$archive" '$2 == name { print $1; exit }' "$work/SHASUMS256.txt")
if [ -z "$expected" ]; then echo "No published checksum for $archive" >&2; exit 1; fi
if command -v sha256sum >/dev/null 2>&1; then
  actual=$(sha256sum "$work/$archive" | awk '{ print $1 }')
else
  actual=$(shasum -a 256 "$work/$archive" | awk '{ print $1 }')
fi
if [ "$actual" != "$expected" ]; then echo "Checksum mismatch for $archive; not installed" >&2; exit 1; fi
tar xz --strip-components=1 -C "$NODE_DIR" <"$work/$archive" || exit 1
export PATH="$NODE_DIR/bin:$HOME/.local/bin:$PATH"
for profile in "$HOME/.zshrc" "$HOME/.zprofile" "$HOME/.bash_profile"; do
  if [ -e "$profile" ] || [ "$profile" = "$HOME/.zshrc" ]; then
    if ! grep -qF ".local/node/bin" "$profile" 2>/dev/null; then
      echo 'export PATH="$HOME/.local/node/bin:$HOME/.local/bin:$PATH"' >>"$profile"
    fi
  fi
done
exit 0)";
}

std::string claudeInstallScript() {
  // The PATH prefix lets the fetched script find a Node.js just unpacked under .local/node. The
  // trap removes the temporary file on every exit.
  return R"(export PATH="$HOME/.local/node/bin:/usr/local/bin:/opt/homebrew/bin:$PATH"
script=$(mktemp) || exit 1
trap 'rm -f "$script"' EXIT
curl -fsSL "$1/install.sh" -o "$script" || exit 1
bash "$script")";
}

const char* nodeArchiveOs() {
#if defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

}  // namespace vexlo::provisioning
