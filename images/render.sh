#!/usr/bin/env bash
# Renders the icon sources in svg/ to the 36 x 36 PNGs beside this script.
# The PNGs are committed, so the build needs no SVG renderer; run this after
# changing a source (needs rsvg-convert, Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for svg in svg/*.svg; do
  name="$(basename "$svg" .svg)"
  rsvg-convert --width 36 --height 36 --output "$name.png" "$svg"
done
