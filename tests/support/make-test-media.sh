#!/usr/bin/env bash
# Makes the clips the engine tests play. Every video frame shows its number as
# text and as a 12-bit code along the bottom edge: cell i (40×40 pixels, x from
# 40·i, y from height−40) is white when bit i of the frame number is set.
set -euo pipefail
out="$1"
ffmpeg="${FFMPEG:-ffmpeg}"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

code_cells() {
  local height=$1 cells="" i
  for i in $(seq 0 11); do
    cells+=",drawbox=x=$((i * 40)):y=$((height - 40)):w=40:h=40:color=white:t=fill:enable='eq(mod(floor(n/pow(2\,$i))\,2)\,1)'"
  done
  printf '%s' "$cells"
}

counter() { # name width height seconds fontsize
  local name=$1 w=$2 h=$3 seconds=$4 size=$5
  "$ffmpeg" -v error -y \
    -f lavfi -i "color=c=0x203040:s=${w}x${h}:r=25:d=${seconds}" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=${seconds}" \
    -vf "drawtext=fontfile=${font}:text='%{frame_num}':start_number=0:fontsize=${size}:fontcolor=white:x=20:y=20$(code_cells "$h")" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 \
    -c:a aac -b:a 96k -shortest "$tmp/$name"
  mv "$tmp/$name" "$out/$name"
}

counter counter-720p25.mp4 1280 720 10 120
counter counter-320x240.mp4 320 240 2 48

"$ffmpeg" -v error -y -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=3" -c:a aac -b:a 96k "$tmp/tone.m4a"
mv "$tmp/tone.m4a" "$out/tone.m4a"

cat > "$tmp/subtitles.srt" <<'SRT'
1
00:00:00,000 --> 00:00:01,000
First line

2
00:00:01,000 --> 00:00:02,000
Second line
SRT
"$ffmpeg" -v error -y -i "$out/counter-320x240.mp4" -i "$tmp/subtitles.srt" \
  -map 0 -map 1 -c copy -c:s srt -metadata:s:s:0 language=eng "$tmp/subtitled.mkv"
mv "$tmp/subtitled.mkv" "$out/subtitled.mkv"

printf 'not a media file\n' > "$out/junk.mp4"
