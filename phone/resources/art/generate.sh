#!/usr/bin/env bash
# Regenerates the phone's bitmaps, cursor, icons and test sound in ../images from the SVG sources
# in this folder (rsvg-convert, ImageMagick and sox, all in scripts/install-deps).
#
#   generate.sh [--preview FILE]   also writes the assembled phone (body, keys, lamp, sample
#                                  texts) with its pressed faces beside it, for looking at.
#
# Everything is drawn at twice the size and reduced. Shaped images (the body and the keys) have
# exact magenta (255, 0, 255) outside their outline; an edge pixel is never blended with it: the
# body's edge is made opaque against a dark neutral, a key's edge against the body under it.
set -euo pipefail

art=$(cd "$(dirname "$0")" && pwd)
out=$art/../images
preview=
if [ "${1:-}" = --preview ]; then preview=$2; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

key_colour='#FF00FF'
neutral='#24272c'
export MAGICK_THREAD_LIMIT=1   # identical output on every machine

# 24-bit uncompressed BMP without alpha.
bmp() { convert "$1" -alpha off -type TrueColor -compress none "BMP3:$2"; }
# PNG without time stamps, so unchanged art gives unchanged files.
png() { convert "$1" -strip -define png:exclude-chunks=date,time "PNG32:$2"; }
half() { convert "$1" -filter box -resize 50% "$2"; }
render2x() { rsvg-convert -z 2 "$1" -o "$2"; }

mkdir -p "$out/bitmap" "$out/cursor" "$out/icon" "$out/wave"

# Body: outline threshold at half coverage; edge pixels made opaque against the neutral colour.
render2x "$art/body.svg" body2x.png
convert body2x.png -background "$neutral" -alpha remove -alpha off body2x_flat.png
half body2x.png body1x.png
convert body1x.png -alpha extract -threshold 50% body_mask.png
convert body1x.png -background "$neutral" -alpha remove -alpha off body_flat.png
convert -size 182x472 "xc:$key_colour" body_flat.png body_mask.png -composite body.png
bmp body.png "$out/bitmap/Phone.bmp"

# Keys: normal faces from keys.svg, pressed faces from the same drawing with the face gradients
# swapped and each face moved one pixel down. Both faces are cut by the normal face's outline,
# which is the button's window region.
render2x "$art/keys.svg" keys_up.png
sed -e 's/Face)/FaceDown)/g' -e 's/translate(0 0)/translate(0 1)/g' "$art/keys.svg" > keys_down.svg
render2x keys_down.svg keys_down.png

#        image  left top right bottom (the key's rectangle on the phone)
keys="   216    69   213  114   258
         217    126  244  163   271
         218    70   402  109   426
         219    22   320  62    345
         220    70   316  109   341
         221    118  318  158   344
         222    22   351  61    375
         223    70   344  110   369
         224    118  349  158   373
         225    22   380  62    405
         226    70   374  110   398
         227    118  379  158   404
         228    22   411  63    435
         229    118  409  158   433
         231    144  21   165   36
         232    17   244  56    271
         233    120  7    141   22
         234    12   213  39    235
         237    141  212  167   234
         286    20   53   161   83"
echo "$keys" | while read -r id l t r b; do
  w=$((r - l)); h=$((b - t))
  crop="$((2 * w))x$((2 * h))+$((2 * l))+$((2 * t))"
  convert keys_up.png -crop "$crop" +repage up2x.png
  convert keys_down.png -crop "$crop" +repage down2x.png
  convert body2x_flat.png -crop "$crop" +repage under2x.png
  convert up2x.png -alpha extract -filter box -resize 50% -threshold 3% mask.png
  for face in up down; do
    convert under2x.png ${face}2x.png -composite -filter box -resize 50% -alpha off ${face}1x.png
    convert -size "${w}x${h}" "xc:$key_colour" ${face}1x.png mask.png -composite ${face}.png
  done
  convert up.png down.png -append key.png
  bmp key.png "$out/bitmap/$id.bmp"
  if [ -n "$preview" ]; then cp up.png "key_up_$id.png"; cp down.png "key_down_$id.png"; fi
done

# Lamp sheet: six cells drawn over the body's pixels at the lamp's place (14, 16, 44, 36).
convert body2x_flat.png -crop 60x40+28+32 +repage lamp_under.png
convert \( lamp_under.png lamp_under.png +append \) \( lamp_under.png lamp_under.png +append \) \
        \( lamp_under.png lamp_under.png +append \) -append lamp_tiles.png
render2x "$art/lamp.svg" lamp2x.png
convert lamp_tiles.png lamp2x.png -composite -filter box -resize 50% lamp.png
bmp lamp.png "$out/bitmap/260.bmp"

# Full-bleed pictures.
for pair in 262:logon_background 293:page_picture; do
  render2x "$art/${pair#*:}.svg" picture2x.png
  half picture2x.png picture.png
  bmp picture.png "$out/bitmap/${pair%%:*}.bmp"
done

# Icons and the hand cursor, drawn at their own size.
rsvg-convert "$art/icon_phone.svg" -o icon.png && png icon.png "$out/icon/31234.png"
rsvg-convert "$art/icon_settings.svg" -o icon.png && png icon.png "$out/icon/31236.png"
rsvg-convert "$art/cursor_hand.svg" -o cursor.png && png cursor.png "$out/cursor/305.png"

# Test sound: a soft three-note chime (E5, G#5, B5, then the octave) fading out, PCM mono
# 8000 Hz unsigned 8-bit, exactly 17447 samples. -R and -D keep sox repeatable (no dither noise).
sox -R -D -r 8000 -n -c 1 -b 16 note1.wav synth 2.2 sine 659.26 fade q 0.005 2.2 1.9
sox -R -D -r 8000 -n -c 1 -b 16 note2.wav synth 2.0 sine 830.61 fade q 0.005 2.0 1.7 pad 0.2
sox -R -D -r 8000 -n -c 1 -b 16 note3.wav synth 1.8 sine 987.77 fade q 0.005 1.8 1.5 pad 0.4
sox -R -D -r 8000 -n -c 1 -b 16 note4.wav synth 1.6 sine 1318.51 fade q 0.005 1.6 1.4 pad 0.6
sox -R -D -m note1.wav note2.wav note3.wav note4.wav -r 8000 -c 1 -b 8 -e unsigned-integer \
    "$out/wave/TestWav.wav" trim 0 17447s gain -n -3

if [ -n "$preview" ]; then
  # The phone as the window shows it: body, every key's normal face at its rectangle, the lamp
  # lit, sample texts where the window draws them (balance and status centred, the number in
  # lines of ten from its end, right-aligned on the number area's bottom); the same with every
  # key pressed on the right.
  convert body.png -transparent "$key_colour" assembled.png
  cp assembled.png assembled_down.png
  echo "$keys" | while read -r id l t r b; do
    convert assembled.png \( "key_up_$id.png" -transparent "$key_colour" \) -geometry "+$l+$t" -composite assembled.png
    convert assembled_down.png \( "key_down_$id.png" -transparent "$key_colour" \) -geometry "+$l+$t" -composite assembled_down.png
  done
  for f in assembled assembled_down; do
    convert $f.png \( lamp.png -crop 30x20+0+20 +repage \) -geometry +14+16 -composite \
      -fill '#3c3c3c' -font Liberation-Sans -pointsize 14 -gravity North \
      -annotate +0+95 '5.00 USD' -annotate +0+181 'Ready' \
      -pointsize 20 -gravity SouthEast -annotate +35+301 '2079460000' -annotate +35+325 '+44' $f.png
  done
  convert -background '#808890' assembled.png assembled_down.png -splice 8x0 +append -scale 200% "$preview"
fi
