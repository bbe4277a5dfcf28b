#!/usr/bin/python3
# Draws the built-in launcher wallpapers into "resources/App Data/Wallpapers".
# The files are committed; run this again (Debian packages python3-cairo and python3-pil) only to
# change them:
#   /usr/bin/python3 scripts/make-wallpapers.py
#
# Each is 640 x 1136 pixels (a phone screen at scale 2): soft gradients with a few shapes, as JPEG, and
# one flat one as PNG.
import io
import math
import os
import sys

import cairo
from PIL import Image

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "App Data", "Wallpapers")
WIDTH, HEIGHT = 640, 1136


def gradient(cr, top, bottom):
    pattern = cairo.LinearGradient(0, 0, 0, HEIGHT)
    pattern.add_color_stop_rgb(0, *top)
    pattern.add_color_stop_rgb(1, *bottom)
    cr.set_source(pattern)
    cr.paint()


def glow(cr, x, y, radius, colour, alpha):
    pattern = cairo.RadialGradient(x, y, 0, x, y, radius)
    pattern.add_color_stop_rgba(0, *colour, alpha)
    pattern.add_color_stop_rgba(1, *colour, 0)
    cr.set_source(pattern)
    cr.arc(x, y, radius, 0, 2 * math.pi)
    cr.fill()


def dusk(cr):
    gradient(cr, (0.16, 0.18, 0.42), (0.85, 0.45, 0.38))
    glow(cr, 460, 300, 260, (1.0, 0.85, 0.6), 0.55)
    glow(cr, 120, 900, 320, (0.4, 0.2, 0.6), 0.45)


def lagoon(cr):
    gradient(cr, (0.05, 0.45, 0.55), (0.02, 0.15, 0.3))
    for index in range(7):
        y = 180 + index * 140
        cr.set_source_rgba(1, 1, 1, 0.06 + index * 0.01)
        cr.move_to(0, y)
        cr.curve_to(200, y - 60, 440, y + 60, WIDTH, y)
        cr.line_to(WIDTH, y + 40)
        cr.curve_to(440, y + 100, 200, y - 20, 0, y + 40)
        cr.close_path()
        cr.fill()


def meadow(cr):
    gradient(cr, (0.75, 0.88, 0.65), (0.25, 0.5, 0.3))
    glow(cr, 320, 1136, 500, (0.95, 0.95, 0.6), 0.4)
    glow(cr, 80, 160, 220, (1, 1, 1), 0.5)


def blocks(cr):
    cr.set_source_rgb(0.93, 0.93, 0.95)
    cr.paint()
    colours = [(0.36, 0.55, 0.9), (0.95, 0.6, 0.3), (0.45, 0.75, 0.5), (0.85, 0.4, 0.5)]
    for index, colour in enumerate(colours):
        cr.set_source_rgb(*colour)
        cr.rectangle(80 + (index % 2) * 260, 200 + (index // 2) * 420, 220, 360)
        cr.fill()


WALLPAPERS = [
    ("Dusk.jpg", dusk),
    ("Lagoon.jpg", lagoon),
    ("Meadow.jpg", meadow),
    ("Blocks.png", blocks),
]


def render(draw):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, WIDTH, HEIGHT)
    cr = cairo.Context(surface)
    draw(cr)
    data = io.BytesIO()
    surface.write_to_png(data)
    data.seek(0)
    return Image.open(data).convert("RGB")


def main():
    os.makedirs(ROOT, exist_ok=True)
    for name, draw in WALLPAPERS:
        picture = render(draw)
        path = os.path.join(ROOT, name)
        if name.endswith(".png"):
            picture.save(path, "PNG", optimize=True)
        else:
            picture.save(path, "JPEG", quality=85, optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
