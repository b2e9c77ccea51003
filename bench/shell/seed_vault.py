#!/usr/bin/env python3
"""Writes a vault index of COUNT captures under SUPPORT_DIR (the data folder's
Quibra folder), as a long-used vault has it: screenshots, Scroll Snips and
takes with titles, some captions and links, and 1-5 KB of recognised text
each. The capture files themselves are not made: the index is what a launch
reads.
    seed_vault.py SUPPORT_DIR COUNT
"""
import json
import os
import random
import sys
import time
import uuid

REFERENCE = 978307200  # 2001-01-01 UTC, the index's time origin

WORDS = ("settings window update preferences account general shortcuts "
         "capture vault upload link share recording scroll page browser "
         "terminal document table figure chart results build log").split()


def text(rng):
    size = rng.randint(1000, 5000)
    out = []
    while sum(len(w) + 1 for w in out) < size:
        out.append(rng.choice(WORDS))
    return " ".join(out)


def main():
    support, count = sys.argv[1], int(sys.argv[2])
    root = os.path.join(support, "CaptureHistory")
    media = os.path.join(root, "Media")
    os.makedirs(media, exist_ok=True)
    rng = random.Random(42)
    now = time.time() - REFERENCE
    records = []
    for i in range(count):
        rid = str(uuid.UUID(int=rng.getrandbits(128), version=4)).upper()
        kind = "video" if i % 10 == 0 else ("scrollSnip" if i % 7 == 0 else "screenshot")
        r = {"id": rid, "kind": kind, "title": "Capture %d \u2014 Settings window" % i,
             "filePath": os.path.join(media, rid + (".mp4" if kind == "video" else ".png")),
             "createdAt": now - 60 * i, "width": 1512, "height": 9000 if kind == "scrollSnip" else 982,
             "ocrText": text(rng), "titleIsAuto": i % 2 == 0}
        if i % 3 == 0:
            r["caption"] = "A settings window showing the update preferences."
        if kind == "video":
            r.update({"duration": 42, "resolution": "1080p", "fps": 60})
        if i % 4 == 0:
            r["remoteURL"] = "https://share.example.test/s/%d" % i
        records.append(r)
    path = os.path.join(root, "history.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(records, f, ensure_ascii=False)
    os.chmod(path, 0o600)


if __name__ == "__main__":
    main()
