#!/usr/bin/env python3
"""Writes the feedback sounds into resources/Sounds as 16-bit mono AIFF files.

Each sound is a few short sine notes with a soft attack and decay; rerunning the script writes the same
bytes. Usage: scripts/make-sounds.py [output folder]
"""
import math
import os
import struct
import sys

RATE = 22050

# name: list of (frequency in Hz, seconds); a frequency of 0 is a rest.
SOUNDS = {
    "action-add": [(660, 0.06), (880, 0.09)],
    "action-launch": [(523, 0.05), (784, 0.08)],
    "action-edit": [(587, 0.07)],
    "action-failed": [(392, 0.08), (311, 0.14)],
    "action-delete": [(494, 0.06), (330, 0.10)],
    "favorites-open": [(440, 0.04), (554, 0.04), (659, 0.06)],
    "favorites-close": [(659, 0.04), (554, 0.04), (440, 0.06)],
    "shared-data": [(784, 0.05), (0, 0.02), (784, 0.07)],
    "dictation_on": [(698, 0.05), (932, 0.08)],
    "dictation_off": [(932, 0.05), (698, 0.08)],
    "dictation_failed": [(349, 0.06), (0, 0.03), (349, 0.10)],
}


def note(frequency, seconds):
    count = int(RATE * seconds)
    attack = max(1, int(RATE * 0.005))
    samples = []
    for index in range(count):
        envelope = min(1.0, index / attack) * (1 - index / count) ** 2
        value = math.sin(2 * math.pi * frequency * index / RATE) if frequency else 0.0
        samples.append(int(round(0.6 * 32767 * envelope * value)))
    return samples


def extended(value):
    """The sample rate as an 80-bit IEEE extended number."""
    exponent = int(math.floor(math.log2(value)))
    mantissa = int(value * 2 ** (63 - exponent))
    return struct.pack(">HQ", exponent + 16383, mantissa)


def aiff(samples):
    sound = struct.pack(">%dh" % len(samples), *samples)
    common = struct.pack(">hLh", 1, len(samples), 16) + extended(RATE)
    data = struct.pack(">LL", 0, 0) + sound
    chunks = b"COMM" + struct.pack(">L", len(common)) + common + b"SSND" + struct.pack(">L", len(data)) + data
    return b"FORM" + struct.pack(">L", 4 + len(chunks)) + b"AIFF" + chunks


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "Sounds")
    os.makedirs(folder, exist_ok=True)
    for name, notes in SOUNDS.items():
        samples = [sample for frequency, seconds in notes for sample in note(frequency, seconds)]
        with open(os.path.join(folder, name + ".aif"), "wb") as output:
            output.write(aiff(samples))


if __name__ == "__main__":
    main()
