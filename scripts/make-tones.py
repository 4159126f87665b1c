#!/usr/bin/env python3
"""Writes a short WAV file of soft tones (a few notes of a scale) for the demo.

Usage: make-tones.py OUTPUT.wav BASE_HZ
Only the Python standard library is used.
"""

import math
import struct
import sys
import wave

RATE = 22050
NOTE_SECONDS = 0.45
STEPS = (0, 2, 4, 5, 7, 5, 4, 2, 0)  # semitones above the base


def note(freq):
    n = int(RATE * NOTE_SECONDS)
    for i in range(n):
        # A short fade in and out keeps the notes from clicking.
        envelope = min(1.0, i / 400, (n - i) / 2000)
        yield 0.3 * envelope * math.sin(2 * math.pi * freq * i / RATE)


def main():
    out, base = sys.argv[1], float(sys.argv[2])
    frames = bytearray()
    for step in STEPS:
        for sample in note(base * 2 ** (step / 12)):
            frames += struct.pack("<h", int(sample * 32767))
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
