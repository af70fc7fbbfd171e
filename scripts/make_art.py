#!/usr/bin/python3
"""Draws the window artwork (data/icon/*.png), the word-cloud shape masks
(data/wordcloud/shape/*.jpg) and the desktop icons (dist/icons/: square PNGs
and an SVG of the window icon's artwork). The images are committed; run this
again only to change them:  /usr/bin/python3 scripts/make_art.py   (needs
Debian's python3-pil)."""

import math
import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
ICON_DIR = os.path.join(ROOT, "data", "icon")
SHAPE_DIR = os.path.join(ROOT, "data", "wordcloud", "shape")
DESKTOP_ICON_DIR = os.path.join(ROOT, "dist", "icons")
DESKTOP_ICON_SIZES = (48, 64, 128, 256)

GREEN = (0x7D, 0xB6, 0x9D)
CAPTION_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def rounded_rect_distance(px, py, x0, y0, x1, y1, r):
    """Signed distance from a point to a rounded rectangle (negative inside)."""
    qx = max(x0 + r - px, 0.0, px - (x1 - r))
    qy = max(y0 + r - py, 0.0, py - (y1 - r))
    if qx > 0 or qy > 0:
        return math.hypot(qx, qy) - r
    # Inside the inner rectangle: the nearest edge decides.
    return -min(px - x0, x1 - px, py - y0, y1 - py)


def panel_with_shadow(size, box, radius, shadow_width, shadow_alpha, shadow_rgb=(0, 0, 0),
                      fill=(255, 255, 255), edge=None):
    """A rounded panel with an outer shadow that fades from shadow_alpha to 0.

    The panel's pixel centres inside `box` (inclusive pixel bounds) are opaque;
    `edge` = (width, rgb) shades the panel towards its border."""
    w, h = size
    x0, y0, x1, y1 = box[0], box[1], box[2] + 1, box[3] + 1
    pixels = []
    for y in range(h):
        cy = y + 0.5
        for x in range(w):
            d = rounded_rect_distance(x + 0.5, cy, x0, y0, x1, y1, radius)
            cover = min(max(0.5 - d, 0.0), 1.0)
            colour = fill
            if edge is not None and d < 0:
                t = min(-d / edge[0], 1.0)
                colour = tuple(round(e + (f - e) * t) for e, f in zip(edge[1], fill))
            shadow = 0.0
            if d > 0 and d < shadow_width:
                shadow = shadow_alpha * (1.0 - d / shadow_width) ** 2
            a = cover + shadow * (1.0 - cover)
            if a <= 0:
                pixels.append((0, 0, 0, 0))
                continue
            rgb = tuple(round((c * cover + s * shadow * (1.0 - cover)) / a)
                        for c, s in zip(colour, shadow_rgb))
            pixels.append(rgb + (round(a * 255),))
    image = Image.new("RGBA", size)
    image.putdata(pixels)
    return image


def make_bg():
    # 974 x 586; opaque panel pixels 56..917 across and 46..539 down.
    return panel_with_shadow((974, 586), (56, 46, 917, 539), radius=14,
                             shadow_width=25, shadow_alpha=0.25)


def make_tab_item():
    # A white pill whose border shades to grey, with a faint outer fade.
    # Roomy enough that an id field placed over its middle stays off the grey rim.
    return panel_with_shadow((200, 70), (3, 3, 196, 66), radius=31, shadow_width=3,
                             shadow_alpha=0.18, shadow_rgb=(120, 120, 120),
                             edge=(5, (196, 196, 200)))


def supersampled(size, factor, draw_fn, mode="RGBA", background=(0, 0, 0, 0)):
    big = Image.new(mode, (size[0] * factor, size[1] * factor), background)
    draw_fn(ImageDraw.Draw(big), factor)
    return big.resize(size, Image.LANCZOS)


def eighth_note_parts(cx, cy, s):
    """A single eighth note whose head centre is (cx, cy); s is the head radius:
    its head (an ellipse's box), stem (a rectangle) and flag (a polygon)."""
    stem_x = cx + s * 1.05
    top = cy - s * 5.2
    return ((cx - s * 1.25, cy - s * 0.9, cx + s * 1.25, cy + s * 0.9),
            (stem_x - s * 0.32, top, stem_x + s * 0.1, cy),
            [(stem_x, top), (stem_x + s * 1.9, top + s * 2.0),
             (stem_x + s * 1.6, top + s * 2.9), (stem_x, top + s * 1.4)])


def eighth_note(draw, cx, cy, s, fill):
    head, stem, flag = eighth_note_parts(cx, cy, s)
    draw.ellipse(head, fill=fill)
    draw.rectangle(stem, fill=fill)
    draw.polygon(flag, fill=fill)


def make_icon():
    def draw(d, k):
        d.ellipse((4 * k, 5 * k, 95 * k, 96 * k), fill=GREEN + (255,))
        d.ellipse((12 * k, 13 * k, 87 * k, 88 * k), outline=(255, 255, 255, 110), width=2 * k)
        eighth_note(d, 43 * k, 66 * k, 8 * k, (255, 255, 255, 255))
    return supersampled((99, 100), 4, draw)


# The window icon's artwork on a square of 100 units: the green disc, its
# faint ring and the note.
APP_DISC = (4, 4, 96, 96)
APP_RING = (12, 12, 88, 88)
APP_NOTE = (43, 65, 8)


def make_app_icon(size):
    def draw(d, k):
        k = k * size / 100
        d.ellipse(tuple(v * k for v in APP_DISC), fill=GREEN + (255,))
        d.ellipse(tuple(v * k for v in APP_RING), outline=(255, 255, 255, 110),
                  width=max(1, round(2 * k)))
        cx, cy, s = APP_NOTE
        eighth_note(d, cx * k, cy * k, s * k, (255, 255, 255, 255))
    return supersampled((size, size), 4, draw)


def app_icon_svg():
    def box_circle(box, extra):
        x0, y0, x1, y1 = box
        return (f'<ellipse cx="{(x0 + x1) / 2:g}" cy="{(y0 + y1) / 2:g}" '
                f'rx="{(x1 - x0) / 2:g}" ry="{(y1 - y0) / 2:g}" {extra}/>')
    head, stem, flag = eighth_note_parts(*APP_NOTE)
    green = "#%02x%02x%02x" % GREEN
    x0, y0, x1, y1 = stem
    points = " ".join(f"{x:g},{y:g}" for x, y in flag)
    # The ring's stroke lies inside its box, as PIL draws an outline.
    ring = tuple(v + d for v, d in zip(APP_RING, (1, 1, -1, -1)))
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 100 100">',
        "  " + box_circle(APP_DISC, f'fill="{green}"'),
        "  " + box_circle(ring, 'fill="none" stroke="#ffffff" stroke-opacity="0.43" stroke-width="2"'),
        "  " + box_circle(head, 'fill="#ffffff"'),
        f'  <rect x="{x0:g}" y="{y0:g}" width="{x1 - x0:g}" height="{y1 - y0:g}" fill="#ffffff"/>',
        f'  <polygon points="{points}" fill="#ffffff"/>',
        "</svg>", ""])


def make_desktop_icons():
    os.makedirs(DESKTOP_ICON_DIR, exist_ok=True)
    for size in DESKTOP_ICON_SIZES:
        make_app_icon(size).save(os.path.join(DESKTOP_ICON_DIR, f"{size}.png"), "PNG", optimize=True)
    with open(os.path.join(DESKTOP_ICON_DIR, "scalable.svg"), "w", encoding="utf-8") as svg:
        svg.write(app_icon_svg())


def make_me():
    size = (874, 494)
    box = (67, 70, 806, 423)   # the badge; the margin belongs to the image label only
    shadow = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(shadow).rounded_rectangle((box[0], box[1] + 10, box[2], box[3] + 10),
                                             radius=70, fill=(0, 0, 0, 90))
    shadow = shadow.filter(ImageFilter.GaussianBlur(18))

    def draw(d, k):
        d.rounded_rectangle(tuple(v * k for v in box), radius=70 * k, fill=GREEN + (255,))
        font = ImageFont.truetype(CAPTION_FONT, 150 * k)
        text = "me"
        left, top, right, bottom = d.textbbox((0, 0), text, font=font)
        cx = (box[0] + box[2]) / 2 * k
        cy = (box[1] + box[3]) / 2 * k
        d.text((cx - (right - left) / 2 - left, cy - (bottom - top) / 2 - top), text,
               font=font, fill=(255, 255, 255, 255))
    badge = supersampled(size, 2, draw)
    return Image.alpha_composite(shadow, badge)


def heart_points(cx, cy, scale):
    points = []
    for i in range(720):
        t = 2 * math.pi * i / 720
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        points.append((cx + x * scale, cy - y * scale))
    return points


def make_shapes():
    size = (1200, 800)
    ink = (0, 0, 0)

    def cloud(d, k):
        for x, y, r in ((330, 470, 170), (520, 350, 220), (760, 390, 190), (920, 490, 150)):
            d.ellipse(((x - r) * k, (y - r) * k, (x + r) * k, (y + r) * k), fill=ink)
        d.rectangle((330 * k, 450 * k, 920 * k, 640 * k), fill=ink)

    def heart(d, k):
        d.polygon([(x * k, y * k) for x, y in heart_points(600, 380, 22)], fill=ink)

    def music(d, k):
        # Two beamed eighth notes.
        for cx in (400, 800):
            d.ellipse(((cx - 150) * k, 480 * k, (cx + 80) * k, 680 * k), fill=ink)
            d.rectangle(((cx + 10) * k, 150 * k, (cx + 80) * k, 580 * k), fill=ink)
        d.polygon([(410 * k, 130 * k), (880 * k, 80 * k), (880 * k, 230 * k),
                   (410 * k, 280 * k)], fill=ink)

    for name, fn in (("cloud", cloud), ("heart", heart), ("music", music)):
        image = supersampled(size, 2, fn, mode="RGB", background=(255, 255, 255))
        image.save(os.path.join(SHAPE_DIR, name + ".jpg"), "JPEG", quality=90)


def main():
    os.makedirs(ICON_DIR, exist_ok=True)
    os.makedirs(SHAPE_DIR, exist_ok=True)
    for name, fn in (("bg", make_bg), ("tabitem-hover", make_tab_item),
                     ("icon", make_icon), ("me", make_me)):
        fn().save(os.path.join(ICON_DIR, name + ".png"), "PNG", optimize=True)
    make_shapes()
    make_desktop_icons()


if __name__ == "__main__":
    main()
