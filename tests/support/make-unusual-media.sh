#!/usr/bin/env bash
# Makes the unusual media a careless user brings (frames coded as in
# frame-code.sh, 640×360, cells of 20 pixels): a still image, a clip of
# one picture, 3 s of MP3 sound, a silent Opus file of 100,000 s that is a few
# kilobytes (10 s of sound, then a gap in its timestamps to its last second),
# a Matroska clip with a gap of 100,000 s in its timestamps (frames 0-99 from
# 0 s, frames 100-149 from 100,000 s) and a playlist named as an MP4 file.
set -euo pipefail
out="$1"
ffmpeg="${FFMPEG:-ffmpeg}"
source "$(dirname "$0")/frame-code.sh"
mkdir -p "$out/unusual"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=640x360:r=25:d=0.04" -vf "$picture" -frames:v 1 "$tmp/still.png"
"$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=640x360:r=25:d=0.04" -vf "$picture" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -frames:v 1 "$tmp/one-frame.mp4"
"$ffmpeg" -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
  -c:a libmp3lame -b:a 64k "$tmp/three-seconds.mp3"

# FFmpeg's concatenation script places each part at the end of the duration
# it gives the one before; copied, the timestamps keep the gap.
"$ffmpeg" -v error -y -f lavfi -i "anullsrc=r=48000:cl=mono" -t 10 -c:a libopus -b:a 6k "$tmp/sound-a.opus"
"$ffmpeg" -v error -y -f lavfi -i "anullsrc=r=48000:cl=mono" -t 1 -c:a libopus -b:a 6k "$tmp/sound-b.opus"
printf 'ffconcat version 1.0\nfile sound-a.opus\nduration 99999\nfile sound-b.opus\n' > "$tmp/sound.ffconcat"
"$ffmpeg" -v error -y -f concat -safe 0 -i "$tmp/sound.ffconcat" -c copy "$tmp/long-silence.opus"

"$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=640x360:r=25:d=6" -vf "$picture" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 -bf 0 "$tmp/whole.mkv"
"$ffmpeg" -v error -y -i "$tmp/whole.mkv" -t 4 -c copy "$tmp/picture-a.mkv"
"$ffmpeg" -v error -y -ss 4 -i "$tmp/whole.mkv" -c copy "$tmp/picture-b.mkv"
printf 'ffconcat version 1.0\nfile picture-a.mkv\nduration 100000\nfile picture-b.mkv\n' > "$tmp/picture.ffconcat"
"$ffmpeg" -v error -y -f concat -safe 0 -i "$tmp/picture.ffconcat" -c copy "$tmp/timestamp-gap.mkv"

printf '#EXTM3U\n%s\n' "$out/unusual/one-frame.mp4" > "$tmp/playlist.mp4"

# 1 s of 64×48 pictures whose pixels are 65,535 times as wide as high.
"$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=64x48:r=25:d=1" -vf "setsar=sar=65535/1:max=65535" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 "$tmp/wide-pixels.mkv"

for name in still.png one-frame.mp4 three-seconds.mp3 long-silence.opus timestamp-gap.mkv playlist.mp4 \
  wide-pixels.mkv; do
  mv "$tmp/$name" "$out/unusual/$name"
done
