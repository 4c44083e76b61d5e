#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a virtual one
# (Xvfb, through xvfb-run) when there is none. Used by the tests that open
# real windows.
#
#   scripts/with-display.sh COMMAND [ARGS...]
set -euo pipefail

if [[ -n "${DISPLAY:-}" ]]; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
