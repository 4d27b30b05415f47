# Shared by the shell tests that start real phones: sourced after `vellicor` and `reg` are set.
# A private work folder, the processes started (stopped by PID at exit), failures that show the
# phones' output, a bounded wait, and fresh settings for one phone user.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# The phones' own output is kept aside and shown only when a check fails.
# A test may define on_failure to show more of what it saw.
fail() {
  echo "FAIL: $*" >&2
  if declare -F on_failure >/dev/null; then on_failure; fi
  for log in "$work"/*.log; do [ -f "$log" ] && { echo "== $log" >&2; tail -20 "$log" >&2; }; done
  exit 1
}
# Bounded wait for a condition: 200 tries, 50 ms apart.
wait_for() { for _ in $(seq 200); do if "$@" >/dev/null 2>&1; then return 0; fi; sleep 0.05; done; return 1; }

app='HKCU\Software\Zephlin\Pelmora'

# Fresh settings, key and runtime folders for one phone user.
new_user() {
  local home=$work/$1
  mkdir -p "$home"/{config,data,run,home}
  chmod 700 "$home/run"
  export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run HOME=$home/home
}
start_phone() {
  (cd "$HOME" && exec "$vellicor" "$@") >>"$work/phone.log" 2>&1 &
  pids+=($!)
  phone=$!
}
