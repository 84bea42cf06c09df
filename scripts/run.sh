#!/usr/bin/env bash
# make run: the desktop program on a synthetic fiscal printer served by pelmar-sim on a
# pseudo-terminal, or, without a display, the command-line demo followed by an import from that
# printer. Everything happens in a scratch folder: the user's archive, settings and window
# placement are never touched (PELMAR_DEMO_KEEP=1 keeps the folder).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
sim="$build/sim/pelmar-sim"
cli="$build/app/pelmar-cli"
gui="$build/app/pelmar"
unique_no=ABC12345678

scratch=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-demo.XXXXXX")
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  if [ "${PELMAR_DEMO_KEEP:-0}" = 1 ]; then
    echo "Dane pokazu pozostawiono w $scratch"
  else
    rm -rf "$scratch"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A synthetic printer on a pseudo-terminal; its path goes into $port.
start_printer() {
  # The simulator's own temporary folder goes into the scratch folder: it is ended with a signal
  # and cannot remove it itself.
  TMPDIR="$scratch" "$sim" printer --pty --seed 7 --reports 40 --unique-no "$unique_no" \
    >"$scratch/sim.out" 2>"$scratch/sim.err" &
  sim_pid=$!
  port=
  for _ in $(seq 1 600); do
    port=$(head -n 1 "$scratch/sim.out" 2>/dev/null || true)
    [ -n "$port" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "pelmar-sim printer nie wystartował:" >&2
  cat "$scratch/sim.err" >&2
  exit 1
}

# Settings of the demo alone: the printer's port, the scratch data root, the whole range.
write_config() {
  local esc_port esc_root
  esc_port=$(printf '%s' "$port" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/"/\&quot;/g')
  esc_root=$(printf '%s' "$scratch/dane" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/"/\&quot;/g')
  cat >"$scratch/config.xml" <<XML
<?xml version="1.0"?>
<Config PortName="$esc_port" PortSpeed="115200" ImportRangeType="4" SaveDirectory="$esc_root" LogFolder="$esc_root/Log" Timeout="11000" BigPackets="true"/>
XML
}

export PELMAR_DOCUMENTS="$scratch/Dokumenty" XDG_CONFIG_HOME="$scratch/config"
start_printer
write_config

if [ -x "$gui" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "Drukarka pokazowa $unique_no na $port. W programie: Import → Drukarka fiskalna →"
  echo "Kopia elektroniczna → Aktualny → Wszystko → Wykonaj."
  "$gui" --config "$scratch/config.xml"
  exit $?
fi

echo "Brak ekranu: uruchamiam pokaz w wierszu poleceń (pelmar-cli demo)."
"$cli" --config "$scratch/config.xml" demo
echo
echo "Import z drukarki pokazowej $unique_no (pelmar-sim printer na $port):"
"$cli" --config "$scratch/config.xml" --data-root "$scratch/dane" import printer --all --port "$port"
echo
echo "Raport okresowy pobranych danych:"
"$cli" --config "$scratch/config.xml" report --summary "$scratch/dane/Karvent/CDData/$unique_no"
