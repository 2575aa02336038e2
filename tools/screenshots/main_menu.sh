#!/usr/bin/env bash
# docs/screenshots/main-menu.png: the real tvx plays a generated clip (with a subtitle file beside
# it) on a private Xvfb, a right click on the video opens the main menu, the pointer rests on
# "Subtitle", and the window's area of the screen is saved. Everything lives in a scratch folder
# (its own XDG folders, SDL's dummy audio); the player and Xvfb are ended by their pids.
# Usage: tools/screenshots/main_menu.sh [BUILD_DIR]   (default build/ci; needs xvfb, xdotool, imagemagick)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/ci}
work=$(mktemp -d)
trap 'kill ${tvx:-} ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run HOME=$work/home TMPDIR=$work/tmp/
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$HOME" "$TMPDIR" "$work/media"
chmod 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy
demo=$work/media/tavix-demo.mp4
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=30" \
  -f lavfi -i "sine=frequency=440:beep_factor=4:sample_rate=48000:duration=30" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$demo"
printf '1\r\n00:00:01,000 --> 00:00:29,000\r\nWelcome to Tavix Media Player\r\n\r\n' > "$work/media/tavix-demo.srt"

mkfifo "$work/fd"
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$work/fd" 2>/dev/null &
xvfb=$!
read -r num < "$work/fd"
export DISPLAY=:$num
"$build/bin/tvx" "$demo" > "$work/tvx.log" 2>&1 &
tvx=$!
for _ in $(seq 1 60); do grep -q "First picture presented" "$work/tvx.log" && break; sleep 1; done
sleep 3
wid=$(xdotool search --name "Tavix Media Player" | head -1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
# Right click on the video; the menu opens at the pointer. Then rest on "Subtitle" (the sixth item).
xdotool mousemove $((X + WIDTH / 4)) $((Y + HEIGHT / 4)) click 3
sleep 1.5
xdotool mousemove_relative -- 40 122
sleep 1.5
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage \
  "$root/docs/screenshots/main-menu.png"
echo "main_menu: $root/docs/screenshots/main-menu.png"
