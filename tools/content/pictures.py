#!/usr/bin/python3
"""Draws every picture of the game into ASSETS (default: the repository's assets/).

One style throughout: a dark navy ground, the accent colour (56, 195, 253) for frames and
captions, white shapes where the game tints a picture itself (judgement words and digits).
The output is deterministic: the same sources give the same bytes.

    tools/content/pictures.py [ASSETS]
"""

import math
import os
import random
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.dirname(__file__))
import catalogue  # noqa: E402

ACCENT = (56, 195, 253)
GROUND = (12, 16, 30)
PANEL = (20, 28, 48)
EDGE = (34, 48, 78)
WHITE = (255, 255, 255)
PERFECT = (255, 0, 255)
GREAT = (255, 255, 0)
GOOD = (0, 255, 255)
MISS = (150, 160, 185)
W, H = 640, 1136

FONT_REGULAR = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
FONT_BOLD = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"

_fonts = {}


def font(size, bold=True):
    key = (size, bold)
    if key not in _fonts:
        path = FONT_BOLD if bold and os.path.exists(FONT_BOLD) else FONT_REGULAR
        _fonts[key] = ImageFont.truetype(path, size, index=0)
    return _fonts[key]


class Painter:
    """Writes pictures under one root and counts them."""

    def __init__(self, root):
        self.root = root
        self.count = 0

    def save(self, name, img):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if name.endswith(".jpg"):
            img.convert("RGB").save(path, quality=88, optimize=True)
        else:
            img.save(path, optimize=True)
        self.count += 1


# ---------------------------------------------------------------- drawing helpers

def canvas(w, h, fill=(0, 0, 0, 0)):
    return Image.new("RGBA", (w, h), fill)


def rgba(c, a=255):
    return (c[0], c[1], c[2], a)


def rounded(img, box, r, fill=None, outline=None, width=1):
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, r, fill=fill, outline=outline, width=width)


def glow(img, radius, strength=1.0):
    """Adds a soft halo of the picture's own colours behind it."""
    halo = img.filter(ImageFilter.GaussianBlur(radius))
    if strength != 1.0:
        a = np.asarray(halo).astype(np.float32)
        a[..., 3] = np.clip(a[..., 3] * strength, 0, 255)
        halo = Image.fromarray(a.astype(np.uint8))
    return Image.alpha_composite(halo, img)


def text_size(txt, f):
    l, t, r, b = f.getbbox(txt)
    return r - l, b - t, l, t


def draw_text(img, xy, txt, f, fill, anchor="mm", stroke=0, stroke_fill=None):
    d = ImageDraw.Draw(img)
    d.text(xy, txt, font=f, fill=fill, anchor=anchor, stroke_width=stroke, stroke_fill=stroke_fill)


def vertical_gradient(w, h, top, bottom):
    t = np.linspace(0, 1, h)[:, None, None]
    a = np.array(top, np.float32)[None, None, :]
    b = np.array(bottom, np.float32)[None, None, :]
    g = a + (b - a) * t
    g = np.repeat(g, w, axis=1)
    return Image.fromarray(g.astype(np.uint8), "RGB" if len(top) == 3 else "RGBA")


def caption(w, h, txt, size, colour=ACCENT, bold=True, halo=True):
    """A title picture: the text centred, in the accent colour with a faint glow."""
    img = canvas(w, h)
    draw_text(img, (w / 2, h / 2), txt, font(size, bold), rgba(colour))
    return glow(img, 4, 0.8) if halo else img


def starfield(img, seed, n, colour=(255, 255, 255)):
    rnd = random.Random(seed)
    d = ImageDraw.Draw(img)
    for _ in range(n):
        x, y = rnd.uniform(0, img.width), rnd.uniform(0, img.height)
        r = rnd.choice((0.6, 0.8, 1.0, 1.4))
        a = rnd.randint(60, 200)
        d.ellipse((x - r, y - r, x + r, y + r), fill=rgba(colour, a))


def backdrop(seed, tint, h=H, lines=True):
    """A full-screen dark ground with a tinted glow and faint diagonal light lines."""
    base = vertical_gradient(W, h, (8, 12, 24), (18, 24, 44)).convert("RGBA")
    yy, xx = np.mgrid[0:h, 0:W].astype(np.float32)
    rnd = random.Random(seed)
    light = np.zeros((h, W), np.float32)
    for _ in range(3):
        cx, cy, r = rnd.uniform(0, W), rnd.uniform(0, h), rnd.uniform(220, 420)
        light += np.exp(-((xx - cx) ** 2 + (yy - cy) ** 2) / (2 * r * r))
    light = np.clip(light, 0, 1.4) * 0.35
    arr = np.asarray(base).astype(np.float32)
    for i in range(3):
        arr[..., i] += light * tint[i]
    img = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))
    if lines:
        d = ImageDraw.Draw(img)
        for k in range(9):
            x0 = rnd.uniform(-W, W)
            d.line((x0, h, x0 + h * 0.6, 0), fill=rgba(tint, 18), width=rnd.choice((1, 2, 3)))
    starfield(img, seed + 1, 120)
    return img


# ---------------------------------------------------------------- play field ("game/")

NOTE_W, NOTE_H = 112, 40


def note_body(colour, w=NOTE_W, h=NOTE_H, mark=None):
    img = canvas(w + 16, h + 16)
    rounded(img, (8, 8, 8 + w - 1, 8 + h - 1), h // 2, fill=rgba(colour), outline=rgba(WHITE), width=3)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((20, 14, w - 4, 8 + h // 2 - 2), (h // 2 - 8), fill=(255, 255, 255, 90))
    if mark == "ring":
        cx, cy = 8 + w / 2, 8 + h / 2
        d.ellipse((cx - 9, cy - 9, cx + 9, cy + 9), outline=rgba(WHITE), width=4)
    if mark == "bar":
        cx, cy = 8 + w / 2, 8 + h / 2
        d.rectangle((cx - 18, cy - 3, cx + 18, cy + 3), fill=rgba(WHITE))
    return glow(img, 4, 0.9)


def arrow(colour, w=112, h=76):
    """An arrow pointing up; the game rotates it for the other directions."""
    img = canvas(w + 16, h + 16)
    d = ImageDraw.Draw(img)
    cx = (w + 16) / 2
    pts = [(cx, 8), (8 + w - 1, 8 + h * 0.62), (cx + w * 0.22, 8 + h * 0.62), (cx + w * 0.22, 8 + h - 1),
           (cx - w * 0.22, 8 + h - 1), (cx - w * 0.22, 8 + h * 0.62), (8, 8 + h * 0.62)]
    d.polygon(pts, fill=rgba(colour), outline=rgba(WHITE))
    d.line(pts + [pts[0]], fill=rgba(WHITE), width=3, joint="curve")
    return glow(img, 4, 0.9)


def field_pictures(p):
    p.save("game/1.png", note_body(ACCENT))
    p.save("game/2.png", arrow((255, 72, 150)))
    p.save("game/6.png", note_body((70, 230, 140), mark="bar"))
    p.save("game/7.png", note_body((70, 230, 140), mark="ring"))
    p.save("game/8.png", arrow((255, 170, 40)))
    # The hold bar grows from the start note: 100 percent is 2000 units, so a hold bar reaches
    # its end note when the end is (percent x 20) units above the start.
    bar = canvas(84, 2000)
    arr = np.zeros((2000, 84, 4), np.uint8)
    x = np.arange(84)
    edge = np.clip(1 - np.abs(x - 41.5) / 42.0, 0, 1) ** 0.5
    arr[..., 0], arr[..., 1], arr[..., 2] = 70, 230, 140
    arr[..., 3] = (70 + 110 * edge)[None, :].astype(np.uint8)
    arr[:, :3, :3] = 255
    arr[:, -3:, :3] = 255
    arr[:, :3, 3] = 200
    arr[:, -3:, 3] = 200
    bar = Image.fromarray(arr)
    p.save("game/9.png", bar)
    line = canvas(620, 6)
    rounded(line, (0, 0, 619, 5), 3, fill=(200, 225, 255, 150))
    p.save("game/bar.png", line)

    lane = canvas(118, H)
    la = np.zeros((H, 118, 4), np.uint8)
    la[..., :3] = (16, 24, 44)
    fade = np.clip(np.linspace(0, 1, H) * 1.6, 0, 1)[::-1]  # fades out toward the top
    la[..., 3] = (120 * (0.35 + 0.65 * fade))[:, None].astype(np.uint8)
    la[:, :2, :3] = ACCENT
    la[:, :2, 3] = (110 * fade)[:, None].astype(np.uint8)
    la[:, -2:, :3] = ACCENT
    la[:, -2:, 3] = (110 * fade)[:, None].astype(np.uint8)
    lane = Image.fromarray(la)
    p.save("game/lane.png", lane)

    marker = canvas(118, 56)
    rounded(marker, (6, 6, 111, 49), 22, outline=rgba(ACCENT), width=4, fill=rgba(ACCENT, 40))
    p.save("game/judgment01.png", glow(marker, 3))
    jl = canvas(640, 16)
    rounded(jl, (0, 4, 639, 11), 4, fill=rgba(WHITE, 235))
    p.save("game/judgment02.png", glow(jl, 3))
    pulse = np.zeros((80, 640, 4), np.uint8)
    yy = np.abs(np.arange(80) - 39.5)[:, None]
    xx = np.abs(np.arange(640) - 319.5)[None, :]
    a = np.exp(-(yy / 14) ** 2) * np.clip(1 - (xx / 320) ** 4, 0, 1)
    pulse[..., :3] = ACCENT
    pulse[..., 3] = (a * 230).astype(np.uint8)
    p.save("game/judgment03.png", Image.fromarray(pulse))

    light = np.zeros((640, 118, 4), np.uint8)
    t = np.linspace(1, 0, 640)[:, None]
    x = np.abs(np.arange(118) - 58.5)[None, :] / 59
    light[..., :3] = (120, 220, 255)
    light[..., 3] = (200 * t ** 1.5 * (1 - x ** 3)).astype(np.uint8)
    img = Image.fromarray(light[::-1].copy())  # anchored at its bottom: brightest at the line
    p.save("game/effect_lane.png", img)

    # The overlay above the field: the header band behind the score, gauges and title.
    over = canvas(W, H)
    oa = np.zeros((H, W, 4), np.uint8)
    band = 96
    oa[:band, :, :3] = (10, 14, 26)
    oa[:band, :, 3] = 235
    grad = np.linspace(235, 0, 40).astype(np.uint8)
    oa[band:band + 40, :, :3] = (10, 14, 26)
    oa[band:band + 40, :, 3] = grad[:, None]
    oa[band - 2:band, :, :3] = ACCENT
    oa[band - 2:band, :, 3] = 200
    vign = np.clip((np.abs(np.arange(W) - 319.5) / 320) ** 6 * 150, 0, 150).astype(np.uint8)
    oa[band:, :, 3] = np.maximum(oa[band:, :, 3], vign[None, :])
    over = Image.fromarray(oa)
    p.save("game/background_game01.png", over)

    # Time bar: frame, bar and cursor (the bar runs 526 units from its left end).
    frame = canvas(534, 14)
    rounded(frame, (0, 0, 533, 13), 6, outline=rgba(ACCENT, 200), width=2, fill=(0, 0, 0, 120))
    p.save("game/time03.png", frame)
    bar = canvas(526, 6)
    rounded(bar, (0, 0, 525, 5), 3, fill=rgba(ACCENT))
    p.save("game/time02.png", bar)
    cur = canvas(18, 24)
    d = ImageDraw.Draw(cur)
    d.polygon([(9, 2), (16, 12), (9, 22), (2, 12)], fill=rgba(WHITE), outline=rgba(ACCENT))
    p.save("game/time01.png", glow(cur, 2))

    # Groove gauge: 300 units for 0..100, the clear line at 80 (240 units), the overflow part
    # (80..100) 60 units long on its own bar.
    gframe = canvas(306, 18)
    rounded(gframe, (0, 0, 305, 17), 6, outline=rgba(ACCENT, 220), width=2, fill=(0, 0, 0, 140))
    p.save("game/groove05.png", gframe)
    g3 = np.zeros((10, 300, 4), np.uint8)
    ramp = np.linspace(0, 1, 300)[None, :]
    g3[..., 0] = (40 + 60 * ramp).astype(np.uint8)
    g3[..., 1] = (150 + 80 * ramp).astype(np.uint8)
    g3[..., 2] = 253
    g3[..., 3] = 255
    p.save("game/groove03.png", Image.fromarray(g3))
    g2 = canvas(60, 10)
    rounded(g2, (0, 0, 59, 9), 2, fill=(255, 120, 220, 255))
    p.save("game/groove02.png", g2)
    mark = canvas(6, 22)
    rounded(mark, (1, 0, 4, 21), 1, fill=rgba(WHITE))
    p.save("game/groove04.png", mark)
    clr = canvas(52, 18)
    draw_text(clr, (26, 9), "CLEAR", font(12), rgba(WHITE))
    p.save("game/groove01.png", clr)

    pause = canvas(72, 72)
    d = ImageDraw.Draw(pause)
    d.ellipse((4, 4, 67, 67), outline=rgba(ACCENT), width=4, fill=(0, 0, 0, 150))
    d.rectangle((25, 22, 31, 49), fill=rgba(ACCENT))
    d.rectangle((40, 22, 46, 49), fill=rgba(ACCENT))
    p.save("game/button_pause.png", glow(pause, 3))

    judge_pictures(p)
    banners(p)
    effects(p)
    clear_frames(p)


def judge_word(txt, width, colour=WHITE):
    img = canvas(width, 40)
    f = font(30)
    draw_text(img, (width / 2, 20), txt, f, rgba(colour), stroke=2, stroke_fill=(30, 30, 40, 255))
    return img


def judge_pictures(p):
    # White words: the game tints them magenta, yellow or cyan.
    p.save("game/judge/perfect.png", judge_word("PERFECT", 176))
    p.save("game/judge/great.png", judge_word("GREAT", 128))
    p.save("game/judge/good.png", judge_word("GOOD", 108))
    p.save("game/judge/miss.png", judge_word("MISS", 108, MISS))
    for n in range(10):
        img = canvas(24, 40)
        draw_text(img, (12, 20), str(n), font(30), rgba(WHITE), stroke=2, stroke_fill=(30, 30, 40, 255))
        p.save(f"game/judge/{n}.png", img)


def banner(txt, colour, sub=None):
    img = canvas(600, 150)
    d = ImageDraw.Draw(img)
    d.rectangle((0, 40, 599, 110), fill=(0, 0, 0, 150))
    d.line((0, 40, 599, 40), fill=rgba(colour), width=3)
    d.line((0, 110, 599, 110), fill=rgba(colour), width=3)
    draw_text(img, (300, 75), txt, font(58), rgba(colour), stroke=3, stroke_fill=(255, 255, 255, 255))
    return glow(img, 8)


def banners(p):
    p.save("game/c_allperfect.png", banner("ALL PERFECT", PERFECT))
    p.save("game/c_fullchain.png", banner("FULL CHAIN", GREAT))
    p.save("game/c_clear.png", banner("CLEAR", ACCENT))
    p.save("game/c_failed.png", banner("FAILED", (230, 70, 90)))


def effects(p):
    """Hit effects: 1 tap (ring burst), 2 flick (upward streak), 3 release (green bloom),
    4 hold-end flick (amber streak). Seven frames each."""
    size = 220
    c = size / 2
    for frame in range(1, 8):
        t = (frame - 0.5) / 7.0  # the last frame still shows the effect, nearly gone
        fade = int(255 * (1 - t) ** 0.8)
        # 1: expanding ring with sparks
        img = canvas(size, size)
        d = ImageDraw.Draw(img)
        r = 20 + 80 * t ** 0.7
        d.ellipse((c - r, c - r, c + r, c + r), outline=rgba(ACCENT, fade), width=max(2, int(12 * (1 - t))))
        r2 = 10 + 40 * t
        d.ellipse((c - r2, c - r2, c + r2, c + r2), fill=rgba(WHITE, int(fade * 0.6)))
        for k in range(8):
            ang = k * math.pi / 4 + 0.3
            s0, s1 = r * 0.9, r * 1.15
            d.line((c + s0 * math.cos(ang), c + s0 * math.sin(ang), c + s1 * math.cos(ang), c + s1 * math.sin(ang)),
                   fill=rgba(WHITE, fade), width=3)
        p.save(f"game/effect/e1-{frame}.png", glow(img, 5))
        # 2 and 4: a streak shooting upward (rotated by the game for other directions)
        for eff, colour in ((2, (255, 72, 150)), (4, (255, 170, 40))):
            img = canvas(size, size)
            d = ImageDraw.Draw(img)
            top = c - 100 * t ** 0.6
            w = 34 * (1 - t) + 6
            d.polygon([(c, top - 10), (c + w, c + 10), (c - w, c + 10)], fill=rgba(colour, fade))
            d.ellipse((c - w * 0.8, c - w * 0.5 + 10, c + w * 0.8, c + w * 0.5 + 10), fill=rgba(WHITE, fade))
            for k in (-1, 1):
                d.line((c + k * w * 1.4, c + 20, c + k * w * 0.6, top + 30), fill=rgba(WHITE, int(fade * 0.7)), width=2)
            p.save(f"game/effect/e{eff}-{frame}.png", glow(img, 5))
        # 3: a soft green bloom
        img = canvas(size, size)
        d = ImageDraw.Draw(img)
        for k in range(6):
            ang = k * math.pi / 3 + t
            rr = 25 + 60 * t
            x, y = c + rr * math.cos(ang), c + rr * math.sin(ang)
            s = 14 * (1 - t) + 4
            d.ellipse((x - s, y - s, x + s, y + s), fill=(70, 230, 140, fade))
        r = 16 + 50 * t
        d.ellipse((c - r, c - r, c + r, c + r), outline=(180, 255, 210, fade), width=4)
        p.save(f"game/effect/e3-{frame}.png", glow(img, 6))


def clear_frames(p):
    """The clear animation: a ring of light that opens, with stars flying out (15 frames,
    shown at twice their size)."""
    size = 320
    c = size / 2
    rnd = random.Random(7)
    stars = [(rnd.uniform(0, 2 * math.pi), rnd.uniform(0.5, 1.0), rnd.choice((ACCENT, PERFECT, GREAT, WHITE)))
             for _ in range(18)]
    for frame in range(1, 16):
        t = (frame - 1) / 14.0
        img = canvas(size, size)
        d = ImageDraw.Draw(img)
        fade = int(255 * (1 - t ** 2))
        r = 30 + 120 * math.sin(t * math.pi / 2)
        d.ellipse((c - r, c - r, c + r, c + r), outline=rgba(ACCENT, fade), width=max(2, int(14 * (1 - t))))
        r2 = r * 0.7
        d.ellipse((c - r2, c - r2, c + r2, c + r2), outline=rgba(WHITE, int(fade * 0.7)), width=3)
        for ang, speed, colour in stars:
            rr = 20 + 140 * speed * t
            x, y = c + rr * math.cos(ang), c + rr * math.sin(ang)
            s = 7 * (1 - t) + 2
            pts = [(x + s * math.cos(ang + k * math.pi / 2) * (1 if k % 2 == 0 else 0.4),
                    y + s * math.sin(ang + k * math.pi / 2) * (1 if k % 2 == 0 else 0.4)) for k in range(4)]
            d.polygon(pts, fill=rgba(colour, fade))
        p.save(f"game/clear/{frame}.png", glow(img, 5))


# ---------------------------------------------------------------- screens ("res/")

def button(w, h, label=None, icon=None, size=26):
    img = canvas(w, h)
    rounded(img, (3, 3, w - 4, h - 4), min(h // 2 - 3, 18), fill=(18, 26, 46, 240), outline=rgba(ACCENT), width=3)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((10, 8, w - 11, h // 2 - 2), 10, fill=(255, 255, 255, 22))
    if label:
        draw_text(img, (w / 2, h / 2), label, font(size), rgba(ACCENT))
    if icon:
        icon(d, w, h)
    return glow(img, 3, 0.7)


def round_button(draw_icon, r=38):
    size = 2 * r + 8
    img = canvas(size, size)
    d = ImageDraw.Draw(img)
    d.ellipse((4, 4, size - 5, size - 5), fill=(18, 26, 46, 240), outline=rgba(ACCENT), width=3)
    draw_icon(d, size / 2, size / 2)
    return glow(img, 3, 0.7)


def icon_cross(d, cx, cy):
    for s in (1, -1):
        d.line((cx - 14, cy - 14 * s, cx + 14, cy + 14 * s), fill=rgba(ACCENT), width=6)


def icon_back(d, cx, cy):
    d.line((cx + 8, cy - 16, cx - 8, cy, cx + 8, cy + 16), fill=rgba(ACCENT), width=6, joint="curve")


def icon_link(d, cx, cy):
    d.rounded_rectangle((cx - 16, cy - 10, cx + 4, cy + 10), 8, outline=rgba(ACCENT), width=4)
    d.rounded_rectangle((cx - 4, cy - 10, cx + 16, cy + 10), 8, outline=rgba(ACCENT), width=4)


def icon_crown(d, cx, cy, colour=ACCENT, s=1.0):
    pts = [(cx - 18 * s, cy + 12 * s), (cx - 20 * s, cy - 10 * s), (cx - 8 * s, cy), (cx, cy - 16 * s),
           (cx + 8 * s, cy), (cx + 20 * s, cy - 10 * s), (cx + 18 * s, cy + 12 * s)]
    d.polygon(pts, fill=rgba(colour))


def icon_play(d, cx, cy):
    d.polygon([(cx - 10, cy - 16), (cx + 16, cy), (cx - 10, cy + 16)], fill=rgba(ACCENT))


def icon_stop(d, cx, cy):
    d.rectangle((cx - 13, cy - 13, cx + 13, cy + 13), fill=rgba((255, 110, 150)))


def icon_triangle(d, cx, cy):
    # Points left: the game rotates it by 180 degrees for the "raise" arrow.
    d.polygon([(cx - 16, cy), (cx + 12, cy - 18), (cx + 12, cy + 18)], fill=rgba(ACCENT))


def board(w, h, highlight=False, strong=False):
    img = canvas(w, h)
    if highlight:
        rounded(img, (2, 2, w - 3, h - 3), 14, fill=rgba(ACCENT, 70), outline=rgba(WHITE), width=3)
        return glow(img, 4)
    rounded(img, (2, 2, w - 3, h - 3), 14, fill=(16, 22, 40, 225), outline=rgba(ACCENT, 200 if strong else 130), width=2)
    d = ImageDraw.Draw(img)
    d.line((18, 6, w - 19, 6), fill=(255, 255, 255, 40), width=1)
    return img


def popup(w, h, title_band=True):
    img = canvas(w, h)
    rounded(img, (2, 2, w - 3, h - 3), 22, fill=(14, 20, 38, 245), outline=rgba(ACCENT), width=3)
    d = ImageDraw.Draw(img)
    if title_band:
        d.line((30, 86, w - 31, 86), fill=rgba(ACCENT, 120), width=2)
    return glow(img, 5, 0.6)


def tab(label, on, draw_icon):
    w, h = 150, 80
    img = canvas(w, h)
    if on:
        rounded(img, (4, 4, w - 5, h - 5), 16, fill=rgba(ACCENT, 60), outline=rgba(ACCENT), width=3)
    colour = ACCENT if on else (110, 130, 160)
    d = ImageDraw.Draw(img)
    draw_icon(d, w / 2, 30, colour)
    draw_text(img, (w / 2, 62), label, font(17), rgba(colour))
    return glow(img, 3, 0.6) if on else img


def tab_play(d, cx, cy, colour):
    d.polygon([(cx - 10, cy - 14), (cx + 14, cy), (cx - 10, cy + 14)], fill=rgba(colour))


def tab_listen(d, cx, cy, colour):
    d.arc((cx - 16, cy - 16, cx + 16, cy + 16), 180, 360, fill=rgba(colour), width=4)
    d.rectangle((cx - 18, cy, cx - 10, cy + 14), fill=rgba(colour))
    d.rectangle((cx + 10, cy, cx + 18, cy + 14), fill=rgba(colour))


def tab_others(d, cx, cy, colour):
    for k in (-14, 0, 14):
        d.ellipse((cx + k - 4, cy - 4, cx + k + 4, cy + 4), fill=rgba(colour))


def header_footer(p):
    for name, top in (("res/header_common.png", False), ("res/footer_common.png", True)):
        img = canvas(W, 96)
        a = np.zeros((96, W, 4), np.uint8)
        a[..., :3] = (10, 14, 28)
        a[..., 3] = 240
        edge = 0 if top else 94
        a[edge:edge + 2, :, :3] = ACCENT
        a[edge:edge + 2, :, 3] = 220
        img = Image.fromarray(a)
        p.save(name, img)


def screen_pictures(p, artists, songs):
    header_footer(p)
    p.save("res/background_title.jpg", title_background())
    for name, seed, tint in (("background_play", 11, ACCENT), ("background_listen", 12, (140, 110, 255)),
                             ("background_others", 13, (60, 230, 170)), ("background_entrance", 14, ACCENT)):
        p.save(f"res/{name}.jpg", backdrop(seed, tint))
    res_bg = canvas(W, H)
    ra = np.zeros((H, W, 4), np.uint8)
    ra[..., :3] = (8, 12, 24)
    ra[..., 3] = 200
    res_bg = Image.fromarray(ra)
    p.save("res/background_result.png", res_bg)

    for name, txt in (("character_play", "PLAY"), ("character_listen", "LISTEN"), ("character_others", "OTHERS"),
                      ("character_result", "RESULT")):
        p.save(f"res/{name}.png", caption(320, 60, txt, 36))

    p.save("res/button_common.png", button(210, 70))
    p.save("res/button_cancel.png", round_button(icon_cross))
    p.save("res/button_back.png", round_button(icon_back))
    p.save("res/button_link.png", round_button(icon_link))
    p.save("res/button_ranking.png", round_button(lambda d, x, y: icon_crown(d, x, y + 2)))
    p.save("res/button_play.png", round_button(icon_play, 32))
    p.save("res/button_stop.png", round_button(icon_stop, 32))
    p.save("res/button_triangle.png", round_button(icon_triangle, 30))

    for name, label, ic in (("play", "PLAY", tab_play), ("listen", "LISTEN", tab_listen), ("others", "OTHERS", tab_others)):
        p.save(f"res/navigation_{name}_off.png", tab(label, False, ic))
        p.save(f"res/navigation_{name}_on.png", tab(label, True, ic))

    p.save("res/board_common01.png", board(600, 104))
    p.save("res/board_common01_on.png", board(600, 104, highlight=True))
    p.save("res/board_common02.png", board(620, 136, strong=True))
    p.save("res/board_common03.png", board(600, 104))
    p.save("res/board_common03_on.png", board(600, 104, highlight=True))
    p.save("res/board_result01.png", board(620, 110, strong=True))
    p.save("res/board_result02.png", board(620, 170, strong=True))
    p.save("res/board_result03.png", board(620, 300, strong=True))
    p.save("res/popup_common01.png", popup(580, 420))
    p.save("res/popup_common02.png", popup(600, 720))
    p.save("res/popup_enterusername.png", popup(580, 420))
    p.save("res/popup_ranking.png", popup(600, 700))
    p.save("res/popup_select.png", popup(620, 820, title_band=False))

    box = canvas(80, 80)
    rounded(box, (2, 2, 77, 77), 14, fill=(6, 10, 20, 240), outline=rgba(ACCENT), width=2)
    p.save("res/80.png", box)

    new = canvas(64, 30)
    rounded(new, (1, 1, 62, 28), 12, fill=(255, 60, 120, 255))
    draw_text(new, (32, 15), "NEW", font(16), rgba(WHITE))
    p.save("res/character_new.png", new)

    spinner = canvas(96, 96)
    d = ImageDraw.Draw(spinner)
    for k in range(12):
        ang = k * math.pi / 6
        a = int(40 + 215 * k / 11)
        d.line((48 + 22 * math.cos(ang), 48 + 22 * math.sin(ang), 48 + 40 * math.cos(ang), 48 + 40 * math.sin(ang)),
               fill=rgba(ACCENT, a), width=7)
    p.save("res/preloader01.png", spinner)
    base = canvas(72, 72)
    ImageDraw.Draw(base).ellipse((2, 2, 69, 69), fill=(10, 14, 28, 220), outline=rgba(ACCENT, 160), width=2)
    p.save("res/preloader02.png", base)

    difficulty_icons(p)
    rank_pictures(p)
    others_icons(p)
    titles(p)
    help_frames(p)
    artwork(p, artists, songs)


DIFFICULTIES = ((1, "EASY", "E", (90, 220, 120)), (2, "NORMAL", "N", (255, 190, 60)), (3, "HARD", "H", (255, 80, 110)))


def difficulty_icons(p):
    for n, name, letter, colour in DIFFICULTIES:
        s = canvas(40, 24)
        rounded(s, (1, 1, 38, 22), 6, fill=rgba(colour))
        draw_text(s, (20, 12), letter, font(16), (10, 14, 28, 255))
        p.save(f"res/icon_dif{n}_s.png", s)
        # 96 wide: at the song cover's right it keeps clear of the panel's border.
        m = canvas(96, 40)
        rounded(m, (1, 1, 94, 38), 12, fill=rgba(colour))
        draw_text(m, (48, 20), name, font(18), (10, 14, 28, 255))
        p.save(f"res/icon_dif{n}_m.png", m)
        l = canvas(96, 96)
        d = ImageDraw.Draw(l)
        d.rounded_rectangle((4, 4, 91, 91), 20, fill=(14, 20, 38, 255), outline=rgba(colour), width=4)
        draw_text(l, (48, 42), letter, font(44), rgba(colour))
        for k in range(3):
            on = k < n
            x = 30 + k * 18
            d.ellipse((x - 6, 72, x + 6, 84), fill=rgba(colour) if on else (60, 70, 90, 255))
        p.save(f"res/icon_dif{n}_l.png", glow(l, 3, 0.6))


RANKS = {0: ("-", (110, 120, 140)), 3: ("C", (140, 170, 200)), 4: ("B", (90, 220, 120)), 5: ("A", ACCENT),
         6: ("AA", (255, 190, 60)), 7: ("S", (255, 110, 200)), 8: ("SS", (255, 240, 120))}


def rank_letter(txt, colour, w, h, size, shine=False, mark_drop=0):
    """A rank's letters centred in the picture; the no-rating dash is centred `mark_drop` below
    the middle (where the rating caption's line runs beside a medium picture)."""
    img = canvas(w, h)
    if shine:
        a = np.zeros((h, w, 4), np.uint8)
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        rr = np.sqrt(((xx - w / 2) / (w / 2)) ** 2 + ((yy - h / 2) / (h / 2)) ** 2)
        a[..., :3] = 255
        a[..., 3] = (np.clip(1 - rr, 0, 1) ** 1.5 * 230).astype(np.uint8)
        img = Image.fromarray(a)
        d = ImageDraw.Draw(img)
        for k in range(8):
            ang = k * math.pi / 4
            d.line((w / 2, h / 2, w / 2 + w * 0.5 * math.cos(ang), h / 2 + h * 0.5 * math.sin(ang)),
                   fill=(255, 255, 255, 160), width=3)
        return img.filter(ImageFilter.GaussianBlur(2))
    draw_text(img, (w / 2, h / 2), txt, font(size), rgba(colour), stroke=max(1, size // 14),
              stroke_fill=(255, 255, 255, 255) if size > 30 else (20, 24, 40, 255))
    img = glow(img, max(2, size // 12), 0.8)
    if txt == "-" and mark_drop:
        top, bottom = img.getbbox()[1], img.getbbox()[3]
        shift = round(h / 2 + mark_drop - (top + bottom) / 2)
        moved = canvas(w, h)
        moved.paste(img, (0, shift))
        img = moved
    return img


def rank_pictures(p):
    for n, (txt, colour) in RANKS.items():
        p.save(f"res/character/{n}_s.png", rank_letter(txt, colour, 40, 26, 18))
        # Beside a medium picture the "RATING" caption runs 18 below the picture's middle.
        p.save(f"res/character/{n}_m.png", rank_letter(txt, colour, 96, 64, 44, mark_drop=18))
        p.save(f"res/character/{n}_l.png", rank_letter(txt, colour, 150, 100, 72))
        p.save(f"res/character/{n}_ls.png", rank_letter(txt, colour, 150, 100, 72, shine=True))


def others_icons(p):
    def frame():
        img = canvas(96, 96)
        rounded(img, (4, 4, 91, 91), 20, fill=(14, 20, 38, 255), outline=rgba(ACCENT), width=3)
        return img

    img = frame()  # 1: how to play
    draw_text(img, (48, 48), "?", font(54), rgba(ACCENT))
    p.save("res/icon_1.png", img)
    img = frame()  # 2: user info
    d = ImageDraw.Draw(img)
    d.ellipse((34, 20, 62, 48), fill=rgba(ACCENT))
    d.chord((20, 52, 76, 100), 180, 360, fill=rgba(ACCENT))
    p.save("res/icon_2.png", img)
    img = frame()  # 3: name change
    d = ImageDraw.Draw(img)
    d.polygon([(28, 70), (30, 56), (62, 24), (74, 36), (42, 68)], fill=rgba(ACCENT))
    d.line((24, 76, 72, 76), fill=rgba(ACCENT), width=3)
    p.save("res/icon_3.png", img)
    img = frame()  # 4: settings (not listed, kept for completeness of the series)
    d = ImageDraw.Draw(img)
    d.ellipse((26, 26, 70, 70), outline=rgba(ACCENT), width=8)
    p.save("res/icon_4.png", img)
    img = frame()  # 5: credits
    d = ImageDraw.Draw(img)
    pts = [(48 + (30 if k % 2 == 0 else 13) * math.cos(-math.pi / 2 + k * math.pi / 5),
            50 + (30 if k % 2 == 0 else 13) * math.sin(-math.pi / 2 + k * math.pi / 5)) for k in range(10)]
    d.polygon(pts, fill=rgba(ACCENT))
    p.save("res/icon_5.png", img)
    img = frame()  # 6: review
    d = ImageDraw.Draw(img)
    d.ellipse((24, 28, 50, 54), fill=(255, 110, 160, 255))
    d.ellipse((46, 28, 72, 54), fill=(255, 110, 160, 255))
    d.polygon([(26, 46), (70, 46), (48, 74)], fill=(255, 110, 160, 255))
    p.save("res/icon_6.png", img)
    img = frame()  # 7: key settings
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((16, 28, 79, 68), 6, outline=rgba(ACCENT), width=3)
    for top in (35, 45):
        for k in range(5):
            d.rectangle((24 + k * 10, top, 30 + k * 10, top + 6), fill=rgba(ACCENT))
    d.rectangle((32, 56, 63, 61), fill=rgba(ACCENT))
    p.save("res/icon_7.png", img)
    img = frame()
    draw_text(img, (48, 48), "…", font(40), (110, 130, 160, 255))
    p.save("res/icon_comingsoon.png", img)
    img = canvas(64, 64)
    # The crown stays well inside its picture: it is placed 32 from the rankings panels' edges.
    icon_crown(ImageDraw.Draw(img), 32, 34, GREAT, 1.0)
    p.save("res/icon_ranking.png", glow(img, 3))


TITLES = {
    "pause": ("ポーズ", "PAUSE"),
    "settings": ("設定", "SETTINGS"),
    "credits": ("クレジット", "CREDITS"),
    "rateourapp": ("アプリを評価", "RATE OUR APP"),
    "enterusername": ("ユーザー名を入力", "ENTER USER NAME"),
    "changeusername": ("ユーザー名の変更", "CHANGE USER NAME"),
    "userinfo": ("ユーザー情報", "USER INFO"),
}


def titles(p):
    for key, (jpn, eng) in TITLES.items():
        p.save(f"res/jpn_character_{key}.png", caption(420, 64, jpn, 36))
        p.save(f"res/eng_character_{key}.png", caption(420, 64, eng, 36))
    p.save("res/how/jpn_character_howtoplay.png", caption(420, 64, "遊び方", 36))
    p.save("res/how/eng_character_howtoplay.png", caption(420, 64, "HOW TO PLAY", 36))
    for lang, sub in (("jpn", "ヴェルナリ・ミュージック"), ("eng", "RHYTHM GAME")):
        img = canvas(560, 240)
        draw_text(img, (280, 100), "VELNARI", font(96), rgba(WHITE), stroke=4, stroke_fill=rgba(ACCENT))
        draw_text(img, (280, 190), sub, font(34), rgba(ACCENT))
        d = ImageDraw.Draw(img)
        d.line((60, 160, 500, 160), fill=rgba(ACCENT, 200), width=2)
        p.save(f"res/{lang}_character_velnarimusic.png", glow(img, 8))


def title_background():
    img = backdrop(21, ACCENT)
    d = ImageDraw.Draw(img)
    # Five lanes running into the distance under the logo.
    vx, vy = W / 2, 560
    for k in range(6):
        x = -200 + k * 208
        d.line((x, H, vx + (x - vx) * 0.05, vy), fill=rgba(ACCENT, 70), width=2)
    for k in range(10):
        y = vy + (H - vy) * (k / 10) ** 1.8
        d.line((0, y, W, y), fill=rgba(ACCENT, 25 + 5 * k), width=1)
    return img


# ---------------------------------------------------------------- help frames

def mini_field(seed=0):
    """A small play field for the help frames: 520 x 480, five lanes and the judgement line."""
    w, h = 520, 480
    img = canvas(w, h)
    rounded(img, (0, 0, w - 1, h - 1), 18, fill=(8, 12, 24, 255), outline=rgba(ACCENT, 120), width=2)
    d = ImageDraw.Draw(img)
    for k in range(5):
        x = 60 + k * 100
        d.rectangle((x - 46, 10, x + 46, h - 11), fill=(18, 26, 46, 255))
    d.line((12, 380, w - 13, 380), fill=rgba(WHITE), width=4)
    for k in range(5):
        x = 60 + k * 100
        d.rounded_rectangle((x - 44, 366, x + 44, 394), 12, outline=rgba(ACCENT), width=3)
    return img


def lane_x(lane):
    return 60 + (lane - 1) * 100


def paste_center(img, pic, x, y, scale=1.0, rotate=0):
    if scale != 1.0:
        pic = pic.resize((int(pic.width * scale), int(pic.height * scale)), Image.LANCZOS)
    if rotate:
        pic = pic.rotate(-rotate, expand=True, resample=Image.BICUBIC)
    img.alpha_composite(pic, (int(x - pic.width / 2), int(y - pic.height / 2)))


def finger(img, x, y, pressed=True):
    d = ImageDraw.Draw(img)
    r = 26
    if pressed:
        d.ellipse((x - r - 10, y - r - 10, x + r + 10, y + r + 10), outline=(255, 255, 255, 120), width=3)
    d.ellipse((x - r, y - r, x + r, y + r), fill=(255, 220, 200, 230), outline=(255, 255, 255, 255), width=3)
    d.rounded_rectangle((x - 18, y + 10, x + 18, y + 90), 16, fill=(255, 220, 200, 230))


def help_label(img, txt, colour=WHITE):
    draw_text(img, (img.width / 2, 40), txt, font(30), rgba(colour), stroke=2, stroke_fill=(0, 0, 0, 255))


def help_frames(p):
    tap = note_body(ACCENT, 84, 30)
    flick = arrow((255, 72, 150), 84, 58)
    hold = note_body((70, 230, 140), 84, 30, mark="bar")
    release = note_body((70, 230, 140), 84, 30, mark="ring")
    ring = Image.open(os.path.join(p.root, "game/effect/e1-3.png"))
    streak = Image.open(os.path.join(p.root, "game/effect/e2-3.png"))
    bloom = Image.open(os.path.join(p.root, "game/effect/e3-3.png"))

    def hold_bar(img, lane, y0, y1):
        d = ImageDraw.Draw(img)
        x = lane_x(lane)
        d.rectangle((x - 28, y1, x + 28, y0), fill=(70, 230, 140, 140), outline=(255, 255, 255, 200))

    # 1: the field, notes coming down toward the line
    img = mini_field()
    paste_center(img, tap, lane_x(2), 120)
    paste_center(img, tap, lane_x(4), 220)
    d = ImageDraw.Draw(img)
    for lane in (2, 4):
        d.line((lane_x(lane), 250 if lane == 4 else 150, lane_x(lane), 340), fill=(255, 255, 255, 90), width=2)
    help_label(img, "NOTES ▼ LINE")
    p.save("res/how/1.png", img)
    # 2-4: tap
    img = mini_field()
    paste_center(img, tap, lane_x(3), 250)
    help_label(img, "TAP", ACCENT)
    p.save("res/how/2.png", img)
    img = mini_field()
    paste_center(img, tap, lane_x(3), 380)
    finger(img, lane_x(3), 392)
    help_label(img, "TAP", ACCENT)
    p.save("res/how/3.png", img)
    img = mini_field()
    paste_center(img, ring, lane_x(3), 380, 0.9)
    finger(img, lane_x(3) + 12, 430, pressed=False)
    help_label(img, "PERFECT", PERFECT)
    p.save("res/how/4.png", img)
    # 5-8: flick
    img = mini_field()
    paste_center(img, flick, lane_x(2), 250)
    paste_center(img, flick, lane_x(4), 250, rotate=90)
    help_label(img, "FLICK", (255, 72, 150))
    p.save("res/how/5.png", img)
    img = mini_field()
    paste_center(img, flick, lane_x(2), 380)
    finger(img, lane_x(2), 392)
    help_label(img, "FLICK", (255, 72, 150))
    p.save("res/how/6.png", img)
    img = mini_field()
    paste_center(img, flick, lane_x(2), 380)
    d = ImageDraw.Draw(img)
    d.line((lane_x(2), 392, lane_x(2), 300), fill=(255, 255, 255, 200), width=6)
    d.polygon([(lane_x(2) - 16, 306), (lane_x(2) + 16, 306), (lane_x(2), 282)], fill=(255, 255, 255, 220))
    finger(img, lane_x(2), 330)
    help_label(img, "FLICK ▲", (255, 72, 150))
    p.save("res/how/7.png", img)
    img = mini_field()
    paste_center(img, streak, lane_x(2), 360, 0.9)
    finger(img, lane_x(2), 300, pressed=False)
    help_label(img, "PERFECT", PERFECT)
    p.save("res/how/8.png", img)
    # 9-11: hold and release
    for number, release_y, text in ((9, 150, "HOLD"), (10, 300, "HOLD ...")):
        img = mini_field()
        hold_bar(img, 4, 380, release_y)
        paste_center(img, release, lane_x(4), release_y)
        paste_center(img, hold, lane_x(4), 380)
        finger(img, lane_x(4), 392)
        help_label(img, text, (70, 230, 140))
        p.save("res/how/%d.png" % number, img)
    img = mini_field()
    paste_center(img, bloom, lane_x(4), 380, 0.9)
    finger(img, lane_x(4) + 10, 450, pressed=False)
    help_label(img, "RELEASE", (70, 230, 140))
    p.save("res/how/11.png", img)


# ---------------------------------------------------------------- artwork

def shifted(colour, amount):
    """The colour with its hue turned by `amount` (a fraction of the colour wheel)."""
    import colorsys
    h, l, sat = colorsys.rgb_to_hls(*(c / 255 for c in colour))
    r, g, b = colorsys.hls_to_rgb((h + amount) % 1.0, l, sat)
    return (int(r * 255), int(g * 255), int(b * 255))


MOTIFS = 4  # kinds of cover, one for each song of an artist


def artwork_image(seed, colour, title, mark, size=640, motif=1):
    """An abstract cover in the artist's colour with the title set across it: motif 1 rings of
    light, 2 waves, 3 a stack of turned squares, 4 a burst of rays."""
    rnd = random.Random(seed)
    colour = shifted(colour, rnd.uniform(-0.06, 0.06) + (min(motif, 3) - 2) * 0.05)
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float32) / size
    c = np.array(colour, np.float32)
    other = np.clip(np.array([c[2], c[0], c[1]]) * 0.7, 0, 255)
    t = np.clip(yy * 0.8 + xx * 0.2, 0, 1)[..., None]
    base = 10 + (c * 0.35) * (1 - t) + other * 0.25 * t
    cx, cy = rnd.uniform(0.3, 0.7), rnd.uniform(0.3, 0.6)
    r = np.sqrt((xx - cx) ** 2 + (yy - cy) ** 2)
    if motif == 1:
        rings = (np.sin(r * rnd.uniform(30, 60)) * 0.5 + 0.5) ** 8 * np.exp(-r * 3)
        base += rings[..., None] * c * 0.9
        base += np.exp(-(r / 0.18) ** 2)[..., None] * (c * 0.6 + 60)
    elif motif == 2:
        for k in range(5):
            phase, freq, amp = rnd.uniform(0, 6.3), rnd.uniform(4, 9), rnd.uniform(0.03, 0.08)
            y0 = 0.25 + 0.1 * k
            band = np.exp(-((yy - y0 - amp * np.sin(xx * freq + phase)) / 0.012) ** 2)
            base += band[..., None] * (c * (0.9 - 0.12 * k) + 30)
        base += np.exp(-((yy - 0.2) / 0.25) ** 2)[..., None] * c * 0.25
    elif motif == 4:
        angle = np.arctan2(yy - cy, xx - cx)
        rays = (np.cos(angle * rnd.randint(9, 15) + rnd.uniform(0, 6.3)) * 0.5 + 0.5) ** 6 * np.exp(-r * 2.5)
        base += rays[..., None] * (c * 0.8 + 40)
        base += np.exp(-(r / 0.1) ** 2)[..., None] * (c * 0.5 + 90)
    img = Image.fromarray(np.clip(base, 0, 255).astype(np.uint8)).convert("RGBA")
    d = ImageDraw.Draw(img)
    if motif == 3:
        for k in range(7):
            s = size * (0.55 - 0.07 * k)
            ang = math.radians(15 * k + rnd.uniform(-5, 5))
            ccx, ccy = size * cx, size * (cy - 0.05)
            pts = [(ccx + s / 2 * math.cos(ang + q * math.pi / 2), ccy + s / 2 * math.sin(ang + q * math.pi / 2))
                   for q in range(4)]
            layer = canvas(size, size)
            ld = ImageDraw.Draw(layer)
            ld.polygon(pts, fill=rgba(colour, 16 + 5 * k))
            ld.line(pts + [pts[0]], fill=rgba(WHITE, 110 - 12 * k), width=3)
            img = Image.alpha_composite(img, glow(layer, 4, 0.8))
        d = ImageDraw.Draw(img)
    for _ in range(6 if motif == 1 else 3):
        y = rnd.uniform(0, size)
        d.line((0, y, size, y + rnd.uniform(-200, 200)), fill=rgba(colour, 50), width=rnd.randint(2, 10))
    starfield(img, seed, 80)
    f = font(56 if len(title) < 14 else 46)
    draw_text(img, (size / 2, size * 0.82), title, f, rgba(WHITE), stroke=2, stroke_fill=(0, 0, 0, 200))
    draw_text(img, (size * 0.12, size * 0.1), mark, font(30), rgba(WHITE, 200), anchor="lm")
    return img


def artist_image(seed, colour, name, mark, size=640):
    img = artwork_image(seed, colour, name, "", size)
    d = ImageDraw.Draw(img)
    c = size / 2
    d.ellipse((c - 150, c - 190, c + 150, c + 110), outline=rgba(WHITE), width=6)
    draw_text(img, (c, c - 40), mark, font(120), rgba(WHITE))
    return img


def artwork(p, artists, songs):
    for a in artists["artists"]:
        big = artist_image(100 + a["id"], a["colour"], a["artist_e"], a["mark"])
        p.save(f"res/artist/{a['id']}f.jpg", big)
        p.save(f"res/artist/{a['id']}.png", big.resize((96, 96), Image.LANCZOS))
    colours = {a["id"]: a for a in artists["artists"]}
    for s in songs:
        a = colours[int(s["artist"])]
        motif = (int(s["art"]) - 1) % MOTIFS + 1
        big = artwork_image(1000 + int(s["id"]), a["colour"], s["title"], a["mark"], motif=motif)
        p.save(f"res/artwork/{s['artist']}_{s['art']}f.jpg", big)
        p.save(f"res/artwork/{s['artist']}_{s['art']}.png", big.resize((96, 96), Image.LANCZOS))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(catalogue.ROOT, "assets")
    p = Painter(root)
    artists = catalogue.load_artists()
    songs = [catalogue.read_header(path) for path in catalogue.song_paths()]
    field_pictures(p)
    print(f"  pictures: play field done ({p.count})", flush=True)
    screen_pictures(p, artists, songs)
    print(f"  pictures: screens done ({p.count})", flush=True)


if __name__ == "__main__":
    main()
