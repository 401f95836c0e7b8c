#!/usr/bin/env bash
# Starts the application; says how to use a virtual display when there is none.
set -euo pipefail
app="$1"; shift
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY is not set)."
  echo "Run the application under a virtual X server instead, for example:"
  echo "  xvfb-run -a -s '-screen 0 1600x1000x24' make run${1:+ FILE=$(printf '%q' "$1")}"
  exit 1
fi
exec "$app" "$@"
