#!/usr/bin/env bash
# The Debian package from this build tree (cpack, nothing rebuilt), unpacked into a fresh root:
# lintian finds no error, the metadata validates, and the installed programs run from there with
# the system's Qt, writing nothing beside themselves.
#   package-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package-test: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/pelmar_*.deb)
dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6' || fail "no Qt in Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Description | grep -q dialout || fail "the description does not name the dialout group"

root="$work/root"
dpkg -x "$deb" "$root"
for f in usr/bin/pelmar usr/bin/pelmar-cli usr/bin/pelmar-cli-devices usr/bin/pelmar-sim \
  usr/share/applications/pelmar.desktop usr/share/metainfo/pl.karvent.pelmar.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/pelmar.svg usr/share/icons/hicolor/48x48/apps/pelmar.png \
  usr/share/icons/hicolor/256x256/apps/pelmar.png usr/share/pelmar/help/html/Ustawienia.html \
  usr/share/man/man1/pelmar.1.gz usr/share/man/man1/pelmar-cli.1.gz \
  usr/share/man/man1/pelmar-cli-devices.1.gz usr/share/man/man1/pelmar-sim.1.gz \
  usr/share/doc/pelmar/copyright usr/share/doc/pelmar/changelog.gz; do
  [ -e "$root/$f" ] || fail "missing /$f"
done
# The device program's commands are in its man page, taken from the program at build time.
zcat "$root/usr/share/man/man1/pelmar-cli.1.gz" | grep -q 'import printer' || fail "pelmar-cli.1 without commands"

lintian --fail-on error --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
appstreamcli validate --no-net "$root/usr/share/metainfo/pl.karvent.pelmar.metainfo.xml" >"$work/as.log" 2>&1 ||
  { cat "$work/as.log" >&2; fail "appstreamcli validate failed"; }

# The installed programs, with a home of their own and nothing of the build's environment.
home="$work/home"
mkdir -p "$home"
touch "$work/stamp"
run() { env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"; }
out=$(run "$root/usr/bin/pelmar" --version) || fail "pelmar --version failed"
[[ "$out" == *"Pelmar "* ]] || fail "pelmar --version: $out"
out=$(run "$root/usr/bin/pelmar-cli" --version) || fail "pelmar-cli --version failed"
[[ "$out" == *"Pelmar "* ]] || fail "pelmar-cli --version: $out"
run "$root/usr/bin/pelmar-cli" demo >"$work/demo.out" 2>"$work/demo.err" ||
  { cat "$work/demo.err" >&2; fail "pelmar-cli demo failed"; }
grep -q 'PrintoutNo;Date;File' "$work/demo.out" || fail "pelmar-cli demo printed no list of files"
grep -q 'Suma PTU' "$work/demo.out" || { head -50 "$work/demo.out" >&2; fail "pelmar-cli demo printed no report"; }
# pelmar-cli hands the device commands to pelmar-cli-devices beside it.
run "$root/usr/bin/pelmar-cli" ports >/dev/null 2>"$work/ports.err" ||
  { cat "$work/ports.err" >&2; fail "pelmar-cli ports (pelmar-cli-devices) failed"; }
newer=$(find "$root" -newer "$work/stamp" ! -type d)
[ -z "$newer" ] || fail "written beside the programs: $newer"
echo "package-test: $(basename "$deb") passed"
