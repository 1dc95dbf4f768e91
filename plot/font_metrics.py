"""The picture's font, as numbers: advance widths and ink extents of its glyphs.

tamrel-plot writes its texts in DejaVu Sans and places its labels by this
font's metrics, so that no label crosses a curve or another text. This module
reads them from the TrueType file itself (cmap, hmtx, loca and glyf tables);
run as a script it writes the C++ table that tamrel-plot is built with:

    python3 plot/font_metrics.py [FONT.ttf] > plot/font_metrics.inc

The picture's geometry test reads the same font with this module.
"""
import struct
import sys

DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# The characters the picture writes, beyond ASCII: the middle dot and the sigma
# of the formulas, the times sign and superscript digits of the ticks, the
# minus, the ellipsis and the replacement character of escaped names.
EXTRA = [0x00B7, 0x03A3, 0x00D7, 0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074, 0x2075, 0x2076, 0x2077, 0x2078,
         0x2079, 0x2212, 0x2026, 0xFFFD, 0x2264, 0x2265, 0x2248, 0x00E9, 0x2013]


class Font:
    """Glyph metrics of one TrueType font, in units of its em."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = data = f.read()
        count = struct.unpack(">H", data[4:6])[0]
        self.tables = {}
        for i in range(count):
            tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            self.tables[tag.decode("latin-1")] = (offset, length)
        head = self.tables["head"][0]
        self.units_per_em = struct.unpack(">H", data[head + 18:head + 20])[0]
        self.long_loca = struct.unpack(">h", data[head + 50:head + 52])[0] == 1
        hhea = self.tables["hhea"][0]
        self.metrics_count = struct.unpack(">H", data[hhea + 34:hhea + 36])[0]
        self.cmap = self._read_cmap()

    def _read_cmap(self):
        data, base = self.data, self.tables["cmap"][0]
        count = struct.unpack(">H", data[base + 2:base + 4])[0]
        chosen = None
        for i in range(count):
            platform, encoding, offset = struct.unpack(">HHI", data[base + 4 + 8 * i:base + 12 + 8 * i])
            if (platform, encoding) in ((3, 1), (0, 3)):
                chosen = base + offset
        if chosen is None or struct.unpack(">H", data[chosen:chosen + 2])[0] != 4:
            raise ValueError("the font has no Unicode BMP map of format 4")
        segments = struct.unpack(">H", data[chosen + 6:chosen + 8])[0] // 2
        at = chosen + 14
        ends = struct.unpack(">%dH" % segments, data[at:at + 2 * segments])
        at += 2 * segments + 2
        starts = struct.unpack(">%dH" % segments, data[at:at + 2 * segments])
        at += 2 * segments
        deltas = struct.unpack(">%dh" % segments, data[at:at + 2 * segments])
        at += 2 * segments
        range_base = at
        offsets = struct.unpack(">%dH" % segments, data[at:at + 2 * segments])
        cmap = {}
        for s in range(segments):
            for code in range(starts[s], ends[s] + 1):
                if code == 0xFFFF:
                    continue
                if offsets[s] == 0:
                    glyph = (code + deltas[s]) & 0xFFFF
                else:
                    where = range_base + 2 * s + offsets[s] + 2 * (code - starts[s])
                    glyph = struct.unpack(">H", data[where:where + 2])[0]
                    if glyph:
                        glyph = (glyph + deltas[s]) & 0xFFFF
                if glyph:
                    cmap[code] = glyph
        return cmap

    def glyph(self, code):
        return self.cmap.get(code, 0)

    def advance(self, glyph):
        hmtx = self.tables["hmtx"][0]
        index = min(glyph, self.metrics_count - 1)
        return struct.unpack(">H", self.data[hmtx + 4 * index:hmtx + 4 * index + 2])[0]

    def ink(self, glyph):
        """(yMin, yMax) of the glyph's outline, or None for a glyph with no ink."""
        loca, glyf = self.tables["loca"][0], self.tables["glyf"][0]
        if self.long_loca:
            start, end = struct.unpack(">II", self.data[loca + 4 * glyph:loca + 4 * glyph + 8])
        else:
            start, end = (2 * v for v in struct.unpack(">HH", self.data[loca + 2 * glyph:loca + 2 * glyph + 4]))
        if start == end:
            return None
        _, _, y_min, _, y_max = struct.unpack(">hhhhh", self.data[glyf + start:glyf + start + 10])
        return y_min, y_max

    def text_box(self, text, size):
        """Width, and the ink's rise above and drop below the baseline, of text at size."""
        scale = size / self.units_per_em
        width, top, bottom = 0, None, None
        for ch in text:
            g = self.glyph(ord(ch))
            width += self.advance(g)
            ink = self.ink(g)
            if ink:
                bottom = ink[0] if bottom is None else min(bottom, ink[0])
                top = ink[1] if top is None else max(top, ink[1])
        if top is None:
            return width * scale, 0.0, 0.0
        return width * scale, top * scale, -bottom * scale


def main():
    font = Font(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_FONT)
    codes = list(range(32, 127)) + EXTRA
    print("// Generated by plot/font_metrics.py from DejaVu Sans: do not edit.")
    print("// {code point, advance, ink's lowest y, ink's highest y}, in units of the em.")
    print("inline constexpr int font_units_per_em = %d;" % font.units_per_em)
    print("inline constexpr glyph_metrics font_glyphs[] = {")
    widest, lowest, highest = 0, 0, 0
    for code in codes:
        g = font.glyph(code)
        if g == 0:
            raise SystemExit("the font lacks U+%04X" % code)
        ink = font.ink(g) or (0, 0)
        widest, lowest, highest = max(widest, font.advance(g)), min(lowest, ink[0]), max(highest, ink[1])
        print("    {0x%04X, %d, %d, %d}," % (code, font.advance(g), ink[0], ink[1]))
    print("};")
    print("// Any other character: as wide, as high and as low as the widest, highest and lowest above.")
    print("inline constexpr glyph_metrics font_other_glyph{0, %d, %d, %d};" % (widest, lowest, highest))


if __name__ == "__main__":
    main()
