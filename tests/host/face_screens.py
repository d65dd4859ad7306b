#!/usr/bin/env python3
"""Finds the plug-in's face in a screenshot of a host window, for the real-window tests.

    face_screens.py find SCREENSHOT ART_FOLDER [--side N] [--page Rare|Medium|Well]

The page drawings of the art ("panel" for Rare, "pageMedium", "pageWell"), scaled by ImageMagick
to N x N pixels (the page looked for, Rare unless --page names another, also to N - 16 and N + 16
to tell the size; a size that does not fit scores 0), are slid over the screenshot; at each
reference's best place the share of pixels whose three channels all lie within 16 levels of the
reference's is that reference's match. Prints one line per reference and, last, where the face
is: "face X Y SIDE PAGE MATCH" (the window's pixels, the best-matching side and page). Exits 1
when the best match is below 0.6, when it is not the page looked for at N, or when that page does
not beat the other two by 0.2; 2 on bad input. (The face at rest matches its Rare drawing to
0.97 and the other two pages to about 0.5: the layers drawn over it change little.)
Images are read through ImageMagick's `convert` as binary PPM, so only numpy is needed.
"""

import argparse
import subprocess
import sys

import numpy as np

TOLERANCE = 16
LEAST_MATCH = 0.6
LEAST_LEAD = 0.2


def read_image(path, side=None):
    command = ["convert", path, "-alpha", "remove", "-background", "black"]
    if side is not None:
        command += ["-filter", "Triangle", "-resize", f"{side}x{side}!"]
    command += ["-depth", "8", "ppm:-"]
    data = subprocess.run(command, check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maximum, each followed by one white-space byte.
    fields, position = [], 0
    while len(fields) < 4:
        while data[position : position + 1].isspace():
            position += 1
        end = position
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1
    width, height = int(fields[1]), int(fields[2])
    pixels = np.frombuffer(data, dtype=np.uint8, count=width * height * 3, offset=position)
    return pixels.reshape(height, width, 3).astype(np.int16)


def match_at(screen, reference, x, y, step=1):
    h, w = reference.shape[:2]
    window = screen[y : y + h : step, x : x + w : step]
    close = np.abs(window - reference[::step, ::step]).max(axis=2) <= TOLERANCE
    return float(close.mean())


def best_place(screen, reference):
    """The best (match, x, y): a coarse search on every fourth pixel, then the full image near it."""
    h, w = reference.shape[:2]
    if screen.shape[0] < h or screen.shape[1] < w:
        return 0.0, 0, 0
    coarse = max(
        (match_at(screen, reference, x, y, 4), x, y)
        for y in range(0, screen.shape[0] - h + 1, 2)
        for x in range(0, screen.shape[1] - w + 1, 2)
    )
    _, cx, cy = coarse
    return max(
        (match_at(screen, reference, x, y), x, y)
        for y in range(max(0, cy - 2), min(screen.shape[0] - h, cy + 2) + 1)
        for x in range(max(0, cx - 2), min(screen.shape[1] - w, cx + 2) + 1)
    )


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["find"])
    parser.add_argument("screenshot")
    parser.add_argument("art")
    parser.add_argument("--side", type=int, default=756)
    parser.add_argument("--page", choices=["Rare", "Medium", "Well"], default="Rare")
    args = parser.parse_args()

    try:
        screen = read_image(args.screenshot)
    except (subprocess.CalledProcessError, ValueError, IndexError) as error:
        print(f"cannot read {args.screenshot}: {error}")
        return 2

    results = []
    for page, name in (("Rare", "panel"), ("Medium", "pageMedium"), ("Well", "pageWell")):
        for side in (args.side - 16, args.side, args.side + 16):
            if page != args.page and side != args.side:
                continue
            reference = read_image(f"{args.art}/{name}@3x.png", side)
            match, x, y = best_place(screen, reference)
            results.append({"page": page, "side": side, "match": match, "x": x, "y": y})
            print(f"{name} at {side}x{side}: {match:.3f} of the pixels match, at ({x}, {y})")

    best = max(results, key=lambda r: r["match"])
    print(f"face {best['x']} {best['y']} {best['side']} {best['page']} {best['match']:.3f}")

    wanted = next(r for r in results if r["page"] == args.page and r["side"] == args.side)
    others = max(r["match"] for r in results if r["page"] != args.page)
    if best["match"] < LEAST_MATCH:
        print(f"no page drawing in the screenshot: the best match is {best['match']:.3f}")
        return 1
    if best is not wanted and best["match"] > wanted["match"]:
        print(f"the screenshot shows {best['page']} at {best['side']} pixels, not {args.page} at {args.side}")
        return 1
    if wanted["match"] - others < LEAST_LEAD:
        print(f"{args.page} ({wanted['match']:.3f}) is not told from the other pages ({others:.3f})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
