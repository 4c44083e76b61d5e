#!/usr/bin/env bash
# Runs a command with an X display: the current one when it answers, or a
# virtual one (Xvfb, through xvfb-run) when there is none or it does not
# answer. Used by the tests that open real windows; the host they use
# installs an X error handler, so a display without a window manager (a
# bare Xvfb) serves as well.
#
#   scripts/with-display.sh COMMAND [ARGS...]
set -euo pipefail

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
