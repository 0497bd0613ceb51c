#!/usr/bin/env python3
"""The PNG export of two builds compared pixel by pixel and against a finely sampled reference
(png_compare): full tables with and without texts, and a drawing of lines at many angles and
sub-pixel positions, short lines and crossings.
Usage: png_compare.py NEW_BUILD OLD_ZERIK [SUBROWS]: sample rows a pixel of the reference, 256 for
full tables and 4096 for the small drawing unless told."""
import math
import os
import shutil
import subprocess
import sys
import tempfile

build, old = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
subrows = sys.argv[3] if len(sys.argv) > 3 else None
new = os.path.join(build, "zerik")
tool = os.path.join(build, "bench", "png_compare")
work = tempfile.mkdtemp(prefix="zerik-png-")
HEADER = b"IN;SP1;SC356,1987,50,1492;SR1.2,3.0;\r\n"


def segment(x1, y1, x2, y2):
    return b"LT;PU;PA%d,%d;PD;PA%d,%d;\r\n" % (x1, y1, x2, y2)


def full_tables(texts):
    """The file of bench/compare.py's full_file(texts, pen=True)."""
    out = HEADER
    for i in range(8000):
        y = 50 + (i * 7) % 1440
        out += segment(356, y, 1987, 1492 - (y - 50))
    for i in range(1000 if texts else 0):
        out += b"PU;PA%d,%d;LB\x92\xa5\xaa\xe1\xe2 %d\x03;\r\n" % (400 + i, 60 + i, i)
    return out


def angles():
    out = HEADER
    # Lines of three lengths at 97 angles, each from its own point: many sub-pixel positions.
    for k in range(97):
        a = math.pi * k / 96
        for n, length in enumerate((6, 40, 150)):
            cx, cy = 450 + (k % 12) * 120 + n * 13, 150 + (k // 12) * 140 + n * 37
            dx, dy = round(length / 2 * math.cos(a)), round(length / 2 * math.sin(a))
            out += segment(cx - dx, cy - dy, cx + dx, cy + dy)
    # Lines shorter than the width, and points drawn as lines of one unit.
    for i in range(40):
        x, y = 420 + i * 37, 1330 + (i % 5) * 7
        out += segment(x, y, x + i % 3, y + (i // 3) % 2)
    # A star of 24 lines through one point, a grid of crossings, and a line drawn twice.
    for k in range(24):
        a = math.pi * k / 24
        out += segment(1700 - round(120 * math.cos(a)), 1300 - round(120 * math.sin(a)),
                       1700 + round(120 * math.cos(a)), 1300 + round(120 * math.sin(a)))
    for i in range(8):
        out += segment(400, 1200 + i * 9, 700, 1210 + i * 9) + segment(420 + i * 33, 1180, 410 + i * 35, 1290)
    out += segment(800, 1400, 1300, 1440) * 2
    return out


for name, data, rows in (("tables.plt", full_tables(True), "256"), ("tables-no-texts.plt", full_tables(False), "256"),
                         ("angles.plt", angles(), "4096")):
    path = os.path.join(work, name)
    open(path, "wb").write(data)
    for program, png in ((new, "new.png"), (old, "old.png")):
        subprocess.run([program, "--export", path, os.path.join(work, png)], check=True)
    subprocess.run([tool, path, os.path.join(work, "new.png"), os.path.join(work, "old.png"),
                    subrows or rows], check=True)
    print()
shutil.rmtree(work, ignore_errors=True)
