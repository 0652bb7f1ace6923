#!/usr/bin/env bash
# vexlo-cloud's command line: each row is the arguments, the exit status and
# the start of the first line printed (stdout, else stderr).
set -uo pipefail
BIN=$1
failed=0
check() {
  local expected_status=$1 expected_start=$2
  shift 2
  local out status first
  out=$("$BIN" "$@" 2>&1 </dev/null)
  status=$?
  first=${out%%$'\n'*}
  if [[ $status != "$expected_status" || $first != "$expected_start"* ]]; then
    echo "FAIL: vexlo-cloud $*: status $status (want $expected_status), first line: $first (want $expected_start...)"
    failed=1
  fi
}
check 0 "usage: vexlo-cloud --data DIR" --help
check 0 "usage: vexlo-cloud --data DIR" -h
check 0 "vexlo-cloud 1." --version
check 2 "vexlo-cloud: unknown option: --bogus" --bogus
check 2 "vexlo-cloud: unknown option: --bogus" --data /nonexistent --bogus
check 2 "vexlo-cloud: --data is required"
check 2 "vexlo-cloud: --port needs a number" --data /tmp/x --port
check 2 "vexlo-cloud: invalid port: 70000" --data /tmp/x --port 70000
check 2 "vexlo-cloud: the network options need --lan" --data /tmp/x --lan-port 8443
check 2 "vexlo-cloud: the network options need --lan" --data /tmp/x --lan-sign-up
check 2 "vexlo-cloud: --lan-port needs a port" --data /tmp/x --lan --lan-port 0
check 2 "vexlo-cloud: --tls-cert and --tls-key go together" --data /tmp/x --lan --tls-cert /tmp/c.pem
check 0 "rules_version = '2';" --print-rules firestore
check 0 "rules_version = '2';" --print-rules storage
check 2 "vexlo-cloud: --print-rules needs firestore or storage" --print-rules
check 2 "vexlo-cloud: --print-rules needs firestore or storage" --print-rules database
# A data folder whose database it cannot use is refused by name and left as it was.
# A wrong request limit or an own certificate that cannot be read stops the start, by name.
scratch=$(mktemp -d)
check 1 "[LocalCloud] Not a request limit: log-in=5/60" --data "$scratch" --lan --lan-limit log-in=5/60
check 1 "[LocalCloud] Cannot use the certificate $scratch/none.pem" --data "$scratch" --lan \
  --tls-cert "$scratch/none.pem" --tls-key "$scratch/none.key"
rm -rf "$scratch"
damaged=$(mktemp -d)
head -c 9000 /dev/zero | tr '\0' 'x' >"$damaged/localcloud.db"
check 1 "[LocalCloud] Cannot use the local cloud's database $damaged/localcloud.db: file is not a database" \
  --data "$damaged" --port 0
[[ $(tr -d 'x' <"$damaged/localcloud.db" | wc -c) == 0 && $(wc -c <"$damaged/localcloud.db") == 9000 ]] ||
  { echo "FAIL: the refused database was changed"; failed=1; }
rm -rf "$damaged"
# The help names the endpoints and the data folder's layout.
help=$("$BIN" --help)
for needle in "accounts:" "securetoken" "documents:{commit" "Listen,Write}/channel" "/v0/b/BUCKET/o" "oobCodes" \
  "localcloud.db" "blobs/" "token-secret" "admin-secret" "lan-authority.pem" "--lan-limit" "Exit status"; do
  [[ $help == *"$needle"* ]] || { echo "FAIL: --help does not mention $needle"; failed=1; }
done
exit $failed
