#!/usr/bin/env bash
# Draws the installer views' pictures with ImageMagick into the folder given
# (the installation's "gfx/"), so that no picture is kept as a binary file.
#   demo/seed/gfx/make-installer-gfx.sh <folder>
# One accent colour (#1e6fd9) on light grey; states side by side in the
# order normal, pressed, highlight, disabled.
set -euo pipefail
out=${1:?usage: make-installer-gfx.sh <folder>}
mkdir -p "$out"
accent='#1e6fd9'
accent_dark='#1758ae'
accent_light='#3a84e6'
accent_pale='#a9c4ea'
line='#c5cdd8'

# A rounded button face: size, fill, border.
face() { convert -size "$1" xc:none -fill "$2" -stroke "$3" -strokewidth 1 \
    -draw "roundrectangle 0,0 $(( ${1%x*} - 1 )),$(( ${1#*x} - 1 )) 6,6" "png32:$4"; }
# Pictures side by side, left to right.
row() { local target=$1; shift; convert "$@" +append "png32:$target"; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

face 128x40 "$accent" "$accent" "$tmp/p0.png"
face 128x40 "$accent_dark" "$accent_dark" "$tmp/p1.png"
face 128x40 "$accent_light" "$accent_light" "$tmp/p2.png"
face 128x40 "$accent_pale" "$accent_pale" "$tmp/p3.png"
row "$out/installer_button_primary.png" "$tmp"/p{0,1,2,3}.png

face 128x40 white "$line" "$tmp/s0.png"
face 128x40 '#e8ecf1' "$line" "$tmp/s1.png"
face 128x40 '#f3f6fa' "$accent" "$tmp/s2.png"
face 128x40 '#f4f6f9' '#dde2e9' "$tmp/s3.png"
row "$out/installer_button_secondary.png" "$tmp"/s{0,1,2,3}.png

# Radio buttons and check boxes: a 20-pixel mark at the left of a 420 x 28
# control, the rest see-through for the label.
width=420
mark() { convert -size ${width}x28 xc:none -stroke "$2" -strokewidth 2 -fill white -draw "$1" "${@:3}"; }
radios() {
    mark "circle 14,14 14,4" "$line" "png32:$tmp/r0.png"
    mark "circle 14,14 14,4" "$accent" -fill "$accent" -stroke none -draw "circle 14,14 14,9" "png32:$tmp/r1.png"
    mark "circle 14,14 14,4" "$accent" "png32:$tmp/r2.png"
    mark "circle 14,14 14,4" '#dde2e9' "png32:$tmp/r3.png"
    row "$1" "$tmp"/r{0,1,2,3}.png
}
radios "$out/installer_radio.png"
width=104 radios "$out/installer_radio_small.png"

mark "roundrectangle 4,4 23,23 3,3" "$line" "png32:$tmp/c0.png"
mark "roundrectangle 4,4 23,23 3,3" "$accent" -fill "$accent" -stroke white -strokewidth 2 \
    -draw "polyline 8,14 12,18 19,9" "png32:$tmp/c1.png"
mark "roundrectangle 4,4 23,23 3,3" "$accent" "png32:$tmp/c2.png"
mark "roundrectangle 4,4 23,23 3,3" '#dde2e9' "png32:$tmp/c3.png"
row "$out/installer_check.png" "$tmp"/c{0,1,2,3}.png

# The drop button of the drop-down lists: a chevron on 32 x 36.
for state in 0 1 2 3; do
    colour=$([ $state = 3 ] && echo '#b8c0cc' || echo '#4a5563')
    convert -size 32x36 xc:none -stroke "$colour" -strokewidth 2 -fill none \
        -draw "polyline 10,15 16,21 22,15" "png32:$tmp/d$state.png"
done
row "$out/installer_drop.png" "$tmp"/d{0,1,2,3}.png

# The entries of an open drop-down list: plain and under the pointer.
convert -size 320x28 xc:white "png32:$tmp/l0.png"
convert -size 320x28 xc:'#e6effb' "png32:$tmp/l1.png"
row "$out/installer_listitem.png" "$tmp"/l{0,1}.png

# The progress bar: its track and the accent fill that the bar template stretches.
convert -size 620x18 xc:none -fill '#e3e8ef' -stroke none -draw "roundrectangle 0,2 619,15 7,7" \
    "png32:$out/installer_progress_track.png"
convert -size 8x14 xc:"$accent" "png32:$out/installer_progress_bar.png"
