#!/usr/bin/python3
"""Cuts a small regression fixture out of a real-page corpus case: a few
consecutive frames, cropped to a narrow column, with their scroll steps.

    cut_page_fixture.py CASE_DIR OUT_DIR --frames FIRST LAST --x X --width W
    cut_page_fixture.py CASE_DIR OUT_DIR --find --old OLD_STITCH --new NEW_STITCH

With --find it tries the seams of the case and a few crops, and keeps the
first fixture that the old build of quibra-stitch gets wrong (not pixel-exact,
or a wrong seam reported as certain) and the new one gets right, in manual
and in automatic mode. The fixture's truth is made from its own frames and
steps, the way the test does it, so no tall image is committed; for frames the
browser drew at each scroll position there is none, and the seams are checked
against the steps.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image


def load_case(case_dir):
    with open(os.path.join(case_dir, "case.json")) as f:
        info = json.load(f)
    frames = sorted(p for p in os.listdir(case_dir) if p.startswith("frame-"))
    return info, [os.path.join(case_dir, p) for p in frames]


def truth_of(frames, steps, footer):
    h = frames[0].shape[0]
    parts = [frames[0][:h - footer]]
    for frame, step in zip(frames[1:], steps):
        parts.append(frame[h - footer - step:h - footer])
    parts.append(frames[-1][h - footer:])
    return np.concatenate(parts)


def cut(info, paths, first, last, x, width, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name in os.listdir(out_dir):
        os.remove(os.path.join(out_dir, name))
    for k, i in enumerate(range(first, last + 1)):
        image = Image.open(paths[i]).convert("RGB").crop((x, 0, x + width, info["frame_px"][1]))
        image.save(os.path.join(out_dir, "frame-%d.png" % k), optimize=True)
    fixture = {
        "source": "%s, frames %d-%d, columns %d-%d" % (info["page"], first, last, x, x + width),
        "kind": info["kind"], "scale": info["scale"], "header_px": info["header_px"],
        "footer_px": info["footer_px"], "steps": info["steps"][first:last],
        # Drawn by the browser at each scroll position: no pixel truth, the
        # seams are checked against the true steps.
        "scrolled": bool(info.get("scrolled")),
    }
    with open(os.path.join(out_dir, "fixture.json"), "w") as f:
        json.dump(fixture, f, indent=1)
    return fixture


def judge(tool, out_dir, fixture, automatic):
    """(pixel-exact, wrong seams reported as certain) of one tool on a fixture."""
    frames = sorted(os.path.join(out_dir, p) for p in os.listdir(out_dir) if p.startswith("frame-"))
    arrays = [np.asarray(Image.open(p).convert("RGB")) for p in frames]
    truth = truth_of(arrays, fixture["steps"], fixture["footer_px"])
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.png")
        args = [tool] + frames + ["-o", out, "--scale", str(fixture["scale"])]
        if automatic:
            args += ["--mode", "auto", "--commanded", ",".join(map(str, fixture["steps"]))]
        run = subprocess.run(args, capture_output=True, text=True)
        if run.returncode != 0 or not os.path.exists(out):
            return False, 0
        footer = 0
        wrong_certain = wrong_cuts = 0
        for line in run.stdout.splitlines():
            if line.startswith("stitched"):
                footer = int(line.split("footer ")[1].split(" ")[0])
        for line in run.stdout.splitlines():
            if line.startswith("seam "):
                i = int(line.split(":")[0].split()[1])
                cut_row = int(line.split("cut ")[1].split(",")[0])
                true_cut = arrays[0].shape[0] - footer - fixture["steps"][i - 1]
                wrong_cuts += cut_row != true_cut
                if " certain " in line and cut_row != true_cut:
                    wrong_certain += 1
        if fixture["scrolled"]:
            return wrong_cuts == 0, wrong_certain
        result = np.asarray(Image.open(out).convert("RGB"))
        exact = result.shape == truth.shape and bool((result == truth).all())
        return exact, wrong_certain


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case")
    ap.add_argument("out")
    ap.add_argument("--frames", type=int, nargs=2)
    ap.add_argument("--x", type=int, default=0)
    ap.add_argument("--width", type=int, default=320)
    ap.add_argument("--find", action="store_true")
    ap.add_argument("--old")
    ap.add_argument("--new")
    args = ap.parse_args()
    info, paths = load_case(args.case)
    if not args.find:
        print(json.dumps(cut(info, paths, args.frames[0], args.frames[1], args.x, args.width, args.out)))
        return 0
    width = info["frame_px"][0]
    s = info["scale"]
    for span in (1, 2):
        for first in range(0, len(paths) - span):
            for crop in (240 * s, 320 * s):
                for x in range(0, width - crop + 1, max(40, crop // 2)):
                    fixture = cut(info, paths, first, first + span, x, crop, args.out)
                    old = [judge(args.old, args.out, fixture, a) for a in (False, True)]
                    if all(e and w == 0 for e, w in old):
                        continue
                    new = [judge(args.new, args.out, fixture, a) for a in (False, True)]
                    if all(e and w == 0 for e, w in new):
                        print("fixture: frames %d-%d, x %d, width %d; old %s, new %s" % (
                            first, first + span, x, crop, old, new))
                        return 0
    shutil.rmtree(args.out, ignore_errors=True)
    print("no fixture found")
    return 1


if __name__ == "__main__":
    sys.exit(main())
