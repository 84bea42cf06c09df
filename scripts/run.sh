#!/usr/bin/env bash
# Starts the desktop program, or the command-line demo when there is no display. Until the
# demo exists, shows the card history of the committed sample device.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
if [ -x "$build/app/pelmar" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$build/app/pelmar"
fi
cli="$build/app/pelmar-cli"
if "$cli" help | grep -q '^  demo '; then
  echo "Brak ekranu: uruchamiam pokaz w wierszu poleceń (pelmar-cli demo)."
  exec "$cli" demo
fi
echo "Historia nośników przykładowego urządzenia (pelmar-cli idfile tests/data/idfile/idhist.txt):"
exec "$cli" idfile tests/data/idfile/idhist.txt
