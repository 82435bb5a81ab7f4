#!/usr/bin/env bash
# Makes the clips the engine tests play. Every video frame shows its number as
# text and as a 12-bit code along the bottom edge: cell i (40×40 pixels, x from
# 40·i, y from height−40, at 1280×720; scaled with the picture's width) is
# white when bit i of the frame number is set.
set -euo pipefail
out="$1"
ffmpeg="${FFMPEG:-ffmpeg}"
source "$(dirname "$0")/frame-code.sh"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

counter() { # name width height seconds fontsize [background]
  local name=$1 w=$2 h=$3 seconds=$4 size=$5 background=${6:-0x203040}
  "$ffmpeg" -v error -y \
    -f lavfi -i "color=c=${background}:s=${w}x${h}:r=25:d=${seconds}" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=${seconds}" \
    -vf "drawtext=fontfile=${font}:text='%{frame_num}':start_number=0:fontsize=${size}:fontcolor=white:x=20:y=20$(code_cells "$h")" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 \
    -c:a aac -b:a 96k -shortest "$tmp/$name"
  mv "$tmp/$name" "$out/$name"
}

counter counter-720p25.mp4 1280 720 10 120
# The same counter on a warm background: a file to open in place of the first.
counter counter-720p25-warm.mp4 1280 720 10 120 0x602818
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

# The subtitles' lift: a plain 720×540 picture without the frame code, which
# would sit where the line goes, and one subtitle line throughout.
cat > "$tmp/one-line.srt" <<'SRT'
1
00:00:00,000 --> 00:00:10,000
One subtitle line
SRT
"$ffmpeg" -v error -y \
  -f lavfi -i "color=c=0x203040:s=720x540:r=25:d=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" -i "$tmp/one-line.srt" \
  -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -c:a aac -b:a 96k -c:s srt \
  -metadata:s:s:0 language=eng -disposition:s:0 default -shortest "$tmp/subtitle-line.mkv"
mv "$tmp/subtitle-line.mkv" "$out/subtitle-line-720x540.mkv"

# Track choice: the small picture with two audio tracks of different tones
# (440 Hz, then 880 Hz), one embedded subtitle track, and a subtitle file to
# attach from outside.
"$ffmpeg" -v error -y -i "$out/counter-320x240.mp4" \
  -f lavfi -i "sine=frequency=880:sample_rate=48000:duration=2" -i "$tmp/subtitles.srt" \
  -map 0:v -map 0:a -map 1:a -map 2 -c:v copy -c:a aac -b:a 64k -c:s srt \
  -metadata:s:a:0 title=Low -metadata:s:a:0 language=eng -metadata:s:a:1 title=High -metadata:s:a:1 language=deu \
  -metadata:s:s:0 language=eng "$tmp/tracks.mkv"
mv "$tmp/tracks.mkv" "$out/tracks.mkv"
cp "$tmp/subtitles.srt" "$out/tracks-extra.srt"

# One 6 s clip at 640×360 in every common container, with B-frames where the
# codec has them and a keyframe every 2 s. The transport streams keep the
# muxer's default start offset; "without-cues" is Matroska written as a
# stream, which leaves out the index.
containers() {
  local seconds=6 gop=(-g 50 -keyint_min 50 -sc_threshold 0)
  picture() {
    "$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=640x360:r=25:d=${seconds}" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=${seconds}" \
      -vf "drawtext=fontfile=${font}:text='%{frame_num}':start_number=0:fontsize=60:fontcolor=white:x=20:y=20$(code_cells 360 20)" \
      -shortest "$@"
  }
  remux() { "$ffmpeg" -v error -y -i "$1" -map 0 -c copy "${@:2}"; }
  picture -c:v libx264 -preset ultrafast -pix_fmt yuv420p "${gop[@]}" -bf 2 -c:a aac -b:a 64k "$tmp/h264.mp4"
  picture -c:v mpeg2video "${gop[@]}" -bf 2 -q:v 5 -c:a mp2 -b:a 128k "$tmp/mpeg2.mkv"
  picture -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 400k "${gop[@]}" -c:a libopus -b:a 64k "$tmp/clip.webm"
  picture -c:v mpeg4 -vtag XVID "${gop[@]}" -bf 2 -q:v 5 -c:a libmp3lame -b:a 96k "$tmp/clip.avi"
  picture -c:v libtheora "${gop[@]}" -q:v 6 -c:a libvorbis -q:a 2 "$tmp/clip.ogv"
  remux "$tmp/h264.mp4" "$tmp/clip.mkv"
  remux "$tmp/h264.mp4" -f matroska - > "$tmp/clip-without-cues.mkv"
  remux "$tmp/h264.mp4" -f mpegts "$tmp/clip-h264.ts"
  remux "$tmp/mpeg2.mkv" -f mpegts "$tmp/clip-mpeg2.ts"
  remux "$tmp/h264.mp4" -f mpegts -mpegts_m2ts_mode 1 "$tmp/clip.m2ts"
  remux "$tmp/mpeg2.mkv" -f vob "$tmp/clip.mpg"
  remux "$tmp/h264.mp4" -f flv "$tmp/clip.flv"
  mv "$tmp/h264.mp4" "$tmp/clip.mp4"
  mkdir -p "$out/containers"
  mv "$tmp"/clip* "$out/containers/"
}
containers

printf 'not a media file\n' > "$out/junk.mp4"
