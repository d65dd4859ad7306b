#!/usr/bin/env python3
"""Checks the frames of a real window around a page change (charrel_window_frames): each frame
shows one page state, the old page, the new page, or the two mixed through the dissolve's mask.

    face_page_change.py FRAMES_PREFIX ART_FOLDER [--settled N]

The face fills the window (its design square of 560 design pixels scaled to the window's width).
It is cut into the cells of the dissolve's noise (140 x 140, 4 design pixels each). A cell counts
where the page drawings differ and the picture stands still on both pages: over the frames before
the click (the old page) and over the last N frames (the new page, settled) its mean colour moves
by at most STILL levels, and the two pages' means lie at least APART levels apart. In each frame
such a cell is old (within NEAR of the old mean, and about to change: within SOON its colour jumps by
JUMP or more from one frame to the next, as it does when the page it shows is painted over), new
(within NEAR of the new mean), between the two, or foreign. A cell whose glow comes up over a few
hundred milliseconds after the change (the coals, the warm board) starts from darker colours, which
may lie near the old page's, but it brightens a little at each frame: it is not taken for old. A frame with both old and new cells must be a dissolve: the mask shows the new page
where the noise is below a level that grows over the dissolve, so some level must put its new cells
below it and its old cells above, up to the blur of the enlarged mask (the 3 x 3 cells around each
are taken into account) and a few cells that are still changing. The eyes and the smoke are left
out. A frame with a noticeable share of foreign cells shows
neither page. Prints a line per frame that is not wholly old, then a summary; exits 1 on a torn
frame, 2 on bad input.
"""

import argparse
import json
import sys

import numpy as np

STILL = 8
APART = 40
NEAR = 14
# A cell counts as old only if within SOON ms its colour jumps by JUMP or more between two frames.
SOON = 50
JUMP = APART // 2
CELLS = 140
# Noise levels the mask's bilinear enlargement and the cell means may blur a boundary by.
SLACK = 12
FOREIGN_SHARE = 0.02
# Cells a dissolve frame may leave unexplained: a cell of either page's that is still changing.
MISPLACED = 20
MISPLACED_SHARE = 0.005


def juce_noise():
    """The dissolve's value noise, as the editor builds it from juce::Random seeded 3342."""
    seed = 3342

    def next_float():
        nonlocal seed
        seed = (seed * 0x5DEECE66D + 11) & 0xFFFFFFFFFFFF
        value = np.float32((seed >> 16) & 0xFFFFFFFF) / np.float32(4294967296.0)
        return float(min(value, np.float32(1.0) - np.finfo(np.float32).eps))

    total = np.zeros((CELLS, CELLS), dtype=np.float64)
    for octave, lattice in enumerate((7, 14, 28)):
        values = np.array([next_float() for _ in range((lattice + 1) ** 2)]).reshape(lattice + 1, lattice + 1)
        f = np.arange(CELLS) / CELLS * lattice
        i = f.astype(int)
        t = f - i
        w = t * t * (3 - 2 * t)
        top = values[i][:, i] + (values[i][:, i + 1] - values[i][:, i]) * w[None, :]
        bottom = values[i + 1][:, i] + (values[i + 1][:, i + 1] - values[i + 1][:, i]) * w[None, :]
        total += (top + (bottom - top) * w[:, None]) / 2**octave
    low, high = total.min(), total.max()
    return np.rint((total - low) * 255 / max(high - low, 1e-6)).astype(int)


def neighbourhood(values, reduce):
    padded = np.pad(values, 1, mode="edge")
    stack = [padded[dy : dy + CELLS, dx : dx + CELLS] for dy in range(3) for dx in range(3)]
    return reduce(np.stack(stack), axis=0)


def moving_cells(art):
    """The cells that move on either page whatever the level, with one cell around them: the eyes
    (the pupils follow the pointer, which the click moves) and the smoke (its puffs rise 40 design
    pixels and grow by a third, and come up slowly after a page change)."""
    layout = json.load(open(f"{art}/art.json"))["layout"]
    covered = np.zeros((CELLS, CELLS), dtype=bool)

    def cover(x, y, w, h):
        x0, y0 = max(int(x // 4) - 1, 0), max(int(y // 4) - 1, 0)
        covered[y0 : int((y + h) // 4) + 2, x0 : int((x + w) // 4) + 2] = True

    for name, (x, y, w, h) in ((name, value[:4]) for name, value in layout.items()):
        if name.startswith("eye") and not name.startswith("eyeWhite"):
            cover(x, y, w, h)
        elif name.startswith("smoke"):
            cover(x - 0.2 * w, y - 40 - 0.2 * h, 1.4 * w, 1.4 * h + 40)
    return covered


def cell_means(frames, side):
    """The mean colour of each cell's inner pixels (its edge pixels left out), frame by frame."""
    step = side / CELLS
    edges = np.rint(np.arange(CELLS + 1) * step).astype(int)
    means = np.zeros((frames.shape[0], CELLS, CELLS, 3), dtype=np.float32)
    for cy in range(CELLS):
        y0, y1 = edges[cy] + 1, max(edges[cy] + 2, edges[cy + 1] - 1)
        rows = frames[:, y0:y1].astype(np.float32)
        for cx in range(CELLS):
            x0, x1 = edges[cx] + 1, max(edges[cx] + 2, edges[cx + 1] - 1)
            means[:, cy, cx] = rows[:, :, x0:x1].mean(axis=(1, 2))
    return means


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("prefix")
    parser.add_argument("art")
    parser.add_argument("--settled", type=int, default=30)
    args = parser.parse_args()

    try:
        with open(args.prefix + ".txt") as index:
            width, height, count, click = (int(v) for v in index.readline().split())
            times = [float(line) for line in index if line.strip()]
        frames = np.fromfile(args.prefix + ".rgb", dtype=np.uint8).reshape(count, height, width, 3)
    except (OSError, ValueError) as error:
        print(f"bad frames at {args.prefix}: {error}")
        return 2
    side = min(width, height)
    if click < 4 or count - click < args.settled + 8:
        print("too few frames before the click or after it")
        return 2

    means = cell_means(frames[:, :side, :side], side)
    before, after = means[:click], means[-args.settled :]
    old, new = before.mean(axis=0), after.mean(axis=0)
    still = (np.ptp(before, axis=0).max(axis=2) <= STILL) & (np.ptp(after, axis=0).max(axis=2) <= STILL)
    apart = np.abs(old - new).max(axis=2) >= APART
    usable = still & apart & ~moving_cells(args.art)
    print(f"{usable.sum()} of {CELLS * CELLS} cells stand still on both pages and tell them apart")
    if usable.sum() < 800:
        print("too few cells to tell the pages apart")
        return 2

    noise = juce_noise()
    lowest, highest = neighbourhood(noise, np.min), neighbourhood(noise, np.max)
    # The largest step each cell takes from one frame to the next within SOON after each frame.
    steps = np.abs(np.diff(means, axis=0)).max(axis=3)
    jumps_soon = np.zeros((count, CELLS, CELLS), dtype=bool)
    for f in range(count - 1):
        until = max(f + 1, int(np.searchsorted(times, times[f] + SOON, side="right")) - 1)
        jumps_soon[f] = steps[f:until].max(axis=0) >= JUMP
    torn = mixed = 0
    first_new = None
    for f in range(click, count):
        cells = means[f]
        near_old = (np.abs(cells - old).max(axis=2) <= NEAR) & jumps_soon[f]
        near_new = np.abs(cells - new).max(axis=2) <= NEAR
        between = np.all((cells >= np.minimum(old, new) - NEAR) & (cells <= np.maximum(old, new) + NEAR), axis=2)
        is_old = usable & near_old & ~near_new
        is_new = usable & near_new & ~near_old
        foreign = usable & ~near_old & ~near_new & ~between
        n_old, n_new, n_foreign = int(is_old.sum()), int(is_new.sum()), int(foreign.sum())
        few = max(MISPLACED, MISPLACED_SHARE * usable.sum())
        too_foreign = n_foreign > FOREIGN_SHARE * usable.sum()
        if n_new > few and first_new is None:
            first_new = f
        # Wholly one page, but for a few cells that are still changing.
        if not too_foreign and (n_new <= few or n_old <= few):
            continue

        if too_foreign:
            verdict = f"TORN: {n_foreign} cells show neither page"
        else:
            # The mask shows the new page where the noise is below a level and hides it above:
            # the level that explains the most cells, and the cells it leaves unexplained.
            new_at, old_at = lowest[is_new], highest[is_old]
            misplaced, level = min(
                (int((new_at > level + SLACK).sum() + (old_at < level - SLACK).sum()), level)
                for level in range(0, 281, 2)
            )
            mixed += 1
            verdict = f"dissolve at noise level {level}"
            if misplaced > few:
                verdict = f"TORN: {misplaced} cells show the wrong page for any level of the mask"
        if verdict.startswith("TORN"):
            torn += 1
            wrong = foreign if "neither" in verdict else (is_new & (lowest > level + SLACK)) | (is_old & (highest < level - SLACK))
            ys, xs = np.nonzero(wrong)
            verdict += f" (cells x {xs.min()}..{xs.max()}, y {ys.min()}..{ys.max()})"
        print(f"frame {f} at {times[f] - times[click]:6.1f} ms after the click: {n_old} old, {n_new} new, "
              f"{n_foreign} foreign cells: {verdict}")

    if first_new is None:
        print("the new page never showed")
        return 2
    print(f"the new page first showed {times[first_new] - times[click]:.1f} ms after the click; "
          f"{mixed} dissolve frames, {torn} torn")
    return 1 if torn else 0


if __name__ == "__main__":
    sys.exit(main())
