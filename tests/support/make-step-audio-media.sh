#!/usr/bin/env bash
# Makes the short sound files the step audio tests decode: a 440 Hz tone
# (amplitude 1/8) in each codec, a file whose audio starts late, and a file
# with two audio tracks around its video track.
set -euo pipefail
out="$1"
ffmpeg="${FFMPEG:-ffmpeg}"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tone() { # name rate codec options...
  local name=$1 rate=$2
  shift 2
  "$ffmpeg" -v error -y -f lavfi -i "sine=frequency=440:sample_rate=${rate}:duration=6" -c:a "$@" "$tmp/$name"
  mv "$tmp/$name" "$out/$name"
}

tone tone-aac-44100.m4a 44100 aac -b:a 96k
tone tone-mp3-44100.mp3 44100 libmp3lame -b:a 96k
tone tone-opus-48000.opus 48000 libopus -b:a 96k
tone tone-pcm-48000.wav 48000 pcm_s16le

# Video from 0 s; the sound (44.1 kHz PCM) only from 1.5 s to 4 s.
"$ffmpeg" -v error -y -f lavfi -i "color=c=black:s=64x48:r=25:d=4" \
  -itsoffset 1.5 -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2.5" \
  -map 0:v -map 1:a -c:v libx264 -preset ultrafast -crf 40 -c:a pcm_s16le "$tmp/late-audio.mkv"
mv "$tmp/late-audio.mkv" "$out/late-audio.mkv"

# Streams in this order: audio at 440 Hz, video, audio at 880 Hz.
"$ffmpeg" -v error -y -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3" \
  -f lavfi -i "color=c=black:s=64x48:r=25:d=3" -f lavfi -i "sine=frequency=880:sample_rate=48000:duration=3" \
  -map 0:a -map 1:v -map 2:a -c:v libx264 -preset ultrafast -crf 40 -c:a aac -b:a 64k "$tmp/two-audio-tracks.mkv"
mv "$tmp/two-audio-tracks.mkv" "$out/two-audio-tracks.mkv"
