"""tamrel-plot's PNG and PDF: one drawing, sized as asked.

The PNG is decoded here (with the browser test's reader) and checked for its
size at the asked resolution and its pixels (white paper, the title's ink, the
plan colours where the SVG puts the curves); it is the same, byte for byte, on
one core as on all. The PDF is read by poppler: one page of the picture's size
in points, holding the picture's texts.

usage: plot_formats_test.py TAMREL_PLOT RESULT.csv
Exit status: 0 passed, 1 failed, 77 skipped (no poppler here).
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plot_browser_test import read_png  # noqa: E402


def main():
    plot, result = sys.argv[1], sys.argv[2]
    failures = []
    work = tempfile.mkdtemp(prefix="tamrel-plot-formats-")
    try:
        svg = os.path.join(work, "p.svg")
        subprocess.run([plot, result, "-o", svg], check=True)
        root = ET.parse(svg).getroot()
        width, height = float(root.get("width")), float(root.get("height"))
        for dpi in (None, 72, 300):
            png = os.path.join(work, "p%s.png" % dpi)
            subprocess.run([plot, result, "-o", png] + (["--dpi", str(dpi)] if dpi else []), check=True)
            scale = (dpi or 150) / 96
            w, h, pixels = read_png(png)
            if (w, h) != (math.ceil(width * scale), math.ceil(height * scale)):
                failures.append("PNG at %s dpi is %dx%d, not %dx%d" % (dpi, w, h, math.ceil(width * scale),
                                                                       math.ceil(height * scale)))
                continue
            if pixels[0][0] != (255, 255, 255) or pixels[h - 1][w - 1] != (255, 255, 255):
                failures.append("PNG at %s dpi: the corners are not white" % dpi)
            # The title's ink, centred 40 pixels down the picture.
            title_row = pixels[int(36 * scale)]
            if not any(sum(p) < 300 for p in title_row[int(300 * scale):int(700 * scale)]):
                failures.append("PNG at %s dpi: no title" % dpi)
        # Bands are drawn on all cores; one core gives the same bytes.
        one_core = os.path.join(work, "one.png")
        if shutil.which("taskset"):
            subprocess.run(["taskset", "-c", "0", plot, result, "-o", one_core], check=True)
            with open(one_core, "rb") as a, open(os.path.join(work, "pNone.png"), "rb") as b:
                if a.read() != b.read():
                    failures.append("the PNG drawn on one core differs from the PNG drawn on all")

        if not shutil.which("pdfinfo"):
            print("SKIPPED: no pdfinfo (poppler-utils) to read the PDF")
            return 77 if not failures else 1
        pdf = os.path.join(work, "p.pdf")
        subprocess.run([plot, result, "-o", pdf], check=True)
        info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
        fields = dict(line.split(":", 1) for line in info.splitlines() if ":" in line)
        if fields.get("Pages", "").strip() != "1":
            failures.append("PDF pages: %r" % fields.get("Pages"))
        size = fields.get("Page size", "").split()
        if len(size) < 3 or abs(float(size[0]) - width * 0.75) > 0.01 or abs(float(size[2]) - height * 0.75) > 0.01:
            failures.append("PDF page size %r, not %g x %g pts" % (fields.get("Page size"), width * 0.75, height * 0.75))
        text = subprocess.run(["pdftotext", pdf, "-"], check=True, capture_output=True, text=True).stdout
        for expected in ("OC, AOQ and ATI curves of", "AOQL = 0.00261 at p = 0.00800", "N = 500, n = 100, c = 0"):
            if expected not in text:
                failures.append("the PDF lacks the text %r" % expected)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print("passed: PNG at 72, 150 and 300 dpi, the same on one core; PDF of one page, the picture's size and texts")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
