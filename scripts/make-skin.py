#!/usr/bin/env python3
"""Writes the mixer window's skin bitmaps (24-bit BMP files) into resources/bitmaps/.

Only the standard library is used, so the artwork can be regenerated anywhere:
    python3 scripts/make-skin.py
The file names, sizes and the places of the controls follow the mixer layout (mixer/MixerLayout.cpp);
pure magenta (255, 0, 255) marks the pixels of keyed bitmaps that let the panel show through.
"""
import math
import os
import struct
import sys

MAGENTA = (255, 0, 255)
PANEL = (50, 53, 60)
PANEL_DARK = (34, 36, 41)
LINE = (78, 82, 92)
HILITE = (120, 126, 138)
SHADOW = (20, 21, 24)
TEXT = (196, 200, 210)
BOX_LIGHT = (206, 208, 200)
BOX_DARK = (16, 18, 20)

# A 3 x 5 pixel font for the panel captions.
GLYPHS = {
    'A': "010101111101101", 'B': "110101110101110", 'C': "011100100100011", 'D': "110101101101110",
    'E': "111100110100111", 'F': "111100110100100", 'G': "011100101101011", 'H': "101101111101101",
    'I': "111010010010111", 'K': "101101110101101", 'L': "100100100100111", 'M': "101111111101101",
    'N': "110101101101101", 'O': "010101101101010", 'P': "110101110100100", 'Q': "010101101111011",
    'R': "110101110101101", 'S': "011100010001110", 'T': "111010010010010", 'U': "101101101101111",
    'V': "101101101101010", 'W': "101101111111101", 'X': "101101010101101", 'Y': "101101010010010",
    'Z': "111001010100111", '0': "111101101101111", '1': "010110010010111", '2': "110001010100111",
    '3': "110001010001110", '4': "101101111001001", '5': "111100110001110", '6': "011100111101111",
    '7': "111001010010010", '8': "111101111101111", '9': "111101111001110", '-': "000000111000000",
    '.': "000000000000010", '?': "110001010000010", ' ': "000000000000000", '/': "001001010100100",
}


class Image:
    def __init__(self, w, h, colour=PANEL):
        self.w, self.h = w, h
        self.px = [[colour] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x, y, w, h, c):
        for j in range(y, y + h):
            for i in range(x, x + w):
                self.set(i, j, c)

    def frame(self, x, y, w, h, light, dark):
        for i in range(x, x + w):
            self.set(i, y, light)
            self.set(i, y + h - 1, dark)
        for j in range(y, y + h):
            self.set(x, j, light)
            self.set(x + w - 1, j, dark)

    def disc(self, cx, cy, r, c, shade=0.0):
        for j in range(int(cy - r - 1), int(cy + r + 2)):
            for i in range(int(cx - r - 1), int(cx + r + 2)):
                d = math.hypot(i - cx, j - cy)
                if d <= r:
                    k = 1.0 + shade * ((cx - i) + (cy - j)) / (2.0 * r)
                    self.set(i, j, tuple(max(0, min(255, int(v * k))) for v in c))

    def text(self, x, y, s, c=TEXT):
        for ch in s.upper():
            g = GLYPHS.get(ch, GLYPHS[' '])
            for k, bit in enumerate(g):
                if bit == '1':
                    self.set(x + k % 3, y + k // 3, c)
            x += 4

    def centred_text(self, cx, y, s, c=TEXT):
        self.text(cx - (len(s) * 4 - 1) // 2, y, s, c)

    def save(self, path):
        row = (self.w * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.h - 1, -1, -1):
            line = bytearray()
            for (r, g, b) in self.px[y]:
                line += bytes((b, g, r))
            line += b'\0' * (row - len(line))
            data += line
        header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
        info = struct.pack('<IiiHHIIiiII', 40, self.w, self.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        with open(path, 'wb') as f:
            f.write(header + info + data)


def knob_socket(img, x, y, size=32, light_box=True, box=(-8, 30)):
    # The knob face the pointer is drawn over: centre (13, 12), radius 9 inside the control.
    cx, cy = x + 13, y + 12
    img.disc(cx, cy, 11.5, SHADOW)
    img.disc(cx, cy, 9.5, (150, 154, 164), 0.35)
    for k in range(11):
        a = math.radians(240 - 30 * k)
        for r in (12.5, 13.5):
            img.set(int(round(cx + r * math.cos(a))), int(round(cy - r * math.sin(a))), HILITE)
    if box is not None:
        bx, by = x + box[0], y + box[1]
        img.fill(bx, by, 25, 10, BOX_LIGHT if light_box else BOX_DARK)


def fader_slot(img, x, y, w, h, box=None):
    cx = x + w // 2
    img.fill(cx - 2, y + 10, 4, h - 20, SHADOW)
    img.fill(cx - 1, y + 11, 2, h - 22, (8, 8, 10))
    for k in range(11):  # scale marks
        ty = y + 11 + (h - 23) * k // 10
        img.set(x, ty, LINE)
        img.set(x + 1, ty, LINE)
        img.set(x + w - 1, ty, LINE)
        img.set(x + w - 2, ty, LINE)
    if box is not None:
        img.fill(x + box[0], y + box[1], 25, 10, BOX_DARK)


def meter_housing(img, x, y, w, h):
    img.fill(x, y - 2, w, h + 4, (10, 10, 12))


def switch_socket(img, x, y, label=None, size=12):
    img.frame(x - 1, y - 1, size + 2, size + 2, SHADOW, HILITE)
    img.fill(x, y, size, size, PANEL_DARK)
    img.frame(x, y, size, size, HILITE, SHADOW)
    if label:
        img.centred_text(x + size // 2, y + (size - 5) // 2, label, (150, 155, 165))


def strip_cell():
    img = Image(110, 472)
    img.frame(0, 0, 110, 472, HILITE, SHADOW)
    img.fill(54, 4, 2, 320, LINE)
    for p in (0, 1):
        c = 13 + 56 * p
        for y in (6, 47, 88, 128, 170, 212, 252, 292):
            knob_socket(img, c, y)
        fader_slot(img, 15 + 68 * p, 331, 17, 109, box=(-8, 111))
        meter_housing(img, 3 + 68 * p, 338, 10, 99)
        for y, label in ((359, 'FX'), (386, 'M'), (413, 'S')):
            switch_socket(img, 40 + 17 * p, y, label)
        img.frame(1 + 58 * p, 457, 47, 13, HILITE, SHADOW)
    switch_socket(img, 49, 332, 'L')
    return img


def left_panel():
    img = Image(40, 495)
    img.frame(0, 0, 40, 495, HILITE, SHADOW)
    for y, label in ((16, 'AUX1'), (57, 'AUX2'), (98, 'DYN'), (138, 'ECHO'), (180, 'HI'),
                     (222, 'MID'), (262, 'LO'), (302, 'PAN'), (336, 'LINK'), (362, 'FX'),
                     (389, 'MUTE'), (416, 'SOLO'), (461, 'NAME')):
        img.centred_text(20, y, label)
    return img


def master_panel():
    img = Image(111, 495)
    img.frame(0, 0, 111, 495, HILITE, SHADOW)
    for y in (6, 47):
        knob_socket(img, 14, y, box=(62, 3), light_box=False)
    img.text(52, 27, 'FX')
    img.text(78, 27, 'OUT')
    img.text(52, 24 + 43, 'FX')
    img.text(78, 24 + 43, 'OUT')
    for x, y, label in ((63, 32, None), (88, 32, None), (63, 75, None), (87, 75, None), (23, 100, 'M'),
                        (58, 100, 'R'), (85, 100, 'D')):
        switch_socket(img, x, y, label)
    img.centred_text(55, 118, 'AUX')
    img.fill(4, 130, 103, 1, LINE)
    img.centred_text(55, 136, 'DEHISS  ENH')
    for x in (16, 75):
        knob_socket(img, x, 174, box=(0, -25))
    switch_socket(img, 45, 195)
    switch_socket(img, 62, 195)
    for x, label in ((19, 'LO'), (51, 'MID'), (83, 'HI')):
        fader_slot(img, x, 224, 14, 80)
        img.centred_text(x + 7, 306, label)
    switch_socket(img, 11, 317, 'A')
    switch_socket(img, 94, 317, 'L')
    img.centred_text(55, 320, 'MASTER')
    fader_slot(img, 29, 331, 17, 109, box=(-13, 111))
    fader_slot(img, 73, 331, 17, 109, box=(2, 111))
    meter_housing(img, 17, 338, 8, 99)
    meter_housing(img, 94, 338, 8, 99)
    img.fill(18, 465, 34, 14, BOX_DARK)
    img.fill(68, 465, 34, 14, BOX_DARK)
    switch_socket(img, 11, 474, 'FX')
    switch_socket(img, 94, 474, 'P')
    return img


def right_panel():
    img = Image(75, 495)
    img.frame(0, 0, 75, 495, HILITE, SHADOW)
    for x, y in ((26, 16), (26, 61), (28, 104)):
        switch_socket(img, x, y, None, 22)
    # play triangle, scope trace, question mark
    for j in range(11):
        for i in range(j // 2 + 1):
            img.set(34 + i, 21 + j, TEXT)
            img.set(34 + i, 31 - j, TEXT)
    for i in range(16):
        img.set(29 + i, 72 + int(round(4 * math.sin(i * 0.8))), (120, 230, 120))
    img.text(38, 112, '?')
    for y, label in ((164, 'LOAD'), (193, 'SAVE'), (245, 'STEREO'), (274, 'MONO'), (324, 'PEAKS'),
                     (355, 'FX RES'), (386, 'MUTE FX')):
        x = 31 if y >= 324 else 30
        switch_socket(img, x, y)
        img.centred_text(37, y + 15, label)
    img.centred_text(37, 233, 'RESET')
    img.centred_text(37, 424, 'ATT')
    return img


def button_on(size, colour, keyed=True):
    img = Image(size, size, MAGENTA if keyed else PANEL)
    c = (size - 1) / 2.0
    for j in range(size):
        for i in range(size):
            d = math.hypot(i - c, j - c)
            if max(abs(i - c), abs(j - c)) <= c - 0.5:
                k = 1.0 + 0.45 * ((c - i) + (c - j)) / (2 * c)
                img.set(i, j, tuple(max(0, min(255, int(v * k))) for v in colour))
    img.frame(0, 0, size, size, SHADOW, HILITE)
    return img


def fader_cap():
    img = Image(15, 23, MAGENTA)
    img.fill(1, 0, 13, 23, (170, 174, 182))
    img.frame(1, 0, 13, 23, (230, 232, 236), (60, 62, 68))
    for y in (5, 8, 14, 17):
        img.fill(3, y, 9, 1, (110, 114, 122))
    img.fill(2, 11, 11, 1, (230, 60, 40))
    return img


def name_pressed():
    img = Image(47, 13)
    img.fill(0, 0, 47, 13, (80, 110, 150))
    img.frame(0, 0, 47, 13, SHADOW, HILITE)
    return img


def radio(on):
    img = Image(45, 13)
    img.frame(0, 0, 45, 13, HILITE, SHADOW)
    img.fill(36, 3, 7, 7, (255, 200, 40) if on else PANEL_DARK)
    img.frame(36, 3, 7, 7, SHADOW, HILITE)
    return img


def scroll_button(w, left, pressed):
    img = Image(w, 27, MAGENTA)
    img.fill(1, 1, w - 2, 25, (90, 94, 104) if pressed else (66, 70, 78))
    img.frame(1, 1, w - 2, 25, SHADOW if pressed else HILITE, HILITE if pressed else SHADOW)
    cy = 13
    for k in range(6):
        x = w // 2 - 3 + k if left else w // 2 + 2 - k
        for j in range(cy - k, cy + k + 1):
            img.set(x, j, TEXT)
    return img


def scroll_track(w):
    img = Image(w, 27, PANEL_DARK)
    img.frame(0, 0, w, 27, SHADOW, HILITE)
    img.fill(2, 12, w - 4, 3, SHADOW)
    return img


def scroll_thumb(w):
    img = Image(w, 27, (112, 118, 130))
    img.frame(0, 1, w, 25, (200, 204, 212), (40, 42, 48))
    for x in range(w // 2 - 6, w // 2 + 7, 4):
        img.fill(x, 8, 1, 11, (70, 74, 82))
    return img


def scroll_blank():
    img = Image(110, 27, PANEL)
    img.frame(0, 0, 110, 27, HILITE, SHADOW)
    return img


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'resources', 'bitmaps')
    os.makedirs(out, exist_ok=True)
    files = {
        'mf_leftb.bmp': left_panel(),
        'mf_trackb.bmp': strip_cell(),
        'mf_master.bmp': master_panel(),
        'mf_right.bmp': right_panel(),
        'mf_small_pressed.bmp': button_on(12, (210, 214, 222)),
        'mf_small_red.bmp': button_on(12, (235, 50, 40)),
        'mf_small_green.bmp': button_on(12, (60, 210, 70)),
        'mf_small_blue.bmp': button_on(12, (70, 130, 240)),
        'mf_small_yellow.bmp': button_on(12, (245, 210, 40)),
        'mf_big_pressed.bmp': button_on(22, (210, 214, 222)),
        'mf_faderhandle.bmp': fader_cap(),
        'mf_trkinfo_pressed.bmp': name_pressed(),
        'radio0.bmp': radio(False),
        'radio1.bmp': radio(True),
        'mf_scroll_left.bmp': scroll_button(28, True, False),
        'mf_scroll_leftp.bmp': scroll_button(28, True, True),
        'mf_scroll_right.bmp': scroll_button(30, False, False),
        'mf_scroll_rightp.bmp': scroll_button(30, False, True),
        'mf_scroll.bmp': scroll_track(382),
        'mf_scroll1.bmp': scroll_thumb(382),
        'mf_scroll0.bmp': scroll_blank(),
    }
    for name, img in files.items():
        img.save(os.path.join(out, name))


if __name__ == '__main__':
    main()
