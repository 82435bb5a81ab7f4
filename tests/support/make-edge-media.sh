#!/usr/bin/env bash
# Makes the clips the tests of the media's edges play, each frame coded as in
# frame-code.sh (640×360, cells of 20 pixels): an MPEG transport stream
# whose first picture comes 1.4 s after its sound begins, a 10 s clip whose
# sound goes on for 2 s after its last picture, and one of two frames a
# second; clips at other frame rates, and two cut in half.
set -euo pipefail
out="$1"
ffmpeg="${FFMPEG:-ffmpeg}"
source "$(dirname "$0")/frame-code.sh"
mkdir -p "$out/edges"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

gop=(-g 50 -keyint_min 50 -sc_threshold 0 -bf 2)

# 4 s of pictures from 1.4 s, sound from 0 s to 5.4 s.
"$ffmpeg" -v error -y -itsoffset 1.4 -f lavfi -i "color=c=0x203040:s=640x360:r=25:d=4" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=5.4" \
  -map 0:v -map 1:a -vf "$picture" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "${gop[@]}" \
  -c:a mp2 -b:a 128k -f mpegts "$tmp/late-start.ts"
mv "$tmp/late-start.ts" "$out/edges/late-start.ts"

# 10 s of pictures, 12 s of sound.
"$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=640x360:r=25:d=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12" \
  -vf "$picture" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "${gop[@]}" \
  -c:a aac -b:a 64k "$tmp/sound-outlasts-picture.mp4"
mv "$tmp/sound-outlasts-picture.mp4" "$out/edges/sound-outlasts-picture.mp4"

# Two frames a second, for 2 s: a play at the engine's slowest speed waits
# 50 s for the next frame.
"$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=640x360:r=2:d=2" \
  -vf "$picture" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 4 "$tmp/two-frames-a-second.mp4"
mv "$tmp/two-frames-a-second.mp4" "$out/edges/two-frames-a-second.mp4"

# 4 s at frame rates whose pictures do not fall on whole milliseconds or
# hundredths: 23.976 (QuickTime), 15 (3GP) and 29.97 (MP4) a second.
for rate in "24000/1001 rate-23.976.mov" "15 rate-15.3gp" "30000/1001 rate-29.97.mp4"; do
  set -- $rate
  "$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=640x360:r=$1:d=4" \
    -vf "$picture" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 24 -bf 2 "$tmp/$2"
  mv "$tmp/$2" "$out/edges/$2"
done

# 10 s, cut in half by size, that still open: an MP4 with its index first
# (its index names every picture, the second half of which is gone) and a
# transport stream.
"$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=640x360:r=25:d=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
  -vf "$picture" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "${gop[@]}" \
  -c:a aac -b:a 64k -movflags +faststart "$tmp/whole.mp4"
head -c $(($(stat -c %s "$tmp/whole.mp4") / 2)) "$tmp/whole.mp4" > "$tmp/truncated.mp4"
mv "$tmp/truncated.mp4" "$out/edges/truncated.mp4"
"$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=640x360:r=25:d=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
  -vf "$picture" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "${gop[@]}" \
  -c:a mp2 -b:a 128k -f mpegts "$tmp/whole.ts"
head -c $(($(stat -c %s "$tmp/whole.ts") / 2 / 188 * 188)) "$tmp/whole.ts" > "$tmp/truncated.ts"
mv "$tmp/truncated.ts" "$out/edges/truncated.ts"

# 4 s with one subtitle line over all of it, a short word centred low in the
# picture (clear of the frame code), in a subtitle track that is not chosen
# by default.
cat > "$tmp/line.srt" <<'SRT'
1
00:00:00,000 --> 00:00:04,000
OVER
SRT
"$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=640x360:r=25:d=4" -i "$tmp/line.srt" \
  -map 0:v -map 1 -vf "$picture" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "${gop[@]}" \
  -c:s srt -metadata:s:s:0 language=eng -disposition:s:0 0 "$tmp/subtitle-line.mkv"
mv "$tmp/subtitle-line.mkv" "$out/edges/subtitle-line.mkv"

# 2 minutes of pictures, no sound: room for tracking at hundreds of times.
"$ffmpeg" -v error -y -f lavfi -i "color=c=0x203040:s=640x360:r=25:d=120" \
  -vf "$picture" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "${gop[@]}" "$tmp/two-minutes.mp4"
mv "$tmp/two-minutes.mp4" "$out/edges/two-minutes.mp4"
