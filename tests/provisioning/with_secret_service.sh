#!/usr/bin/env bash
# Runs a test program against a private Secret Service: its own D-Bus session
# (dbus-run-session) and an unlocked gnome-keyring in a throw-away home, both
# gone when the program ends. Usage: with_secret_service.sh PROGRAM [ARGS...]
# With --silent=SERVICE first, SERVICE (a stand-in that never answers) owns
# the Secret Service's name instead of the keyring.
set -u
if [[ -z "${VEXLO_IN_PRIVATE_BUS:-}" ]]; then
  exec env VEXLO_IN_PRIVATE_BUS=1 dbus-run-session -- "$0" "$@"
fi

scratch=$(mktemp -d)
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/.local/share XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

if [[ "${1:-}" == --silent=* ]]; then
  "${1#--silent=}" >"$scratch/keyring.log" 2>&1 &
  keyring=$!
  shift
else
  printf 'test-keyring-password' | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$scratch/keyring.log" 2>&1 &
  keyring=$!
fi
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done

"$@"
status=$?

kill "$keyring" 2>/dev/null
wait "$keyring" 2>/dev/null
rm -rf "$scratch"
exit $status
