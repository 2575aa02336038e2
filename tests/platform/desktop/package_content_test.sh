#!/usr/bin/env bash
# Makes the Debian package from this build tree's install rules (cpack, as scripts/package does
# for the release build) and checks what a user would get: the files and the link, dependencies
# that cover every shared library the programs load, and a program that runs from the unpacked
# tree. Nothing is installed on the machine: the package is only unpacked into a temporary folder.
# Usage: package_content_test.sh BUILD_DIR PROJECT_VERSION
set -uo pipefail
build=${1:?build dir}
version=${2:?project version}
work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

for tool in cpack dpkg-deb dpkg-shlibdeps file ldd readelf; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/bootstrap installs it)" >&2; exit 1; }
done

failed=0
passed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $what" >&2; failed=$((failed + 1)); fi
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAILED: cpack" >&2
  exit 1
fi
debs=("$work"/out/tvx_"$version"_*.deb)
if [ ! -f "${debs[0]}" ]; then
  ls -R "$work/out" >&2
  echo "FAILED: no tvx_${version}_*.deb made" >&2
  exit 1
fi
deb=${debs[0]}

check "package name" test "$(dpkg-deb -f "$deb" Package)" = tvx
check "package version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
depends=$(dpkg-deb -f "$deb" Depends)
depends_on() {  # the Depends field names this package (alone or as an alternative)
  tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g' | grep -qx "$1"
}

# The files, under /usr, exactly.
expected=$( {
  for p in Patchwell XCrashReport tvx TVX.ini; do echo "usr/lib/tvx/$p"; done
  echo usr/bin/tvx
  echo usr/share/applications/tvx.desktop
  echo usr/share/metainfo/org.tavix.tvx.metainfo.xml
  echo usr/share/mime/packages/tvx.xml
  echo usr/share/icons/hicolor/scalable/apps/tvx.svg
  for s in 16 22 24 32 48 64 128 256; do echo "usr/share/icons/hicolor/${s}x${s}/apps/tvx.png"; done
  # The shipped skins, file by file as the source tree holds them.
  (cd "$(dirname "$0")/../../../resources/skins" && find . -type f | sed 's|^\./|usr/share/tvx/skins/|')
} | sort)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort)
check "the package holds exactly the installed files" test "$expected" = "$actual"
[ "$expected" = "$actual" ] || diff <(echo "$expected") <(echo "$actual") >&2

root=$work/root
dpkg-deb -x "$deb" "$root"
check "usr/bin/tvx is a relative link to the program" test "$(readlink "$root/usr/bin/tvx")" = ../lib/tvx/tvx
for p in tvx Patchwell XCrashReport; do
  check "usr/lib/tvx/$p is executable" test -x "$root/usr/lib/tvx/$p"
done
check "the desktop entry in the package is valid" desktop-file-validate "$root/usr/share/applications/tvx.desktop"

# Every shared library the programs link (their own NEEDED entries; what those pull in is their
# packages' business) comes from a package the Depends field names: the computed dependencies
# (dpkg-shlibdeps) must not miss one, or apt installs a player that cannot start.
needed_paths() {  # the resolved path of each library the program names itself
  local program=$1 map
  map=$(ldd "$program")
  readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | while read -r name; do
    awk -v n="$name" '$1 == n && $2 == "=>" { print $3 }' <<<"$map"
  done | xargs -r readlink -f | sort -u
}
for p in tvx Patchwell XCrashReport; do
  check "$p names its libraries" test -n "$(needed_paths "$root/usr/lib/tvx/$p")"
  while read -r lib; do
    owner=$(dpkg -S "$lib" 2>/dev/null | head -1 | cut -d: -f1)
    if [ -z "$owner" ]; then
      # A merged /usr registers libraries under /lib.
      owner=$(dpkg -S "${lib#/usr}" 2>/dev/null | head -1 | cut -d: -f1)
    fi
    check "$p loads $lib from a known package" test -n "$owner"
    [ -n "$owner" ] && check "Depends names $owner (for $p's $(basename "$lib"))" depends_on "$owner"
  done < <(needed_paths "$root/usr/lib/tvx/$p")
done
# Loaded at run time, not linked: the windowing plug-ins and a font for subtitles.
check "Depends names qt6-qpa-plugins" depends_on qt6-qpa-plugins
check "Depends names a sans-serif font" depends_on fonts-dejavu-core
# Native on Wayland desktops: Qt's Wayland platform is recommended, not required (X11 works).
check "Recommends names qt6-wayland and Qt's translations" \
  test "$(dpkg-deb -f "$deb" Recommends)" = "qt6-wayland, qt6-translations-l10n"

# The unpacked program runs through its link and finds its version file beside it.
home=$work/home
mkdir -p "$home"
out=$(env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
      "$root/usr/bin/tvx" --version 2>&1)
rc=$?
check "tvx --version through the link exits 0" test "$rc" -eq 0
check "tvx --version prints the product and version ($out)" test "$out" = "Tavix Media Player $version"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
