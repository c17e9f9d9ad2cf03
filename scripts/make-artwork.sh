#!/usr/bin/env bash
# Draws the app icon and the brand logos (plain lettering in brand-like colours).
# The results are committed under app/core/assets/icon; run this only to redraw them.
set -euo pipefail
cd "$(dirname "$0")/../app/core/assets/icon"
IM=/usr/bin/convert
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
logo() { # file background foreground text pointsize
  "$IM" -size 256x256 "xc:$2" -font "$FONT" -fill "$3" -pointsize "$5" -gravity center \
        -annotate +0+0 "$4" -quality 92 "$1"
}
logo netflix.png        '#000000' '#E50914' 'N'        200
logo prime_video.jpg    '#00A8E1' '#FFFFFF' 'prime'    72
logo disney_plus.jpg    '#0B1A4A' '#FFFFFF' 'D+'       130
logo apple_tv.jpg       '#000000' '#FFFFFF' 'tv+'      100
logo hbo_max.jpg        '#5822B4' '#FFFFFF' 'max'      96
logo paramount_plus.jpg '#0064FF' '#FFFFFF' 'P+'       130
logo iqiyi.jpg          '#00CC36' '#FFFFFF' 'iQ'       130
logo loklok.png         '#FF3B5C' '#FFFFFF' 'LOK'      96
logo vivamax.png        '#1A1A1A' '#FFC400' 'VIVA'     88
# the app icon: the accent "V+" on the page background, round
"$IM" -size 512x512 xc:none -fill '#0F111D' -draw 'circle 256,256 256,4' \
      -stroke '#00FF88' -strokewidth 14 -fill none -draw 'circle 256,256 256,16' \
      -stroke none -font "$FONT" -fill '#00FF88' -pointsize 280 -gravity center -annotate -30+10 'V' \
      -pointsize 150 -annotate +120-80 '+' app_icon.png
# the window icon in the sizes window managers ask for, as raw 8-bit RGBA pixels: made at
# start without an image decoder (the 128 size also as PNG, for the home page's header)
for size in 16 24 32 48 64 128; do
  "$IM" app_icon.png -resize "${size}x${size}" -depth 8 "RGBA:app_icon_${size}.rgba"
done
"$IM" app_icon.png -resize 128x128 -depth 8 PNG32:app_icon_128.png
