# Sourced by the scripts that need a work folder or a display of their own. Makes a work
# folder ($work) and removes it on exit, with the Xvfb that start_xvfb starts (ended by its
# pid). A script that starts more defines cleanup_first, which runs before.
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if declare -F cleanup_first >/dev/null; then cleanup_first; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# Starts Xvfb on the first free display from $1 upwards and exports DISPLAY; further arguments
# go to Xvfb. A display that another run takes at the same moment makes our Xvfb end at once;
# then the next one is tried.
start_xvfb() {
  local display="$1" tries
  shift
  for tries in $(seq 20); do
    while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp "$@" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if [ -e "/tmp/.X11-unix/X${display}" ]; then export DISPLAY=":$display"; return 0; fi
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    display=$((display + 1))
  done
  echo "Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  return 1
}
