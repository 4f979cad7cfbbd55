#!/usr/bin/env bash
# Speaks the demo warning sounds of texts.txt with espeak-ng and stores them as small WAV files (16 kHz,
# mono, 16 bits): a chime before the words so that a warning is noticed over the radio. The
# WAV files are committed; run this after changing a text.
set -euo pipefail
cd "$(dirname "$0")"
command -v espeak-ng >/dev/null && command -v sox >/dev/null ||
  { echo "make_sounds.sh: needs espeak-ng and sox" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

while IFS='|' read -r name pitch text; do
  case "$name" in '#'* | '') continue ;; esac
  espeak-ng -v en-gb -s 150 -w "$tmp/voice.wav" "$text"
  sox "$tmp/voice.wav" -r 16000 -c 1 -b 16 "$tmp/voice16.wav" norm -3
  if [ "$pitch" != 0 ]; then
    sox -n -r 16000 -c 1 -b 16 "$tmp/chime.wav" synth 0.12 sine "$pitch" fade 0.01 0.12 0.05 vol 0.5 \
      : synth 0.18 sine "$((pitch * 3 / 2))" fade 0.01 0.18 0.08 vol 0.5
    sox "$tmp/chime.wav" "$tmp/voice16.wav" "$name.wav"
  else
    cp "$tmp/voice16.wav" "$name.wav"
  fi
done <texts.txt
ls -l ./*.wav
