#!/bin/sh
# Runs vexlo-cloud on a small tmpfs of its own, in a user and mount namespace
# (run as: unshare -rm tmpfs_cloud.sh MOUNT_POINT VEXLO_CLOUD SIZE), and takes
# commands on stdin that change the disk under it, answering each on stdout:
#   fill  - fill the tmpfs to the last byte     -> "filled"
#   free  - delete the filling                  -> "freed"
#   kill  - kill -9 the server and start it again on the same data (prints its new address)
# The server's own output (its address first) goes to stdout as well.
set -u
mnt=$1 bin=$2 size=$3
mount -t tmpfs -o "size=$size" tmpfs "$mnt" || { echo "cannot mount a tmpfs"; exit 3; }
mkdir -p "$mnt/data"
start() {
  "$bin" --data "$mnt/data" --port 0 &
  pid=$!
}
start
while read -r cmd; do
  case $cmd in
    fill) dd if=/dev/zero of="$mnt/filling" bs=16k >/dev/null 2>&1; echo filled ;;
    free) rm -f "$mnt/filling"; echo freed ;;
    kill) kill -9 "$pid"; wait "$pid" 2>/dev/null; start ;;
  esac
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
