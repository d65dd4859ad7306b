#!/usr/bin/env python3
"""The page change classifier (face_page_change.py) on frames made here, where the answer is known:
a clean change through the dissolve's mask, the same change with the glow coming up slowly on the
new page (its first colours close to the old page's), and changes with a torn frame (a band of the
old page over the new one, or the old page showing outside the mask). Each is written as the frame
tool writes a capture and handed to the classifier's own command line.

    face_page_change_test.py ART_FOLDER
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import face_page_change as classifier  # noqa: E402

CELL = 2
SIDE = classifier.CELLS * CELL
FRAMES = 120
CLICK = 20
STEP_MS = 5.0
# The tick that sees the change paints the one blended frame; the next paints the new page alone.
DISSOLVE_FRAME = CLICK + 12
NEW_FRAME = DISSOLVE_FRAME + 3
# The mask shows the new page where the noise lies below this level, and fades over the next 25.
DISSOLVE_LEVEL = 130


def pages(seed):
    """Two pages' colours per cell, every channel at least 60 apart."""
    random = np.random.default_rng(seed)
    old = random.integers(20, 110, (classifier.CELLS, classifier.CELLS, 3)).astype(np.float64)
    new = old + random.integers(60, 120, old.shape)
    return old, new


def glow_block():
    """A block of cells on the coal bed, away from the eyes and the smoke, that the glow lights."""
    block = np.zeros((classifier.CELLS, classifier.CELLS), dtype=bool)
    block[104:116, 10:60] = True
    return block


def frames_of(old, new, torn=None, ramp=False):
    noise = classifier.juce_noise()
    shown = np.clip((DISSOLVE_LEVEL + 25 - noise) / 25.0, 0.0, 1.0)[:, :, None]
    glow = glow_block()[:, :, None]
    out = np.zeros((FRAMES, classifier.CELLS, classifier.CELLS, 3))
    for f in range(FRAMES):
        if f < DISSOLVE_FRAME:
            cells = old
        elif f < NEW_FRAME:
            cells = old + (new - old) * shown
        else:
            cells = new.copy()
            if ramp:
                # The glow comes up from the old page's colours with a time constant of 0.1 s, a
                # step at each painted frame (every third frame read).
                fade = np.exp(-((f - NEW_FRAME) // 3) * 3 * STEP_MS / 100.0)
                cells = np.where(glow, new + (old - new) * fade, cells)
        out[f] = cells
    if torn == "band":
        # The window read half way through a paint: the old page's rows over the new page's.
        out[NEW_FRAME + 2, :70] = old[:70]
    elif torn == "outside mask":
        # The new page where the mask still hides it: the dissolve frame with the new page whole on
        # the left.
        out[DISSOLVE_FRAME, :, :60] = new[:, :60]
    return np.repeat(np.repeat(np.rint(out).clip(0, 255).astype(np.uint8), CELL, axis=1), CELL, axis=2)


def classify(frames, folder, name, art):
    prefix = os.path.join(folder, name)
    frames.tofile(prefix + ".rgb")
    with open(prefix + ".txt", "w") as index:
        index.write(f"{SIDE} {SIDE} {FRAMES} {CLICK}\n")
        index.writelines(f"{f * STEP_MS:.1f}\n" for f in range(FRAMES))
    run = subprocess.run([sys.executable, classifier.__file__, prefix, art], capture_output=True, text=True)
    return run.returncode, run.stdout


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    art = sys.argv[1]
    old, new = pages(7)
    cases = [
        ("a change through the mask", frames_of(old, new), 0),
        ("the glow coming up after the change", frames_of(old, new, ramp=True), 0),
        ("a band of the old page over the new", frames_of(old, new, torn="band"), 1),
        ("the glow coming up, and a band of the old page", frames_of(old, new, torn="band", ramp=True), 1),
        ("the new page outside the mask", frames_of(old, new, torn="outside mask"), 1),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        for index, (what, frames, expected) in enumerate(cases):
            status, output = classify(frames, folder, f"case{index}", art)
            verdict = "ok" if status == expected else "WRONG"
            print(f"{verdict}: {what}: exit {status}, expected {expected}")
            if status != expected:
                failed += 1
                print(output)
    print("PASS" if failed == 0 else f"FAIL: {failed} cases")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
