#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and checks what lands there: the program folder,
# the bin/tvx link, the desktop entry, the icons, the AppStream metadata and the playlist type,
# with the desktop file and AppStream validators. Nothing else may be installed.
# Usage: install_layout_test.sh BUILD_DIR HAS_TVX(0|1) PROJECT_VERSION
set -uo pipefail
build=${1:?build dir}
has_tvx=${2:?0 or 1}
version=${3:?project version}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tvx-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

failed=0
passed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $what" >&2; failed=$((failed + 1)); fi
}
announces() {  # the MimeType list holds exactly this type
  sed -n 's/^MimeType=/;/p' "$desktop" | grep -qF ";$1;"
}
png_size() {  # width x height from the IHDR chunk
  local b; read -r -a b <<<"$(od -An -tu1 -j16 -N8 "$1")"
  echo "$(( (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3] ))x$(( (b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7] ))"
}

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log" >&2; rm -f "$prefix.log"
  echo "FAILED: cmake --install" >&2; exit 1
fi
rm -f "$prefix.log"

# The program folder.
programs=(Patchwell XCrashReport)
[ "$has_tvx" = 1 ] && programs+=(tvx)
for p in "${programs[@]}"; do
  check "lib/tvx/$p is an executable file" test -f "$prefix/lib/tvx/$p" -a -x "$prefix/lib/tvx/$p"
done
check "TVX.ini beside the programs" test -f "$prefix/lib/tvx/TVX.ini"
IFS=. read -r major minor build_no <<<"$version"
check "TVX.ini holds the version" grep -q "^Major=$major" "$prefix/lib/tvx/TVX.ini"
check "TVX.ini holds the build" grep -q "^Build=$build_no" "$prefix/lib/tvx/TVX.ini"

# The link.
if [ "$has_tvx" = 1 ]; then
  check "bin/tvx is a link" test -L "$prefix/bin/tvx"
  check "bin/tvx is relative (the prefix can move)" test "$(readlink "$prefix/bin/tvx")" = ../lib/tvx/tvx
  check "bin/tvx reaches the program" test "$(readlink -f "$prefix/bin/tvx")" = "$(readlink -f "$prefix/lib/tvx/tvx")"
else
  check "no dangling bin/tvx without the program" test ! -e "$prefix/bin/tvx" -a ! -L "$prefix/bin/tvx"
fi

# The desktop entry.
desktop=$prefix/share/applications/tvx.desktop
check "desktop file installed" test -f "$desktop"
check "desktop-file-validate accepts it" desktop-file-validate "$desktop"
check "desktop file opens files and URLs" grep -qx 'Exec=tvx %U' "$desktop"
check "desktop file categories" grep -qx 'Categories=AudioVideo;Video;Player;' "$desktop"
check "desktop file icon" grep -qx 'Icon=tvx' "$desktop"
for t in video/x-matroska video/mp4 video/x-msvideo audio/mpeg audio/flac audio/ogg application/x-tavix-playlist; do
  check "desktop file announces $t" announces "$t"
done

# The desktop entry and the metadata speak German and Spanish too (the same languages as the
# program), each text translated (not a copy of the English one) and each paragraph and list item.
translated_key() {  # translated_key KEY LANG: KEY[LANG]= is there, not empty and not the English text
  local english localized
  english=$(sed -n "s/^$1=//p" "$desktop")
  localized=$(sed -n "s/^$1\[$2\]=//p" "$desktop")
  [ -n "$localized" ] && { [ "$1" = Name ] || [ "$localized" != "$english" ]; }
}
translated_elements() {  # translated_elements TAG LANG: as many TAG xml:lang=LANG as TAG in English
  local english localized
  english=$(grep -c "<$1>" "$metainfo")
  localized=$(grep -c "<$1 xml:lang=\"$2\">" "$metainfo")
  [ "$english" -gt 0 ] && [ "$localized" = "$english" ]
}
for lang in de es; do
  for key in Name GenericName Comment Keywords; do
    check "desktop file: $key[$lang]" translated_key "$key" "$lang"
  done
done

# Icons.
check "scalable icon" test -f "$prefix/share/icons/hicolor/scalable/apps/tvx.svg"
for s in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${s}x${s}/apps/tvx.png
  check "icon ${s}x${s} installed" test -f "$png"
  [ -f "$png" ] && check "icon ${s}x${s} has that size" test "$(png_size "$png")" = "${s}x${s}"
done

# AppStream metadata and the playlist type.
metainfo=$prefix/share/metainfo/org.tavix.tvx.metainfo.xml
check "metainfo installed" test -f "$metainfo"
check "appstreamcli validate accepts it" appstreamcli validate --no-net --no-color "$metainfo"
check "metainfo names the desktop file" grep -q '<launchable type="desktop-id">tvx.desktop</launchable>' "$metainfo"
check "metainfo carries the version" grep -q "<release version=\"$version\"" "$metainfo"
for lang in de es; do
  for tag in name summary p li; do
    check "metainfo: every <$tag> in $lang" translated_elements "$tag" "$lang"
  done
done
check "playlist type installed" grep -q 'type="application/x-tavix-playlist"' "$prefix/share/mime/packages/tvx.xml"

# Nothing else.
expected=$( {
  for p in "${programs[@]}"; do echo "lib/tvx/$p"; done
  echo lib/tvx/TVX.ini
  [ "$has_tvx" = 1 ] && echo bin/tvx
  echo share/applications/tvx.desktop
  echo share/metainfo/org.tavix.tvx.metainfo.xml
  echo share/mime/packages/tvx.xml
  echo share/icons/hicolor/scalable/apps/tvx.svg
  for s in 16 22 24 32 48 64 128 256; do echo "share/icons/hicolor/${s}x${s}/apps/tvx.png"; done
  # The shipped skins, file by file as the source tree holds them.
  (cd "$(dirname "$0")/../../../resources/skins" && find . -type f | sed 's|^\./|share/tvx/skins/|')
} | sort)
actual=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
check "exactly the expected files are installed" test "$expected" = "$actual"
[ "$expected" = "$actual" ] || diff <(echo "$expected") <(echo "$actual") >&2

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
