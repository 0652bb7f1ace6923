#!/bin/sh
# Installs this unpacked release archive for the current user, in the layout
# the program updates by itself (no root needed, now or for updates):
#
#   ~/.local/share/vexlo-desktop/versions/<version>/   this release
#   ~/.local/share/vexlo-desktop/current -> versions/<version>
#   ~/.local/bin/vexlo -> ../share/vexlo-desktop/current/bin/vexlo
#   a menu entry and icons under ~/.local/share
#
# Run it from the unpacked archive: share/vexlo-desktop/install-per-user.sh
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
version=$(cat "$here/share/vexlo-desktop/version")
data=${XDG_DATA_HOME:-$HOME/.local/share}
root=$data/vexlo-desktop
target=$root/versions/$version

mkdir -p "$root/versions" "$HOME/.local/bin" "$data/applications"
if [ "$here" != "$target" ]; then
  rm -rf "$target.new"
  cp -a "$here" "$target.new"
  rm -rf "$target"
  mv "$target.new" "$target"
fi
ln -sfn "versions/$version" "$root/.current.new"
mv -T "$root/.current.new" "$root/current"
ln -sfn "$root/current/bin/vexlo" "$HOME/.local/bin/vexlo"

for size in 48 128 256; do
  mkdir -p "$data/icons/hicolor/${size}x${size}/apps"
  cp "$target/share/icons/hicolor/${size}x${size}/apps/vexlo-desktop.png" "$data/icons/hicolor/${size}x${size}/apps/"
done
sed "s|^Exec=.*|Exec=$root/current/bin/vexlo|" "$target/share/applications/vexlo-desktop.desktop" \
  >"$data/applications/vexlo-desktop.desktop"
echo "vexlo $version installed in $root (start it with $HOME/.local/bin/vexlo or from the menu)"
