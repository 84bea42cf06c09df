#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark and fuzz.
# Idempotent: does nothing when everything is already there.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build make pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev
  qt6-translations-l10n locales
  libgtest-dev libgmock-dev libbenchmark-dev
  libisofs-dev libburn-dev libarchive-tools xorriso
  poppler-utils fonts-dejavu-core clang-format clang-tidy
  python3 ripgrep ccache
  dpkg-dev fakeroot file lintian appstream
)
if [ "${PELMAR_FUZZ:-0}" = 1 ]; then
  PACKAGES+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Locales the tests run the reports under (fa_IR writes a non-ASCII decimal separator).
LOCALES=(pl_PL en_US de_DE fa_IR)
gen=()
for l in "${LOCALES[@]}"; do
  if ! locale -a 2>/dev/null | grep -qix "$l.utf8"; then
    gen+=("$l.UTF-8")
  fi
done
if [ ${#gen[@]} -ne 0 ]; then
  echo "install-deps: generating locales ${gen[*]}"
  for l in "${gen[@]}"; do
    $SUDO localedef -i "${l%.UTF-8}" -f UTF-8 "$l"
  done
fi

# Room for the compilation cache of both presets (the default 5 GB holds about one).
if command -v ccache >/dev/null 2>&1; then
  ccache --max-size=20G >/dev/null
fi
