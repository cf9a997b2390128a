#!/usr/bin/env bash
# Runs a command with an X server of its own: starts Xvfb on a free display
# number (Xvfb picks it and reports it through -displayfd once it is ready to
# take clients), exports DISPLAY, runs the command, and stops that Xvfb by its
# process id. The server is started by tools/xvfb.py, which the end-to-end
# tests use for their own servers too. Usage: tools/xvfb.sh COMMAND [ARG...]
set -euo pipefail
exec python3 "$(dirname "$0")/xvfb.py" "$@"
