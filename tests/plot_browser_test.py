"""tamrel-plot's picture as a real browser draws it, and as its own PNG.

Renders the SVG of a known result file with headless Chromium (or, with --png,
has tamrel-plot draw it as a PNG at 96 dots per inch, one pixel to the
picture's pixel), then checks the image against values computed here,
independently of Tamrel, as exact rational hypergeometric sums: each plan's
colour lies along its whole OC and AOQ curves from p = 0, its AOQL mark is drawn
at the pixel of the true maximum over every D, and no plan colour appears
outside the three panels and the legend.

usage: plot_browser_test.py TAMREL_PLOT RESULT.csv [--png]
Exit status: 0 passed, 1 failed, 77 skipped (no browser here).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib
from fractions import Fraction
from math import comb

SVG = "{http://www.w3.org/2000/svg}"


def find_browser():
    for name in (os.environ.get("TAMREL_CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def read_png(path):
    """Width, height and rows of (r, g, b) for an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG form"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def read_result_file(path):
    """Plans as (N, n, c, [(p, Pa)]) from Tamrel's records."""
    plans = []
    with open(path, newline="") as f:
        for line in f.read().replace("\r\n", "\n").split("\n"):
            if line.startswith("Population Size, N = "):
                plans.append([int(line[21:-2]), 0, 0, []])
            elif line.startswith("Sample Size, n = "):
                plans[-1][1] = int(line[17:-2])
            elif line.startswith("Acceptance Number, c = "):
                plans[-1][2] = int(line[23:-2])
            elif line and line[0].isdigit():
                p, pa, _, _ = line.split(",")
                plans[-1][3].append((float(p), float(pa)))
    return plans


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def near(a, b, tolerance=48):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def main():
    plot, result = sys.argv[1], sys.argv[2]
    own_png = "--png" in sys.argv[3:]
    browser = find_browser()
    if browser is None and not own_png:
        print("SKIPPED: no Chromium found (set TAMREL_CHROMIUM or install chromium)")
        return 77
    work = tempfile.mkdtemp(prefix="tamrel-plot-browser-")
    try:
        csv = os.path.join(work, "plans.csv")
        shutil.copy(result, csv)
        subprocess.run([plot, csv], check=True)
        svg_path = os.path.join(work, "plans.svg")
        root = ET.parse(svg_path).getroot()
        width, height = int(float(root.get("width"))), int(float(root.get("height")))
        areas = {}
        for rect in root.iter(SVG + "rect"):
            if rect.get("id"):
                areas[rect.get("id")] = rect
        colours = []
        for panel in root.iter(SVG + "g"):
            if panel.get("id") == "oc-area-curves":
                for group in panel.findall(SVG + "g"):
                    if group.get("class", "").startswith("plan-"):
                        colours.append(hex_colour(group.find(SVG + "polyline").get("stroke")))

        shot = os.path.join(work, "shot.png")
        command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--hide-scrollbars", "--force-device-scale-factor=1", "--user-data-dir=" + os.path.join(work, "profile"),
                   "--window-size=%d,%d" % (width, height), "--screenshot=" + os.path.join(work, "shot.png"),
                   "file://" + svg_path]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.insert(1, "--no-sandbox")  # Chromium refuses to start as root without it
        if own_png:
            command = [plot, csv, "-o", shot, "--dpi", "96"]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=90)
        shot_width, shot_height, pixels = read_png(shot)
        assert (shot_width, shot_height) == (width, height), "screenshot is %dx%d" % (shot_width, shot_height)

        failures = []
        plans = read_result_file(result)
        if len(colours) != len(plans):
            failures.append("%d plan colours for %d plans" % (len(colours), len(plans)))

        def box(name, margin=0):
            r = areas[name]
            x, y, w, h = (float(r.get(k)) for k in ("x", "y", "width", "height"))
            return x - margin, y - margin, x + w + margin, y + h + margin

        def mapped(name, x_value, y_value):
            r = areas[name]
            x, y, w, h = (float(r.get(k)) for k in ("x", "y", "width", "height"))
            return (x + x_value / float(r.get("data-x-max")) * w, y + h - y_value / float(r.get("data-y-max")) * h)

        def colour_near(colour, cx, cy, radius=3):
            for y in range(int(cy) - radius, int(cy) + radius + 1):
                for x in range(int(cx) - radius, int(cx) + radius + 1):
                    if 0 <= x < width and 0 <= y < height and near(pixels[y][x], colour):
                        return True
            return False

        def exact_pa(N, D, n, c):
            return sum(Fraction(comb(D, x) * comb(N - D, n - x), comb(N, n)) for x in range(c + 1))

        p_max = float(areas["oc-area"].get("data-x-max"))
        for (N, n, c, points), colour in zip(plans, colours):
            # Along the whole curve, from p = 0 (Pa = 1) to the axis' end.
            last = min(N - 1, int(p_max * N))
            aoq = {}
            for D in range(0, last + 1):
                pa = Fraction(1) if D == 0 else exact_pa(N, D, n, c)
                aoq[D] = Fraction(D, N) * pa * Fraction(N - n, N)
                if D % 3:
                    continue
                for name, value in (("oc-area", pa), ("aoq-area", aoq[D])):
                    if name == "aoq-area" and D == 0:
                        continue  # every plan's AOQ starts in the same corner; the last one drawn covers it
                    x, y = mapped(name, D / N, float(value))
                    if not colour_near(colour, x, y):
                        failures.append("no colour %s near (%.0f, %.0f) at D = %d in %s" % (colour, x, y, D, name))
            # The AOQL: the largest AOQ over every D, at the smallest such D.
            best = max(range(1, N), key=lambda D: (aoq[D] if D in aoq else
                                                    Fraction(D, N) * exact_pa(N, D, n, c) * Fraction(N - n, N), -D))
            value = aoq.get(best, Fraction(best, N) * exact_pa(N, best, n, c) * Fraction(N - n, N))
            x, y = mapped("aoq-area", best / N, float(value))
            ring = [(x + 7 * dx, y + 7 * dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))]
            if not all(colour_near(colour, rx, ry, 1) for rx, ry in ring):
                failures.append("no AOQL ring of %s around (%.0f, %.0f), p = %g" % (colour, x, y, best / N))

        # Markers reach a few pixels past the frame; the legend below the panels
        # shows each colour.
        legend_top = max(box(name)[3] for name in ("oc-area", "aoq-area", "ati-area")) + 50
        allowed = [box("oc-area", 8), box("aoq-area", 8), box("ati-area", 8), (0, legend_top, width, height)]
        stray = 0
        for y in range(height):
            for x in range(width):
                if any(near(pixels[y][x], c, 24) for c in colours):
                    if not any(x0 <= x <= x1 and y0 <= y <= y1 for x0, y0, x1, y1 in allowed):
                        stray += 1
        if stray:
            failures.append("%d pixels of a plan colour outside the panels and the legend" % stray)

        for failure in failures:
            print("FAILED:", failure)
        if not failures:
            print("passed: %d plans along their whole curves, AOQL marks in place, nothing outside" % len(plans))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
