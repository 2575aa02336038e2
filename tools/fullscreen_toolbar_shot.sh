#!/usr/bin/env bash
# Screenshot of the full-screen toolbar over a playing video: runs the real tvx on a virtual X
# display (Xvfb), enters full screen with the Enter key, moves the pointer so the toolbar shows and
# saves the screen as a PNG.
#
#   tools/fullscreen_toolbar_shot.sh TVX MEDIA OUT.png
#
# TVX is the built program (build/<preset>/bin/tvx), MEDIA a video file; TVX_SHOT_SCREEN sets the
# screen size (default 1280x720). The run uses a profile of its own under a temporary folder, so the
# user's settings and playlist are never touched; what it starts is ended by process id.
set -euo pipefail
tvx=$1 media=$2 out=$3
size=${TVX_SHOT_SCREEN:-1280x720}
work=$(mktemp -d /tmp/tvx-shot.XXXXXX)
mkdir -m 700 "$work/run"
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run HOME=$work
export SDL_AUDIODRIVER=dummy TMPDIR=$work/
fifo=$work/displayfd
mkfifo -m 600 "$fifo"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
read -r display_number <"$fifo"
export DISPLAY=:$display_number
tvx_pid=
cleanup() {
  [ -n "$tvx_pid" ] && kill "$tvx_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$tvx" "$media" >"$work/tvx.log" 2>&1 &
tvx_pid=$!
# Until the first picture is on the screen (generous: a loaded machine starts slowly).
for _ in $(seq 1 120); do
  grep -q "First picture presented" "$work/tvx.log" 2>/dev/null && break
  sleep 0.5
done
sleep 2
# The keyboard goes to the window under the pointer (no window manager): point at the player,
# press Enter for full screen, then move so the main window shows its toolbar.
read -r w h < <(echo "${size/x/ }")
xdotool mousemove $((w / 2)) $((h / 3))
sleep 0.5
xdotool key Return
sleep 2
xdotool mousemove $((w / 2 + 20)) $((h / 3 + 10))
sleep 0.3
xdotool mousemove $((w / 2 + 40)) $((h / 3 + 20))
sleep 1.5
import -window root "$out"
grep -E "Toggle to fullscreen|Media loaded" "$work/tvx.log" || true
