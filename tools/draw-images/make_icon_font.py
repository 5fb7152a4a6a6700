#!/usr/bin/env python3
"""Makes the bundle's icon font "icomoon" from a free TrueType icon font.

The site's navigation icons are the source font's own code points; the app's
menu button draws U+E802, which the source lacks, so that code point is given
the source's "bars" glyph (U+F0C9). The families are renamed "icomoon" so the
bundle's file is the one used even where the source font is installed.

usage: make_icon_font.py <source.ttf> <icomoon.ttf>
"""
import sys

from fontTools.ttLib import TTFont

MENU = 0xE802
BARS = 0xF0C9
NAME = "icomoon"


def main(source, target):
    font = TTFont(source)
    mapped = False
    for table in font["cmap"].tables:
        if table.isUnicode() and BARS in table.cmap:
            table.cmap[MENU] = table.cmap[BARS]
            mapped = True
    if not mapped:
        sys.exit(f"{source}: no glyph for U+{BARS:04X} to serve as the menu glyph")
    for record in font["name"].names:
        if record.nameID in (1, 4, 6, 16):  # family, full name, PostScript name, typographic family
            record.string = NAME
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
