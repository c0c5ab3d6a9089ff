#!/usr/bin/env bash
# Draws the launcher's icon (a gold "ZV" on a dark rounded tile with a red edge) and writes
# the PNG sizes and the Windows .ico beside this script. Run again after a change of design;
# the outputs are committed so a build needs no drawing tool.
set -euo pipefail
cd "$(dirname "$0")"
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT
convert -size 512x512 xc:none \
  -fill '#14161A' -stroke '#B3261E' -strokewidth 28 -draw 'roundrectangle 24,24 488,488 96,96' \
  -stroke none -fill '#2A2E36' -draw 'polygon 60,340 452,150 452,200 60,390' \
  -fill '#E0B04A' -stroke '#7A5A12' -strokewidth 6 \
  -draw 'polygon 96,120 300,120 300,168 176,336 300,336 300,392 96,392 96,344 220,176 96,176' \
  -draw 'polygon 292,120 352,120 396,300 440,120 440,120 470,120 420,392 372,392' \
  "$master"
sizes=(16 20 24 32 40 48 64 128 256)
for s in "${sizes[@]}"; do
  convert "$master" -filter Lanczos -resize "${s}x${s}" -strip "zv-emu-launcher-${s}.png"
done
convert $(printf 'zv-emu-launcher-%s.png ' "${sizes[@]}") zv-emu-launcher.ico
