#!/usr/bin/env bash
# Draws the message dialog's picture sheet "gui_common_messagedialog.png"
# (icons and button states) with ImageMagick and DejaVu Sans Bold into the
# folder given (the installation's "gfx/"), so that no picture is kept as a
# binary file:
#   demo/seed/gfx/make-messagedialog-gfx.sh <folder>
# Row 0: the icons "iconBm0".."iconBm4", 48 x 48 on white (information,
# question, warning, success, error). Rows 1 and 2: the primary and the
# secondary button, 96 x 34 each, in the states normal, pressed, highlight
# and disabled, on the footer's grey.
set -euo pipefail
folder=${1:?usage: make-messagedialog-gfx.sh <folder>}
mkdir -p "$folder"
out=$folder/gui_common_messagedialog.png
font=$(fc-match -f '%{file}' 'DejaVu Sans:bold' 2>/dev/null || true)
[ -n "$font" ] || font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

button() { # fill stroke x y
    printf -- "-fill %s -stroke %s -draw 'roundrectangle %d,%d %d,%d 6,6' " "$1" "$2" "$3" "$4" $(($3 + 95)) $(($4 + 33))
}

args="-size 384x116 xc:'#F5F7FA' -fill white -draw 'rectangle 0,0 383,47' "
args+="-font '$font' -pointsize 28 -stroke none "
args+="$(printf -- "-fill '%s' -draw 'circle 24,24 24,3' " '#2563EB')"
args+="$(printf -- "-fill '%s' -draw 'circle 72,24 72,3' " '#2563EB')"
args+="$(printf -- "-fill '%s' -draw 'circle 120,24 120,3' " '#F59E0B')"
args+="$(printf -- "-fill '%s' -draw 'circle 168,24 168,3' " '#16A34A')"
args+="$(printf -- "-fill '%s' -draw 'circle 216,24 216,3' " '#DC2626')"
args+="-fill white "
for cell in "0:i" "1:?" "2:!" "3:✓" "4:!"; do
    n=${cell%%:*}
    glyph=${cell#*:}
    # The glyphs are about 18 pixels wide: their left edge sits 9 left of the circle's centre.
    args+="-draw \"gravity NorthWest text $((n * 48 + 15)),9 '$glyph'\" "
done
x=0
for colours in "#2563EB:#2563EB" "#1D4FBF:#1D4FBF" "#3B78F2:#3B78F2" "#A9BEEB:#A9BEEB"; do
    args+="$(button "'${colours%%:*}'" "'${colours#*:}'" $x 48)"
    x=$((x + 96))
done
x=0
for colours in "#FFFFFF:#C3C9D2" "#E3E7ED:#AEB5C0" "#F0F3F7:#AEB5C0" "#F5F7FA:#DADFE6"; do
    args+="$(button "'${colours%%:*}'" "'${colours#*:}'" $x 82)"
    x=$((x + 96))
done
eval convert "$args" -depth 8 -strip "'png32:$out'"
