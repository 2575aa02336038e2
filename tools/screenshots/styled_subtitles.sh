#!/usr/bin/env bash
# docs/screenshots/styled-subtitles.png and subtitle-encoding-menu.png: the real tvx plays a
# generated clip with an ASS file beside it whose lines overlap in time (one fading at the bottom,
# one stacked above it, a red line styled for the top, one placed with \pos) on a private Xvfb;
# then a right click opens the main menu and the pointer rests on Subtitle > Encoding. Everything
# lives in a scratch folder (its own XDG folders, SDL's dummy audio); the player and Xvfb are
# ended by their pids.
# Usage: tools/screenshots/styled_subtitles.sh [BUILD_DIR]   (default build/ci; needs xvfb, xdotool, imagemagick)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/ci}
work=$(mktemp -d)
trap 'kill ${tvx:-} ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run \
  HOME=$work/home TMPDIR=$work/tmp/
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR" "$HOME" "$TMPDIR" "$work/media"
chmod 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy
demo=$work/media/styled.mp4
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=30" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p "$demo"
cat > "$work/media/styled.ass" <<'ASS'
[Script Info]
ScriptType: v4.00+
PlayResX: 1280
PlayResY: 720

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,DejaVu Sans,48,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,3,0,2,20,20,40,1
Style: Sign,DejaVu Serif,56,&H000000FF,&H000000FF,&H00FFFFFF,&H00000000,1,0,0,0,100,100,0,0,1,3,0,8,20,20,40,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.50,0:00:29.00,Default,,0,0,0,,{\fad(0,20000)}A line fading out at the bottom
Dialogue: 0,0:00:01.00,0:00:29.00,Default,,0,0,0,,while a second one stacks above it
Dialogue: 0,0:00:01.00,0:00:29.00,Sign,,0,0,0,,Styled for the top, in red
Dialogue: 0,0:00:01.00,0:00:29.00,Default,,0,0,0,,{\pos(400,330)\c&H00FFFF&}placed where the script puts it
ASS

mkfifo "$work/fd"
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$work/fd" 2>/dev/null &
xvfb=$!
read -r num < "$work/fd"
export DISPLAY=:$num
"$build/bin/tvx" "$demo" > "$work/tvx.log" 2>&1 &
tvx=$!
for _ in $(seq 1 60); do grep -q "First picture presented" "$work/tvx.log" && break; sleep 1; done
sleep 4
wid=$(xdotool search --name "Tavix Media Player" | head -1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$root/docs/screenshots/styled-subtitles.png"
# The main menu, then Subtitle (the sixth item), then Encoding in its popup.
xdotool mousemove $((X + WIDTH / 4)) $((Y + HEIGHT / 4)) click 3
sleep 1.5
xdotool mousemove_relative -- 40 122
sleep 1.5
xdotool mousemove_relative -- ${SUBMENU_DX:-200} ${SUBMENU_DY:-48}
sleep 1.5
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$root/docs/screenshots/subtitle-encoding-menu.png"
echo "styled_subtitles: $root/docs/screenshots/styled-subtitles.png subtitle-encoding-menu.png"
