"""tamrel-plot's pictures, read back as geometry: nothing drawn over a text.

For each picture a trainer is likely to draw (the README's, and the cases that
once went wrong: crowded labels, an AOQL beyond the axis, a risk point at the
axis' end, eight plans, a designed curve of 50 points), the SVG is read back
and measured independently of the program: every text's box from the font's
advance widths and glyph outlines (DejaVu Sans, read from its TrueType file),
every curve's segments as clipped to its panel, every mark by its radius. The
test fails if a text crosses another text, a curve, a line or a mark, if a
leader crosses a curve, a line, another leader or a mark, if a label or a mark
of a panel is outside it, or anything is outside the picture.
It must also find faults in a picture drawn before labels were placed this way
(DATA_DIR/compare_before_layout.svg), so that it is known to see them.

usage: plot_geometry_test.py TAMREL_PLOT TAMREL_PLAN DATA_DIR [FONT.ttf]
Exit status: 0 passed, 1 failed.
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plot"))
import font_metrics  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
# A curve's stroke reaches this far from the line through its points.
STROKE = 1.0


def clip_segment(x1, y1, x2, y2, box):
    """The part of the segment inside box (left, top, right, bottom), or None."""
    t0, t1 = 0.0, 1.0
    dx, dy = x2 - x1, y2 - y1
    for p, q in ((-dx, x1 - box[0]), (dx, box[2] - x1), (-dy, y1 - box[1]), (dy, box[3] - y1)):
        if p == 0:
            if q < 0:
                return None
            continue
        t = q / p
        if p < 0:
            if t > t1:
                return None
            t0 = max(t0, t)
        else:
            if t < t0:
                return None
            t1 = min(t1, t)
    if t0 > t1:
        return None
    return (x1 + t0 * dx, y1 + t0 * dy, x1 + t1 * dx, y1 + t1 * dy)


def segments_cross(a, b):
    """Whether two segments (x1, y1, x2, y2, ...) cross or touch."""
    def side(p, q, r):
        v = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])
        return (v > 1e-9) - (v < -1e-9)

    p1, p2, q1, q2 = a[:2], a[2:4], b[:2], b[2:4]
    d1, d2, d3, d4 = side(q1, q2, p1), side(q1, q2, p2), side(p1, p2, q1), side(p1, p2, q2)
    return d1 * d2 <= 0 and d3 * d4 <= 0 and not (d1 == 0 and d2 == 0)


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def grown(b, by):
    return (b[0] - by, b[1] - by, b[2] + by, b[3] + by)


class Picture:
    def __init__(self, path, font):
        self.path = path
        root = ET.parse(path).getroot()
        self.width, self.height = float(root.get("width")), float(root.get("height"))
        self.clips, self.panels = {}, {}
        self.texts, self.segments, self.marks, self.sizes = [], [], [], []
        for clip in root.iter(SVG + "clipPath"):
            r = clip.find(SVG + "rect")
            x, y = float(r.get("x")), float(r.get("y"))
            self.clips[clip.get("id")] = (x, y, x + float(r.get("width")), y + float(r.get("height")))
        self.font = font
        self._walk(root, None)

    def _walk(self, element, clip):
        for child in element:
            tag = child.tag[len(SVG):]
            if tag == "clipPath":
                continue
            if tag == "g":
                c = child.get("clip-path")
                self._walk(child, self.clips[c[5:-1]] if c else clip)
                continue
            getattr(self, "_" + tag, lambda e, c: None)(child, clip)

    def _rect(self, e, clip):
        x, y, w, h = (float(e.get(k)) for k in ("x", "y", "width", "height"))
        ident = e.get("id") or ""
        if ident.endswith("-area"):
            self.panels[ident] = (x, y, x + w, y + h)
        elif w < 20 and h < 20:  # a risk point's square, or the legend's
            self.marks.append(((x, y, x + w, y + h), ident.startswith("risk-"), ident))

    def _circle(self, e, clip):
        cx, cy, r = float(e.get("cx")), float(e.get("cy")), float(e.get("r"))
        r += float(e.get("stroke-width") or 0) / 2
        self.marks.append(((cx - r, cy - r, cx + r, cy + r), True, e.get("class") or "circle"))

    def _add_segment(self, x1, y1, x2, y2, clip, what):
        if clip:
            part = clip_segment(x1, y1, x2, y2, clip)
            if part is None:
                return
            x1, y1, x2, y2 = part
        self.segments.append((x1, y1, x2, y2, what))

    def _line(self, e, clip):
        if e.get("stroke") == "#e4e4e4":  # the grid lies under everything
            return
        x1, y1, x2, y2 = (float(e.get(k)) for k in ("x1", "y1", "x2", "y2"))
        self._add_segment(x1, y1, x2, y2, clip, "line " + (e.get("class") or ""))

    def _polyline(self, e, clip):
        points = [tuple(map(float, p.split(","))) for p in e.get("points").split()]
        for (x1, y1), (x2, y2) in zip(points, points[1:]):
            self._add_segment(x1, y1, x2, y2, clip, "curve " + (e.get("class") or ""))

    def _text(self, e, clip):
        text = "".join(e.itertext())
        size = float(e.get("font-size"))
        width, above, below = self.font.text_box(text, size)
        x, y = float(e.get("x")), float(e.get("y"))
        anchor = e.get("text-anchor") or "start"
        shift = {"start": 0, "middle": width / 2, "end": width}[anchor]
        if e.get("transform"):  # rotated a quarter turn back about (x, y)
            box = (x - above, y - width + shift, x + below, y + shift)
        else:
            box = (x - shift, y - above, x - shift + width, y + below)
        self.texts.append((box, text, e.get("class") or "", (x, y)))
        self.sizes.append((size, text))

    def faults(self):
        found = []
        for i, (a, text, _, _) in enumerate(self.texts):
            for b, other, _, _ in self.texts[i + 1:]:
                if overlaps(a, b):
                    found.append("text %r overlaps text %r" % (text, other))
        for box, text, _, _ in self.texts:
            reach = grown(box, STROKE)
            for x1, y1, x2, y2, what in self.segments:
                if clip_segment(x1, y1, x2, y2, reach) is not None:
                    found.append("text %r is crossed by a %s" % (text, what.strip()))
                    break
            for mark, _, what in self.marks:
                if overlaps(reach, mark):
                    found.append("text %r covers a mark (%s)" % (text, what))
        # A label of a panel, and every mark but the legend's, inside its panel.
        for box, text, css, (x, y) in self.texts:
            for name, panel in self.panels.items():
                if panel[0] <= x <= panel[2] and panel[1] <= y <= panel[3] or css in ("aoql-label", "risk-label"):
                    if not (box[0] >= panel[0] and box[2] <= panel[2] and box[1] >= panel[1] and box[3] <= panel[3]):
                        if panel[0] <= x <= panel[2] and panel[1] <= y <= panel[3]:
                            found.append("label %r is not inside %s" % (text, name))
        for mark, in_panel, what in self.marks:
            if not in_panel:
                continue
            cx, cy = (mark[0] + mark[2]) / 2, (mark[1] + mark[3]) / 2
            if not any(p[0] - 1e-6 <= cx <= p[2] + 1e-6 and p[1] - 1e-6 <= cy <= p[3] + 1e-6
                       for p in self.panels.values()):
                found.append("mark %s at (%.1f, %.1f) is outside every panel" % (what, cx, cy))
        for box, text, _, _ in self.texts:
            if box[0] < 0 or box[1] < 0 or box[2] > self.width or box[3] > self.height:
                found.append("text %r is outside the picture" % text)
        # A leader crosses no curve, line, other leader or mark but the one it
        # leaves, from a pixel outside it.
        leaders = [s for s in self.segments if s[4].strip() == "line leader"]
        for leader in leaders:
            for other in self.segments:
                if other is not leader and segments_cross(leader, other):
                    found.append("a leader from (%.1f, %.1f) crosses a %s" % (leader[0], leader[1], other[4].strip()))
                    break
            for mark, _, what in self.marks:
                if mark[0] - 2 <= leader[0] <= mark[2] + 2 and mark[1] - 2 <= leader[1] <= mark[3] + 2:
                    continue  # its own
                if clip_segment(*leader[:4], mark) is not None:
                    found.append("a leader from (%.1f, %.1f) crosses a mark (%s)" % (leader[0], leader[1], what))
                    break
        # A slide (1920 wide, one pixel a unit at its default resolution) is
        # 16:9 at least, and its texts are 24 pixels or more.
        if self.width == 1920:
            if self.height < 1080:
                found.append("a slide %g high" % self.height)
            for size, text in self.sizes:
                if size < 24:
                    found.append("text %r at %g px on a slide" % (text, size))
        return found


def cases(data):
    lot7 = os.path.join(data, "lot7.csv")
    eight = []
    for n, c in ((100, 0), (50, 0), (100, 1), (80, 1), (125, 2), (60, 0), (150, 3), (200, 4)):
        eight += ["--plan", "500,%d,%d" % (n, c)]
    ten = eight + ["--plan", "500,250,5", "--plan", "500,40,0"]
    return [
        ("the README's comparison", ["--plan", "500,100,0", "--plan", "500,50,0", "--plan", "500,100,1", "--aql", "0.01",
                                     "--ltpd", "0.05"]),
        ("the README's double plan", ["--plan", "2000,108,3", "--plan", "2000,66/1/3,66/3", "--aql", "0.01", "--ltpd",
                                      "0.06"]),
        ("lot7", [lot7]),
        ("lot7 with risk points", [lot7, "--aql", "0.01", "--ltpd", "0.05"]),
        ("lot7 to 0.03: an AOQL beyond the axis", [lot7, "--to", "0.03"]),
        ("two close plans of a large lot", ["--plan", "10000000,1335,3", "--plan", "10000000,1063,2", "--to", "0.01"]),
        ("an LTPD at the default axis' end", ["--plan", "500,100,0", "--ltpd", "0.05"]),
        ("an LTPD on the axis' end", ["--plan", "500,100,0", "--ltpd", "0.05", "--to", "0.05"]),
        ("eight plans", eight + ["--aql", "0.01", "--ltpd", "0.05"]),
        ("eight plans and the approximations", eight + ["--approx"]),
        ("the approximations", ["--plan", "500,100,0", "--plan", "500,100,1", "--approx", "--aql", "0.01"]),
        ("the standard's plans", ["--standard", "2000,1.0"]),
        ("the largest lots", ["--plan", "2000000000,1000000,500", "--plan", "2000000000,1999999999,1999999998",
                              "--aql", "0.0001", "--ltpd", "0.9999"]),
        ("the AOQ panel alone", ["--plan", "500,100,0", "--plan", "500,100,1", "--panels", "aoq", "--aql", "0.01"]),
        ("the OC and ASN panels", ["--plan", "2000,66/1/3,66/3", "--panels", "oc,asn", "--ltpd", "0.06"]),
        ("the standard's plans at 0.010: the tightened one the whole lot", ["--standard", "2000,0.010"]),
        ("every plan the whole lot", ["--standard", "5,1.0"]),
        ("ten plans", ten + ["--aql", "0.01", "--ltpd", "0.05"]),
        ("a title, percent and the risks written", ["--plan", "2000,125,3", "--plan", "2000,66/1/3,66/3", "--aql",
                                                    "0.01", "--ltpd", "0.05", "--percent", "--title",
                                                    "Single against double"]),
        ("the README's comparison on a slide", ["--plan", "500,100,0", "--plan", "500,50,0", "--plan", "500,100,1",
                                                "--aql", "0.01", "--ltpd", "0.05", "--slide"]),
        ("the README's double plan on a slide", ["--plan", "2000,108,3", "--plan", "2000,66/1/3,66/3", "--aql", "0.01",
                                                 "--ltpd", "0.06", "--slide"]),
        ("lot7 on a slide", [lot7, "--slide"]),
        ("the standard's plans on a slide", ["--standard", "2000,1.0", "--slide"]),
        ("two panels on a slide", ["--plan", "500,100,0", "--panels", "oc,aoq", "--aql", "0.01", "--slide"]),
        ("one panel on a slide", ["--plan", "500,100,0", "--panels", "oc", "--slide"]),
        ("ten plans on a slide", ten + ["--aql", "0.01", "--ltpd", "0.05", "--slide"]),
        ("a seven-stage plan", ["--plan", "10000,50/#/4,50/1/6,50/3/8,50/5/10,50/7/11,50/10/12,50/13/14", "--aql", "0.01", "--ltpd", "0.05"]),
    ]


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    program, plan_tool, data = sys.argv[1:4]
    font = font_metrics.Font(sys.argv[4] if len(sys.argv) > 4 else font_metrics.DEFAULT_FONT)
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        # The README's route from a design to its picture: 50 rows, drawn as the curve.
        designed = os.path.join(work, "plan.csv")
        subprocess.run([plan_tool, "design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "-o", designed],
                       check=True, stdout=subprocess.DEVNULL)
        all_cases = cases(data) + [("a designed plan's curve", [designed, "--aql", "0.01", "--ltpd", "0.06"])]
        for i, (name, arguments) in enumerate(all_cases):
            out = os.path.join(work, "case%d.svg" % i)
            run = subprocess.run([program] + arguments + ["-o", out], capture_output=True, text=True)
            if run.returncode != 0:
                print("%s: tamrel-plot failed: %s" % (name, run.stderr.strip()))
                failed += 1
                continue
            faults = Picture(out, font).faults()
            if faults:
                failed += 1
                print("%s (%s):" % (name, " ".join(arguments)))
                for fault in faults[:20]:
                    print("    " + fault)
            else:
                print("%s: clear" % name)
    # The check itself sees what was wrong before.
    before = Picture(os.path.join(data, "compare_before_layout.svg"), font).faults()
    if not any("AOQL = 0.00645 at p = 0.01400" in f and "crossed by a curve" in f for f in before):
        print("the picture drawn before the layout: its struck-through AOQL label was not found")
        failed += 1
    else:
        print("the picture drawn before the layout: %d faults found, as expected" % len(before))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
