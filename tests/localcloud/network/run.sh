#!/usr/bin/env bash
# Runs the network walk against a private, non-loopback address of this
# machine: the first it has, or else 10.77.0.1 on a virtual interface inside a
# user and network namespace of the walk's own (nothing outside it changes).
# Skips (exit 0, with a note) where neither is possible.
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
  ip link set vexlo0 up
  ip link set vexlo1 up
  export VEXLO_NETWORK_ADDRESS=10.77.0.1
  exec node --test --test-reporter=spec "$here/network_walk.test.mjs"
fi

address=$(private_address)
if [[ -n $address ]]; then
  VEXLO_NETWORK_ADDRESS=$address exec node --test --test-reporter=spec "$here/network_walk.test.mjs"
fi
if unshare -rn true 2>/dev/null; then
  exec unshare -rn "$0" --inside
fi
echo "SKIP: no private network address here, and no user namespace to make one in"
