#!/usr/bin/env bash
# Generates the seed corpora of the fuzz targets (never committed): small files of every kind the
# targets read. Usage: make_seeds.sh OUTDIR  (makes OUTDIR/mpl, OUTDIR/subtitle, OUTDIR/media).
# Needs the ffmpeg CLI, python3 and iconv. Seconds to run; the media seeds are a few KiB each.
set -euo pipefail
out=${1:?usage: make_seeds.sh OUTDIR}
mkdir -p "$out/mpl" "$out/subtitle" "$out/media"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- .mpl playlists: as the player writes them (UTF-16LE, FF FE, CR LF), 8-bit, UTF-8 with a
# mark, Windows-1252, LF only, empty rows, no final line break.
printf '/music/a.mp3\n/video/b.mkv\n\n/x y/c.flac' > "$work/lf.txt"
python3 - "$out/mpl" <<'PY'
import sys
d = sys.argv[1]
rows = ["/home/user/Music/Café déjà vu.mp3", "/srv/媒体/电影.mp4", "/tmp/emoji 🎵.flac", "", "relative.ogg"]
open(f"{d}/player.mpl", "wb").write(b"\xff\xfe" + "".join(r + "\r\n" for r in rows).encode("utf-16-le"))
open(f"{d}/utf8.mpl", "wb").write("".join(r + "\n" for r in rows).encode("utf-8"))
open(f"{d}/utf8_mark.mpl", "wb").write(b"\xef\xbb\xbf" + "/a.mp3\r\n/b.mp3".encode("utf-8"))
open(f"{d}/cp1252.mpl", "wb").write("C:\\Music\\Café.mp3\r\n/home/x/naïve.mp3\r\n".encode("cp1252"))
open(f"{d}/odd_utf16.mpl", "wb").write(b"\xff\xfe/\x00x\x00\r\x00\n\x00\x00\xd8Z")
PY
cp "$work/lf.txt" "$out/mpl/lf.mpl"

# ---- subtitles: the first byte of each seed is the target's selector (bit 0: .srt, bits 1-2:
# 0 as it is, 1 behind a UTF-16LE mark, 2 behind a UTF-8 mark; bits 3-4: 1 .vtt, 2 .sub, 3 .ssa);
# the rest is the file.
cat > "$work/a.srt" <<'SRT'
1
00:00:00,500 --> 00:00:02,000
First line
<i>second</i> <font color="#ff0000">red</font>

2
00:00:01,000 --> 00:01:02,500 X1:10 X2:20 Y1:5 Y2:8
Ünïcödé – “quotes”

3
01:00:00.000 --> 01:00:05.000
{\an8}top
SRT
cat > "$work/a.ass" <<'ASS'
[Script Info]
ScriptType: v4.00+
PlayResX: 64
PlayResY: 48

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,DejaVu Sans,12,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,2,2,2,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.50,0:00:02.50,Default,,0,0,0,,{\fs40\b1}Big {\fs2}small
Dialogue: 1,0:00:01.00,0:01:05.00,Default,,0,0,0,,Ünïcödé\Nsecond line
ASS
seed() {  # seed NAME SELECTOR FILE [ENCODING]
  local name=$1 selector=$2 file=$3 enc=${4:-}
  { printf "\\x$(printf %02x "$selector")"
    if [ -n "$enc" ]; then iconv -f UTF-8 -t "$enc" "$file"; else cat "$file"; fi; } > "$out/subtitle/$name"
}
seed srt_utf8 1 "$work/a.srt"
seed srt_utf8_mark 5 "$work/a.srt"
seed srt_utf16 3 "$work/a.srt" UTF-16LE
seed srt_cp1252 1 "$work/a.srt" WINDOWS-1252//TRANSLIT
seed ass_utf8 0 "$work/a.ass"
seed ass_utf8_mark 4 "$work/a.ass"
seed ass_utf16 2 "$work/a.ass" UTF-16LE
seed ass_cp1252 0 "$work/a.ass" WINDOWS-1252//TRANSLIT
printf '1\n00:00:01,000 --> 00:00:03,000\nПривет, как дела?\n\n' > "$work/ru.srt"
printf '1\n00:00:01,000 --> 00:00:03,000\nこんにちは、世界。\n\n' > "$work/ja.srt"
seed srt_cp1251 1 "$work/ru.srt" WINDOWS-1251
seed srt_sjis 1 "$work/ja.srt" SHIFT_JIS
printf 'WEBVTT\n\n00:00:00.500 --> 00:00:02.000 line:0\n<v Bob>Hello <b>there</b>\n\n00:01.000 --> 00:03.000\nsecond\n' > "$work/a.vtt"
printf '{1}{1}25.000\n{10}{50}{y:i}Hello|second line\n{60}{90}third\n' > "$work/micro.sub"
printf '[INFORMATION]\n[TITLE]x\n[END INFORMATION]\n[SUBTITLE]\n00:00:00.50,00:00:02.00\nHello[br]second\n\n' > "$work/viewer.sub"
seed vtt_utf8 8 "$work/a.vtt"
seed microdvd 16 "$work/micro.sub"
seed subviewer 16 "$work/viewer.sub"
seed ssa_utf8 24 "$work/a.ass"

# ---- media: one tiny file per container the player meets, picture and sound kept minimal so a
# seed stays a few KiB (the target's -max_len is 131072).
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
BITEXACT=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1)
V="testsrc2=size=48x32:rate=10:duration=0.5"
A="sine=frequency=440:sample_rate=8000:duration=0.5"
V25="testsrc2=size=48x32:rate=25:duration=0.2"  # MPEG-1/2 take standard rates only
cd "$out/media"
ff -f lavfi -i "$V" -f lavfi -i "$A" -c:v libx264 -preset ultrafast -bf 2 -g 3 -c:a aac -b:a 16k "${BITEXACT[@]}" h264_aac.mp4
ff -f lavfi -i "$V" -f lavfi -i "$A" -f lavfi -i "$A" -i "$work/a.srt" -map 0 -map 1 -map 2 -map 3 \
   -c:v libx264 -preset ultrafast -c:a:0 libvorbis -c:a:1 flac -c:s ass "${BITEXACT[@]}" h264_two_audio_ass.mkv
ff -f lavfi -i "$V" -f lavfi -i "$A" -c:v mpeg4 -q:v 20 -c:a libmp3lame -b:a 8k "${BITEXACT[@]}" mpeg4_mp3.avi
ff -f lavfi -i "$V25" -f lavfi -i "$A" -c:v mpeg2video -q:v 20 -c:a mp2 -b:a 32k "${BITEXACT[@]}" mpeg2_mp2.ts
ff -f lavfi -i "$V25" -f lavfi -i "$A" -c:v mpeg1video -q:v 20 -c:a mp2 -b:a 32k "${BITEXACT[@]}" -f vob mpeg1.mpg
ff -f lavfi -i "$V" -f lavfi -i "$A" -c:v libvpx -b:v 20k -c:a libvorbis "${BITEXACT[@]}" vp8_vorbis.webm
ff -f lavfi -i "$V" -f lavfi -i "$A" -c:v flv -q:v 20 -ar 11025 -c:a adpcm_swf "${BITEXACT[@]}" flv1.flv
ff -f lavfi -i "$V" -f lavfi -i "$A" -c:v msmpeg4v2 -q:v 20 -c:a wmav2 -b:a 32k "${BITEXACT[@]}" wmv.asf
ff -f lavfi -i "$V" -f lavfi -i "$A" -c:v mjpeg -q:v 20 -c:a pcm_u8 "${BITEXACT[@]}" mjpeg_pcm.mov
ff -f lavfi -i "$V" -c:v rawvideo -pix_fmt rgb24 -s 16x8 "${BITEXACT[@]}" raw.nut
ff -f lavfi -i "$A" -c:a libmp3lame -b:a 8k "${BITEXACT[@]}" audio.mp3
ff -f lavfi -i "$A" -c:a pcm_s16le "${BITEXACT[@]}" audio.wav
ff -f lavfi -i "$A" -c:a flac "${BITEXACT[@]}" audio.flac
ff -f lavfi -i "$A" -c:a libopus -b:a 8k "${BITEXACT[@]}" audio.ogg
ff -f lavfi -i "$A" -c:a ac3 -b:a 32k "${BITEXACT[@]}" audio.ac3
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=0.3" -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" \
   -c:a flac "${BITEXACT[@]}" surround.mka
# Music with a cover picture (an attached picture: a video stream of one packet without time).
ff -f lavfi -i "color=c=blue:size=16x16:duration=0.1" -frames:v 1 "$work/cover.png"
ff -f lavfi -i "$A" -i "$work/cover.png" -map 0 -map 1 -c:a libmp3lame -b:a 8k -c:v png \
   -disposition:v attached_pic "${BITEXACT[@]}" cover.mp3
# No seed with a bitmap subtitle stream: FFmpeg 5.1 encodes DVD or DVB subtitles only from bitmaps,
# and its CLI has no bitmap subtitle source (a text-to-dvdsub conversion fails).
