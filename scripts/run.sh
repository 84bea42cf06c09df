#!/usr/bin/env bash
# Starts the desktop program, or the command-line demo when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
if [ -x "$build/app/pelmar" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$build/app/pelmar"
fi
echo "Brak ekranu: uruchamiam pokaz w wierszu poleceń (pelmar-cli demo)."
exec "$build/app/pelmar-cli" demo
