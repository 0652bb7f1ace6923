#!/usr/bin/env bash
# Runs the network walk against private, non-loopback addresses: inside a
# user and network namespace of the walk's own (nothing outside it changes),
# on a virtual interface with fd77::1 (the phone's address, IPv6 as many home
# networks and tailnets hand out) and 10.77.0.1 (the desktop's: a cloud of
# your own is named by a host name or IPv4 address); where no namespace can
# be made, on the machine's own private address. Skips (exit 0, with a note)
# where neither is possible.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

private_address() {
  ip -o addr show scope global 2>/dev/null | awk '{print $4}' | cut -d/ -f1 |
    grep -E '^(10\.|192\.168\.|172\.(1[6-9]|2[0-9]|3[01])\.|100\.(6[4-9]|[7-9][0-9]|1[01][0-9]|12[0-7])\.|f[cd][0-9a-f]{2}:)' |
    head -n 1 || true
}

if [[ ${1:-} == --inside ]]; then
  ip link set lo up
  ip link add vexlo0 type veth peer name vexlo1
  ip addr add 10.77.0.1/24 dev vexlo0
  # No duplicate address detection: the address is usable at once.
  ip addr add fd77::1/64 dev vexlo0 nodad
  ip link set vexlo0 up
  ip link set vexlo1 up
  export VEXLO_NETWORK_ADDRESS=fd77::1 VEXLO_DESKTOP_ADDRESS=10.77.0.1
  exec node --test --test-reporter=spec "$here/network_walk.test.mjs"
fi

if unshare -rn true 2>/dev/null; then
  exec unshare -rn "$0" --inside
fi
address=$(private_address)
if [[ -n $address ]]; then
  # The desktop's case needs an IPv4 address; with an IPv6 one it is skipped.
  [[ $address == *:* ]] || export VEXLO_DESKTOP_ADDRESS=$address
  VEXLO_NETWORK_ADDRESS=$address exec node --test --test-reporter=spec "$here/network_walk.test.mjs"
fi
echo "SKIP: no user namespace to make a private address in, and no private network address here"
