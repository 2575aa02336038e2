#!/usr/bin/env bash
# docs/screenshots of the main window's small things, each from the real tvx on a private Xvfb:
#   loop-button-{Default,Ember}-{1x,2x}.png  the playlist buttons with the loop-mode button in each
#                                            mode, left to right: Single File Once, Single File Loop,
#                                            Playlist Once, Playlist Loop, Playlist Shuffle
#   volume-tooltip.png                       the volume bar's tooltip with the percentage
#   title-tooltip.png                        a cut-off title's whole text in a tooltip
#   failed-row-message.png                   a file of noise played: the message over the video
#   failed-row-tooltip.png                   the failed row's tooltip saying why
#   fit-to-source-1080p.png                  "Window Size Fit To Source" with a 1080p video on a
#                                            1600x1000 screen: the whole window stays on the screen
# The skin (Ember) is chosen through the window state file, as the player keeps it. Everything
# lives in a scratch folder (its own XDG folders, SDL's dummy audio); each player and Xvfb is
# ended by its pid.
# Usage: tools/screenshots/window_items.sh [BUILD_DIR]   (default build/ci; needs xvfb, xdotool, imagemagick)
# PARTS="loop tips failed fit" (the default) chooses which shots to take.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/ci}
out=$root/docs/screenshots
work=$(mktemp -d)
tvx= xvfb=
trap 'kill ${tvx:-} ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
mkdir -p "$work/media"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=20" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
  "$work/media/An evening concert recorded in the old town hall with the full orchestra and choir.mp4"
ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=20" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
  "$work/media/hd1080.mkv"
head -c 65536 /dev/urandom > "$work/media/broken.mkv"

# fresh_profile: empty XDG folders for the next run.
fresh_profile() {
  rm -rf "$work/p"
  export XDG_DATA_HOME=$work/p/data XDG_CONFIG_HOME=$work/p/config XDG_STATE_HOME=$work/p/state \
    XDG_RUNTIME_DIR=$work/p/run HOME=$work/p/home TMPDIR=$work/p/tmp/
  mkdir -p "$XDG_DATA_HOME/TVX" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME/TVX" "$XDG_RUNTIME_DIR" "$HOME" "$TMPDIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}
# settings LINE...: the settings file (UTF-16LE with its mark, CR LF), section [settings].
settings() {
  { printf '\xff\xfe'; { printf '[settings]\r\n'; for l in "$@"; do printf '%s\r\n' "$l"; done; } |
    iconv -f UTF-8 -t UTF-16LE; } > "$XDG_DATA_HOME/TVX/tvx_data.ini"
}
# start_x WxH: a private Xvfb.
start_x() {
  rm -f "$work/fd"
  mkfifo "$work/fd"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$work/fd" 2>/dev/null &
  xvfb=$!
  local num
  read -r num < "$work/fd"
  export DISPLAY=:$num
}
# start_tvx ARGS...: the player; waits for its window, sets X Y WIDTH HEIGHT.
start_tvx() {
  "$build/bin/tvx" "$@" > "$work/tvx.log" 2>&1 &
  tvx=$!
  for _ in $(seq 1 60); do
    wid=$(xdotool search --name "Tavix Media Player" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.5
  done
  sleep 2
  # Nobody manages the windows on Xvfb: give the player the input focus, so it counts as the
  # active window and shows its tooltips.
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  eval "$(xdotool getwindowgeometry --shell "$wid")"
}
# hover X Y: rests the pointer there (a small move first, so the widget sees the pointer arrive).
hover() {
  xdotool mousemove "$(($1 - 3))" "$(($2 - 3))"
  sleep 0.3
  xdotool mousemove "$1" "$2"
  sleep 1.8
}
stop_all() {
  kill "$tvx" 2>/dev/null || true; wait "$tvx" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true
  tvx= xvfb=
}
shot() { import -window root "$work/screen.png"; }
crop() { convert "$work/screen.png" -crop "$1" +repage "$2"; }

parts=${PARTS:-loop tips failed fit}
want() { case " $parts " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

# --- the loop-mode button in every mode, both skins, 1x and 2x
want loop && for skin in Default Ember; do
  for scale in 1 2; do
    fresh_profile
    if [ "$skin" = Ember ]; then
      printf 'TVX window state 1\nx=100\ny=80\nwidth=800\nheight=450\nplaylist_width=158\nplaylist_shown=1\nmuted=0\nskin=%s\n' \
        "$root/resources/skins/Ember/Ember.ini" > "$XDG_STATE_HOME/TVX/window"
    else
      printf 'TVX window state 1\nx=100\ny=80\nwidth=800\nheight=450\nplaylist_width=158\nplaylist_shown=1\nmuted=0\nskin=\n' \
        > "$XDG_STATE_HOME/TVX/window"
    fi
    start_x "$((1280 * scale))x$((800 * scale))"
    QT_SCALE_FACTOR=$scale start_tvx
    s=$scale
    # The playlist buttons: the last 110 logical pixels of the row under the title bar.
    area="$((110 * s))x$((26 * s))+$((X + WIDTH - 110 * s))+$((Y + 21 * s))"
    # Mode button: built in at (-53, 25) 24x18, Ember at (-46, 25) 20x20.
    if [ "$skin" = Ember ]; then bx=$((X + WIDTH - 36 * s)); else bx=$((X + WIDTH - 41 * s)); fi
    by=$((Y + 34 * s))
    looks=()
    for k in 1 2 3 4 5; do
      xdotool mousemove "$bx" "$by" click 1
      sleep 0.8
      for _ in $(seq 1 "$k"); do xdotool key Down; done
      xdotool key Return
      sleep 0.5
      xdotool mousemove $((X + 20)) $((Y + HEIGHT / 2))
      sleep 0.5
      shot
      crop "$area" "$work/mode$k.png"
      looks+=("$work/mode$k.png")
    done
    convert "${looks[@]}" -bordercolor '#808080' -border "$s" +append "$out/loop-button-$skin-${scale}x.png"
    echo "window_items: $out/loop-button-$skin-${scale}x.png"
    stop_all
  done
done

# --- tooltips: the volume percentage and a cut-off title
if want tips; then
fresh_profile
start_x 1280x800
start_tvx "$work/media/An evening concert recorded in the old town hall with the full orchestra and choir.mp4"
sleep 2
# The volume bar: built in at (205, -21), 50 wide, 12 high.
hover $((X + 222)) $((Y + HEIGHT - 15))
shot
crop "360x110+$((X + 100))+$((Y + HEIGHT - 60))" "$out/volume-tooltip.png"
echo "window_items: $out/volume-tooltip.png"
# The title string: at (75, 3) in the title bar.
hover $((X + 200)) $((Y + 12))
shot
crop "$((WIDTH + 200))x90+$X+$Y" "$out/title-tooltip.png"
echo "window_items: $out/title-tooltip.png"
stop_all
fi

# --- a file that fails: the message over the video and the row's tooltip
if want failed; then
fresh_profile
start_x 1280x800
start_tvx "$work/media/broken.mkv"
sleep 1
# Played again by a double click on its row (built in from (-158, 45)): the message shows.
row_x=$((X + WIDTH - 110)) row_y=$((Y + 52))
xdotool mousemove "$row_x" "$row_y" click --repeat 2 --delay 80 1
sleep 0.4
shot
crop "${WIDTH}x${HEIGHT}+$X+$Y" "$out/failed-row-message.png"
echo "window_items: $out/failed-row-message.png"
sleep 1.5
hover "$((row_x + 10))" "$((row_y + 1))"
shot
crop "$((WIDTH + 200))x$((HEIGHT / 2))+$X+$Y" "$out/failed-row-tooltip.png"
echo "window_items: $out/failed-row-tooltip.png"
stop_all
fi

# --- fit to source: a 1080p video on a 1600x1000 screen
if want fit; then
fresh_profile
settings "window_resizing_mode=fit_to_source"
start_x 1600x1000
start_tvx "$work/media/hd1080.mkv"
for _ in $(seq 1 30); do grep -q "First picture presented" "$work/tvx.log" && break; sleep 1; done
sleep 2
shot
convert "$work/screen.png" -resize 50% "$out/fit-to-source-1080p.png"
echo "window_items: $out/fit-to-source-1080p.png"
eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "window_items: window ${WIDTH}x${HEIGHT} at $X,$Y on 1600x1000"
stop_all
fi
