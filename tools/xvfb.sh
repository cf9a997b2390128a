#!/usr/bin/env bash
# Runs a command with an X server of its own: starts Xvfb on a free display
# number (Xvfb picks it and reports it through -displayfd once it is ready to
# take clients), exports DISPLAY, runs the command, and stops that Xvfb by its
# process id. Usage: tools/xvfb.sh COMMAND [ARG...]
set -euo pipefail

workdir=$(mktemp -d)
fifo="$workdir/display"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

# Wait at most 20 seconds for the display number.
display=""
if ! read -r -t 20 display <"$fifo" || [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$workdir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
echo "Xvfb ready on $DISPLAY (pid $xvfb_pid)"
"$@"
