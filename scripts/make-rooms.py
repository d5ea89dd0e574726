#!/usr/bin/env python3
"""Writes the reverb's room types into resources/: one "*.rms" room-type file and one impulse
response ("rev_N.wav", 16-bit stereo, 44100 Hz) per room.

Only the standard library is used, so the rooms can be made again anywhere:
    python3 scripts/make-rooms.py
Each impulse response is noise shaped like a room's answer: a few early reflections (single
taps that differ between left and right), then a dense tail of exponentially decaying noise
whose high frequencies die away faster than its low ones. The noise comes from a fixed seed, so
the files are the same on every run. The level is set so that the reverb at "Volume Hall" 0 dB
returns about the level it is given (the effect multiplies every bin product by 2e-6).
"""
import math
import os
import random
import struct

RATE = 44100
# The wet level target: the square root of the summed squares of one channel.
ENERGY_ROOT = 250000.0

# name, file number, length (s), decay time to -60 dB of the low and the high band (s),
# early reflections (delay ms, level), and the shaping values of the room type.
ROOMS = [
    ("Kleiner Raum", 1, 0.8, 0.55, 0.25, [(4.0, 0.55), (9.5, 0.42), (13.0, 0.35), (21.0, 0.22)],
     {"diffusdamp": 60, "highfreqdamp": 100, "lowfreqdamp": 100, "lenght": 100, "frefl": 100}),
    ("Konzertsaal", 2, 2.2, 1.9, 1.1, [(11.0, 0.5), (23.0, 0.4), (31.0, 0.33), (47.0, 0.25), (66.0, 0.18)],
     {"diffusdamp": 100, "highfreqdamp": 100, "lowfreqdamp": 100, "lenght": 100, "frefl": 100}),
    ("Kirche", 3, 3.5, 3.2, 1.6, [(19.0, 0.45), (37.0, 0.38), (58.0, 0.3), (83.0, 0.24), (112.0, 0.17)],
     {"diffusdamp": 100, "highfreqdamp": 90, "lowfreqdamp": 100, "lenght": 100, "frefl": 90}),
]


def channel(rng, seconds, t60_low, t60_high, early, side):
    n = int(seconds * RATE)
    out = [0.0] * n
    # Early reflections, a little apart between the two sides.
    for delay_ms, level in early:
        shift = 1.0 + (0.07 if side else -0.05) * rng.random()
        at = int(delay_ms * shift * RATE / 1000.0)
        if at < n:
            out[at] += level * (1 if rng.random() < 0.7 else -1)
    # The tail: noise split by a one-pole low-pass into a low and a high band with their own
    # decays, fading in over the first reflections.
    start = int(early[0][0] * RATE / 1000.0)
    k_low = math.log(1000.0) / (t60_low * RATE)
    k_high = math.log(1000.0) / (t60_high * RATE)
    lp = 0.0
    a = math.exp(-2.0 * math.pi * 2500.0 / RATE)
    fade = max(1, int(early[-1][0] * RATE / 1000.0) - start)
    for i in range(start, n):
        w = rng.gauss(0.0, 1.0)
        lp = a * lp + (1.0 - a) * w
        hp = w - lp
        t = i - start
        rise = min(1.0, t / fade)
        v = 0.12 * rise * (lp * 2.0 * math.exp(-k_low * t) + hp * math.exp(-k_high * t))
        out[i] += v
    # A short fade at the end, so the response stops without a click.
    tail = min(n, 2048)
    for j in range(tail):
        out[n - 1 - j] *= j / tail
    return out


def write_wav(path, left, right):
    n = len(left)
    data = bytearray()
    for l, r in zip(left, right):
        data += struct.pack("<hh", l, r)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16))
        f.write(b"data" + struct.pack("<I", len(data)))
        f.write(data)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "resources")
    root = os.path.normpath(root)
    for name, number, seconds, t60_low, t60_high, early, shape in ROOMS:
        rng = random.Random(1000 + number)
        sides = [channel(rng, seconds, t60_low, t60_high, early, side) for side in (0, 1)]
        energy = max(math.sqrt(sum(v * v for v in s)) for s in sides)
        scale = ENERGY_ROOT / energy
        peak = max(abs(v) for s in sides for v in s) * scale
        if peak > 32767:
            scale *= 32767 / peak
        ints = [[max(-32767, min(32767, int(round(v * scale)))) for v in s] for s in sides]
        wav = "rev_%d.wav" % number
        write_wav(os.path.join(root, wav), ints[0], ints[1])
        lines = ["[Reverb]"]
        for key in ("diffusdamp", "highfreqdamp", "lowfreqdamp", "lenght", "frefl"):
            lines.append("%s=%d" % (key, shape[key]))
        lines.append("ImpulseResponseFile=%s" % wav)
        with open(os.path.join(root, name + ".rms"), "w", newline="\n") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
