#!/usr/bin/env python3
"""Pillow's GIF save, timed for quorvane-bench, which runs it beside its own
GIF save in every iteration so that both see the same load.

Commands on standard input, one a line, each answered on one line:
  load MODE WIDTH HEIGHT PATH   raw interleaved 8-bit samples      -> "loaded"
  gif PATH                      the GIF save alone, timed          -> seconds
At start it prints "ready", or "no-pillow" and exits when Pillow is absent
(Debian: python3-pil).
"""
import sys
import time

try:
    from PIL import Image
except ImportError:
    print("no-pillow", flush=True)
    sys.exit(0)

print("ready", flush=True)
image = None
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "load":
        mode, width, height, path = words[1], int(words[2]), int(words[3]), words[4]
        with open(path, "rb") as raw:
            image = Image.frombytes(mode, (width, height), raw.read())
        print("loaded", flush=True)
    elif words[0] == "gif":
        start = time.perf_counter()
        # Pillow picks the palette and maps the picture to it on its own.
        image.save(words[1], "GIF")
        print(f"{time.perf_counter() - start:.6f}", flush=True)
