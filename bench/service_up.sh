#!/usr/bin/env bash
# The local calling service: `pelmora-service up` from start to its ready line (median of 5 and
# worst), then REGISTER through Kamailio with digest authentication, driven by SIPp: the
# authenticated REGISTER to its 200 (SIPp's millisecond timer) over 500 whole registrations (401
# challenge and authenticated REGISTER), ten clients at a time. (One at a time, SIPp's own pacing
# of new calls, about 3 ms, would be measured instead of the registrar.)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${PELMORA_BIN:-build/default/bin}"
scenarios=tests/integration/service_sip/scenarios
[ -x "$bin/pelmora-service" ] || { echo "no $bin/pelmora-service: build first" >&2; exit 1; }
bin=$(cd "$bin" && pwd)
scenarios=$(cd "$scenarios" && pwd)

work=$(mktemp -d)
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Starts the service in its own home; sets service_pid and ready (the ready line).
start_service() {
  local home="$1"
  mkdir -p "$home/config"
  rm -f "$work/fifo"; mkfifo "$work/fifo"
  XDG_CONFIG_HOME="$home/config" "$bin/pelmora-service" up --state "$home/state" >"$work/fifo" 2>"$home/stderr.log" &
  service_pid=$!
  read -r -t 20 ready <"$work/fifo" || { echo "no ready line:" >&2; cat "$home/stderr.log" >&2; exit 1; }
}
stop_service() { kill "$service_pid"; wait "$service_pid" || true; service_pid=""; }

times=()
for run in 1 2 3 4 5; do
  start=$(now_ms)
  start_service "$work/run$run"
  times+=($(( $(now_ms) - start )))
  stop_service
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "up to ready: median ${sorted[2]} ms, worst ${sorted[4]} ms (runs: ${times[*]} ms; target < 3000 ms)"

start_service "$work/sip"
sip_port=$(sed -n 's/.* sip=127\.0\.0\.1:\([0-9]*\).*/\1/p' <<<"$ready")
setting() { XDG_CONFIG_HOME="$work/sip/config" "$bin/pelmora-reg" get 'HKCU\Software\Zephlin\Pelmora\Service' "$1"; }
count=500
cd "$work"
start=$(now_ms)
sipp -sf "$scenarios/register.xml" -t u1 -i 127.0.0.1 -mp $(( 20000 + RANDOM % 20000 )) \
  -s 123456789012_4321_P -key domain "$(setting 'SIP Domain')" \
  -au "$(setting 'Profile Account')" -ap "$(setting 'Profile Password')" \
  -m "$count" -l 10 -r 100000 -nostdin -trace_rtt -rtt_freq "$count" \
  "127.0.0.1:$sip_port" >/dev/null 2>&1 || { echo "SIPp registrations failed" >&2; exit 1; }
elapsed=$(( $(now_ms) - start ))
awk -F';' -v n="$count" -v t="$elapsed" '
  $3 == "register" { sum += $2; if ($2 > max) max = $2; k++ }
  END { printf "REGISTER with digest through Kamailio (UDP): authenticated REGISTER to 200 mean %.2f ms, worst %d ms (%d samples, 1 ms resolution); %d whole registrations, 10 at a time, in %d ms including SIPp start\n", sum / k, max, k, n, t }
' "$work"/register_*_rtt.csv
