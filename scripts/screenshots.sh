#!/usr/bin/env bash
# Renders the README's pictures of a demo import offscreen into docs/: the wizard's range page,
# the printouts window's files and its periodical report, after an import from pelmar-sim.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
home=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-shots.XXXXXX")
trap 'rm -rf "$home"' EXIT
QT_QPA_PLATFORM=offscreen PELMAR_SCREENSHOTS="$PWD/docs" PELMAR_DOCUMENTS="$home/Documents" \
  XDG_CONFIG_HOME="$home/config" \
  "$build/tests/test_gui" --gtest_filter='WizardTest.ImportsAPrinterIntoTheArchive'
ls -l docs/screenshot-wizard.png docs/screenshot-import.png docs/screenshot-report.png
