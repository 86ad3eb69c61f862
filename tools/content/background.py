#!/usr/bin/python3
"""Writes the play field's background animation "game/bg/bg.ssbp" (the text format of
docs/background-animation.md): the data set "bg" with twelve looks "normal/1" to "normal/12".

Every look has the same parts in the same order and the same length, so the player can blend
from one to another at the same frame: a sky gradient, four slow light beams, a turning glow
square and sixteen rising motes. The looks differ in their colours, the angle and direction of
the beams and the speed of the motes.

    tools/content/background.py OUT
"""

import colorsys
import math
import os
import random
import sys

FRAMES = 240  # 8 seconds at 30 frames a second
STEP = 8  # a key every 8 frames
W, H = 640, 1136

# (hue of the sky, hue of the light, beam angle in degrees, beams move right (1) or left (-1),
#  mote laps per loop)
LOOKS = [
    (0.58, 0.55, 20, 1, 1), (0.72, 0.80, -15, -1, 1), (0.86, 0.92, 30, 1, 2), (0.02, 0.08, -25, -1, 1),
    (0.10, 0.13, 12, 1, 2), (0.33, 0.40, -30, -1, 1), (0.47, 0.50, 25, 1, 2), (0.64, 0.60, -10, -1, 3),
    (0.93, 0.97, 35, 1, 1), (0.52, 0.15, -20, -1, 2), (0.78, 0.12, 15, 1, 1), (0.60, 0.60, 0, 1, 2),
]


def rgb(h, s, v):
    r, g, b = colorsys.hsv_to_rgb(h % 1.0, s, v)
    return [int(round(r * 255)), int(round(g * 255)), int(round(b * 255))]


def key(frame, x, y, w, h, rot, bottom, top=None):
    top = top or bottom
    nums = " ".join(f"{v:.1f}" for v in (x, y, w, h, rot))
    return f"key {frame} {nums} {' '.join(map(str, bottom))} {' '.join(map(str, top))}"


def look(number):
    sky_h, light_h, angle, direction, laps = LOOKS[number - 1]
    grey = number == 12
    sat = 0.15 if grey else 0.75
    rnd = random.Random(number)
    lines = [f"animation normal/{number} {FRAMES}"]
    lines.append("part sky")
    for f in range(0, FRAMES, STEP * 5):
        breath = 0.5 + 0.5 * math.sin(2 * math.pi * f / FRAMES)
        bottom = rgb(sky_h, sat, 0.10 + 0.04 * breath) + [255]
        top = rgb(sky_h + 0.05, sat * 0.9, 0.26 + 0.06 * breath) + [255]
        lines.append(key(f, 0, 0, W, H, 0, bottom, top))
    for b in range(4):
        lines.append(f"part beam{b + 1}")
        width = 50 + 30 * b
        for f in range(0, FRAMES, STEP):
            phase = (f / FRAMES + b / 4) % 1.0
            x = direction * (-420 + 840 * phase)
            # Fades in and out at the sides so the jump back is never seen.
            alpha = int(46 * math.sin(math.pi * phase) ** 2)
            lines.append(key(f, x, 0, width, 1700, angle, rgb(light_h, sat * 0.8, 0.9) + [alpha],
                             rgb(light_h + 0.04, sat * 0.5, 1.0) + [alpha // 3]))
    lines.append("part glow")
    for f in range(0, FRAMES, STEP):
        turn = 25.0 * math.sin(2 * math.pi * f / FRAMES)
        size = 380 + 60 * math.sin(2 * math.pi * f / FRAMES)
        lines.append(key(f, 0, 120, size, size, turn * direction, rgb(light_h, sat, 0.8) + [22],
                         rgb(sky_h, sat, 0.9) + [34]))
    for m in range(16):
        lines.append(f"part mote{m + 1}")
        x0 = rnd.uniform(-300, 300)
        size = rnd.uniform(8, 22)
        offset = rnd.random()
        spin = rnd.choice((-1, 1)) * rnd.uniform(90, 360)
        colour = rgb(light_h + rnd.uniform(-0.05, 0.05), sat * 0.6, 1.0)
        for f in range(0, FRAMES, STEP):
            phase = (laps * f / FRAMES + offset) % 1.0
            y = -620 + 1240 * phase
            x = x0 + 30 * math.sin(2 * math.pi * (phase * 2 + offset))
            alpha = int(150 * math.sin(math.pi * phase) ** 1.5)
            lines.append(key(f, x, y, size, size, spin * phase, colour + [alpha]))
    return lines


def build():
    out = ["# The play field's background: twelve looks of one design.", "velnari-anim 1", "dataset bg", "fps 30"]
    for n in range(1, 13):
        out += look(n)
    return "\n".join(out) + "\n"


def main():
    path = sys.argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(build())
        f.flush()
        os.fsync(f.fileno())
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
