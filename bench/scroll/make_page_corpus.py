#!/usr/bin/python3
"""Builds the real-page Scroll Snip corpus from the documentation installed by
Debian packages (python3.11-doc, cmake-doc).

Each case is one documentation page rendered by headless Chromium at a viewport
width of 800-1280 CSS px and a scale of 1 or 2. The page is captured once,
whole, with a viewport as tall as the stretch the case scrolls over; that
full-page screenshot is the truth. The frames are cut from it at random scroll
steps the way a browser shows the page in a shorter viewport: some steps are
small, some leave less than 15 % of the frame as overlap. A third of the cases
are plain, a third get a fixed header bar and a third a fixed header and
footer bar, added with CSS; a fixed bar stays at its screen position in every
frame and covers the content under it, as it does in the browser. A further
set of cases is drawn by the browser at each scroll position instead (sticky
sidebars and all); those have no pixel truth, and their seams are checked
against the true steps.

Every choice comes from a seeded random generator, so the same packages and
browser give the same corpus. The corpus is not committed: `make bench`
builds it on demand into the build folder.

    make_page_corpus.py OUT_DIR [--cases N] [--long N] [--scrolled N] [--seed S] [--jobs J]

Writes OUT_DIR/case-NNN/{frame-NNN.png, truth.png, case.json} and
OUT_DIR/corpus.json (the parameters: a corpus built with the same ones is
left as it is, one with others is built again). Needs: chromium, python3-pil, python3-numpy, python3.11-doc,
cmake-doc (apt-get install chromium python3-pil python3-numpy python3.11-doc
cmake-doc).
"""

import argparse
import base64
import glob
import io
import json
import multiprocessing
import multiprocessing.util
import os
import random
import shutil
import subprocess
import sys
import time

VERSION = 4
DOC_ROOTS = ["/usr/share/doc/python3.11/html", "/usr/share/doc/cmake-data/html"]
# Index pages are one huge table of links; search pages need a script.
SKIP = ("genindex", "search.html", "py-modindex", "_sources", "_static", "_images", "_downloads")

try:
    import numpy as np
    from PIL import Image
except ImportError as e:  # pragma: no cover - reported to the user
    sys.exit("make_page_corpus: %s (apt-get install python3-pil python3-numpy)" % e)


class Browser:
    """One headless Chromium driven over its DevTools pipe (fd 3 in, fd 4 out)."""

    def __init__(self):
        to_chrome_r, to_chrome_w = os.pipe()
        from_chrome_r, from_chrome_w = os.pipe()

        def child_fds():
            a, b = os.dup(to_chrome_r), os.dup(from_chrome_w)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.proc = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--mute-audio",
             "--no-first-run", "--remote-debugging-pipe", "--font-render-hinting=none", "about:blank"],
            pass_fds=(3, 4), preexec_fn=child_fds, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.out = os.fdopen(to_chrome_w, "wb")
        self.inp = from_chrome_r
        self.next_id = 0
        self.buffer = b""
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable", session=True)

    def _message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.inp, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium closed its DevTools pipe")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, session=False):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        self.out.write(json.dumps(message).encode() + b"\0")
        self.out.flush()
        while True:
            reply = self._message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply["result"]
            self.events.append(reply)

    def wait_for(self, event, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for i, e in enumerate(self.events):
                if e.get("method") == event:
                    del self.events[i]
                    return e
            self.events.append(self._message())
        raise RuntimeError("timed out waiting for " + event)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session=True)
        return result["result"].get("value")

    def viewport(self, width, height, scale):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False}, session=True)

    def open(self, path):
        self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
        self.call("Page.navigate", {"url": "file://" + path}, session=True)
        self.wait_for("Page.loadEventFired")

    def screenshot(self):
        data = self.call("Page.captureScreenshot", {"format": "png"}, session=True)["data"]
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB")

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        self.proc.wait(timeout=30)


# Fixed bars: textured (text, a gradient, a hairline) like a site's own bar.
BARS_JS = r"""
(function (header, footer, label) {
  function bar(h, where, text, colours) {
    const d = document.createElement('div');
    d.style.cssText = 'position:fixed;left:0;right:0;' + where + ':0;height:' + h + 'px;z-index:2147483647;' +
      'background:linear-gradient(90deg,' + colours + ');color:#fff;display:flex;align-items:center;' +
      'gap:24px;padding:0 18px;box-sizing:border-box;font:600 ' + Math.max(11, Math.round(h * 0.32)) +
      'px sans-serif;' + (where == 'top' ? 'border-bottom:1px solid #0b1d2e' : 'border-top:1px solid #555');
    for (const t of text) { const s = document.createElement('span'); s.textContent = t; d.appendChild(s); }
    document.body.appendChild(d);
  }
  if (header > 0) {
    bar(header, 'top', [label, 'Guides', 'Reference', 'Search docs'], '#14324f,#2b6a94');
    document.documentElement.style.paddingTop = header + 'px';
  }
  if (footer > 0) bar(footer, 'bottom', ['\u00a9 Docs team', 'Privacy', 'Feedback'], '#3a3a3a,#6b5b3d');
  return document.documentElement.scrollHeight;
})
"""


def page_pool():
    pages = []
    for root in DOC_ROOTS:
        for path in sorted(glob.glob(os.path.join(root, "**", "*.html"), recursive=True)):
            if not any(s in path for s in SKIP):
                pages.append(path)
    return pages


def changing_rows(image, top, bottom):
    """Rows in [top, bottom) that differ from the row above them: where the
    page shows something (text, rules, pictures) rather than plain space."""
    if bottom - top < 2:
        return 0
    block = image[max(0, top - 1):bottom]
    return int(np.any(block[1:] != block[:-1], axis=(1, 2)).sum())


def plan_case(index, args, pages):
    """Everything about case `index` that comes from the random generator."""
    rng = random.Random(args.seed * 100003 + index)
    kinds = ["plain", "header", "header+footer"]
    long_case = args.cases <= index < args.cases + args.long
    scrolled = index >= args.cases + args.long
    kind = kinds[index % 3]
    scale = 2 if (index % 4 == 3 and not long_case) else 1
    if long_case:
        j = index - args.cases
        width, height = [(1280, 800), (1920, 1080)][j % 2]
        frames = 100 if width == 1280 else 60
    else:
        width, height = rng.randint(800, 1280), rng.randint(600, 800)
        frames = rng.randint(3, 15) if scale == 1 else rng.randint(3, 8)
    if long_case:
        # The largest pages are the longest: try those first.
        by_size = sorted(range(len(pages)), key=lambda k: (-os.path.getsize(pages[k]), pages[k]))[:40]
        page_order = rng.sample(by_size, len(by_size))
    else:
        page_order = rng.sample(range(len(pages)), 40)
    header = rng.randint(40, 72) if kind != "plain" else 0
    footer = rng.randint(30, 56) if kind == "header+footer" else 0
    return {
        "index": index, "kind": kind, "scale": scale, "long": long_case, "scrolled": scrolled,
        "viewport": [width, height],
        "header_css": header, "footer_css": footer, "frames_wanted": frames,
        "page_order": page_order, "step_seed": rng.randrange(1 << 30),
    }


def draw_steps(plan, truth, band_top, frame_h, footer_px, max_offset):
    """Scroll steps in pixels: mostly 100-600 CSS px, some small, some that
    leave under 15 % of the frame as overlap. A step whose overlap shows
    nothing but plain space is drawn again: no one can place such a seam
    from the pixels, so the page would only test the fallback."""
    rng = random.Random(plan["step_seed"])
    s = plan["scale"]
    band = frame_h - band_top - footer_px
    offsets = [0]
    tries = 0
    while len(offsets) < plan["frames_wanted"] and offsets[-1] < max_offset and tries < 2000:
        tries += 1
        r = rng.random()
        if r < 0.12:
            step = rng.randint(30 * s, 100 * s)  # small
        elif r < 0.27:
            overlap = rng.randint(max(24 * s, 16), int(0.15 * frame_h))  # under 15 % overlap
            step = band - overlap
        else:
            step = rng.randint(100 * s, max(100 * s, min(600 * s, int(band - 0.15 * frame_h))))
        step = max(1, min(step, band - 16))
        offset = min(offsets[-1] + step, max_offset)
        step = offset - offsets[-1]
        if step <= 0:
            break
        # The overlap, in the truth's rows: what the previous frame showed
        # below the header that the next one shows again.
        overlap_top = band_top + offset
        overlap_bottom = band_top + offsets[-1] + band
        if changing_rows(truth, overlap_top, overlap_bottom) < 8:
            continue
        offsets.append(offset)
    return offsets


def render_case(browser, plan, pages, out_dir):
    width, height = plan["viewport"]
    s = plan["scale"]
    label = "Docs"
    for k in plan["page_order"]:
        path = pages[k]
        browser.viewport(width, height, s)
        browser.open(path)
        doc_h = browser.evaluate(BARS_JS + "(%d, %d, %s)" % (plan["header_css"], plan["footer_css"],
                                                              json.dumps(label)))
        # Enough page for the frames wanted at a mean step of ~350 px.
        wanted = height + 350 * (plan["frames_wanted"] - 1)
        if doc_h >= (0.9 * wanted if plan["long"] else min(wanted, 3 * height)):
            break
    else:
        raise RuntimeError("no page is long enough for case %d" % plan["index"])
    capture_h = min(doc_h, wanted + 200, 40000 // s)
    browser.viewport(width, capture_h, s)
    shot = browser.screenshot()
    truth_full = np.asarray(shot)
    frame_h = height * s
    header_px, footer_px = plan["header_css"] * s, plan["footer_css"] * s
    full_h = truth_full.shape[0]
    max_offset = full_h - frame_h
    offsets = draw_steps(plan, truth_full, header_px, frame_h, footer_px, max_offset)
    if len(offsets) < 2:
        raise RuntimeError("case %d: no usable step" % plan["index"])

    case_dir = os.path.join(out_dir, "case-%03d" % plan["index"])
    shutil.rmtree(case_dir, ignore_errors=True)
    os.makedirs(case_dir)
    band = frame_h - header_px - footer_px
    if plan["scrolled"]:
        # Real scrolling: the browser draws every frame at its scroll
        # position, sticky elements and all. There is no pixel truth for
        # such frames (a sticky sidebar is drawn differently in a tall
        # viewport); the seams are checked against the true steps.
        offsets = sorted(set(o // s * s for o in offsets))
        browser.viewport(width, height, s)
        for i, o in enumerate(offsets):
            browser.evaluate("window.scrollTo(0, %d)" % (o // s))
            browser.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
            browser.screenshot().save(os.path.join(case_dir, "frame-%03d.png" % i), compress_level=1)
    else:
        head = truth_full[:header_px]
        foot = truth_full[full_h - footer_px:] if footer_px else truth_full[:0]
        for i, o in enumerate(offsets):
            middle = truth_full[header_px + o:header_px + o + band]
            frame = np.concatenate([head, middle, foot])
            Image.fromarray(frame).save(os.path.join(case_dir, "frame-%03d.png" % i), compress_level=1)
        # What an exact stitch gives: the header, every row of content the
        # frames showed, and the footer once at the bottom.
        last = offsets[-1]
        truth = np.concatenate([head, truth_full[header_px:header_px + last + band], foot])
        Image.fromarray(truth).save(os.path.join(case_dir, "truth.png"), compress_level=1)
    steps = [b - a for a, b in zip(offsets, offsets[1:])]
    info = {
        "page": os.path.relpath(path, "/usr/share/doc"), "kind": plan["kind"], "scale": s, "long": plan["long"],
        "scrolled": plan["scrolled"],
        "viewport_css": [width, height], "frame_px": [width * s, frame_h],
        "header_px": header_px, "footer_px": footer_px, "offsets": offsets, "steps": steps,
    }
    with open(os.path.join(case_dir, "case.json"), "w") as f:
        json.dump(info, f, indent=1)
    return "case-%03d %-14s %dx %dx%d %3d frames %s%s" % (plan["index"], plan["kind"], s, width, height,
                                                         len(offsets), info["page"],
                                                         " (scrolled)" if plan["scrolled"] else "")


_browser = None


def _start_browser():
    global _browser
    _browser = Browser()
    # Pool workers run their finalizers when they exit: close the browser.
    multiprocessing.util.Finalize(_browser, _browser.close, exitpriority=10)


def _stop_browser():
    global _browser
    if _browser is not None:
        try:
            _browser.close()
        except Exception:
            _browser.proc.kill()
        _browser = None


def _worker(job):
    plan, pages, out_dir = job
    if _browser is None:
        _start_browser()
    try:
        return render_case(_browser, plan, pages, out_dir)
    except Exception as e:
        # A broken browser is started again for the next case.
        _stop_browser()
        return "case-%03d FAILED: %s" % (plan["index"], e)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("out")
    ap.add_argument("--cases", type=int, default=240)
    ap.add_argument("--long", type=int, default=4, help="long stitches (100 frames of 1280x800, 60 of 1920x1080)")
    ap.add_argument("--scrolled", type=int, default=36, help="cases whose frames the browser draws scrolled")
    ap.add_argument("--seed", type=int, default=19)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--only", type=int, nargs="*", help="case numbers to render again")
    args = ap.parse_args()

    missing = [p for p in ("chromium",) if shutil.which(p) is None]
    missing += [r for r in DOC_ROOTS if not os.path.isdir(r)]
    if missing:
        sys.exit("make_page_corpus: missing %s (apt-get install chromium python3.11-doc cmake-doc)"
                 % ", ".join(missing))

    params = {"version": VERSION, "cases": args.cases, "long": args.long, "scrolled": args.scrolled,
              "seed": args.seed}
    os.makedirs(args.out, exist_ok=True)
    index = os.path.join(args.out, "corpus.json")
    if not args.only and os.path.exists(index):
        with open(index) as f:
            built = json.load(f)
        if {k: built.get(k) for k in params} == params and built.get("failed") == 0:
            print("corpus: up to date in %s" % args.out)
            return 0
    pages = page_pool()
    plans = [plan_case(i, args, pages) for i in range(args.cases + args.long + args.scrolled)]
    if args.only:
        plans = [p for p in plans if p["index"] in args.only]
    started = time.time()
    failed = 0
    pool = multiprocessing.Pool(max(1, args.jobs))
    for line in pool.imap_unordered(_worker, [(p, pages, args.out) for p in plans]):
        failed += "FAILED" in line
        print(line, flush=True)
    pool.close()
    pool.join()
    with open(index, "w") as f:
        json.dump(dict(params, pages=len(pages), failed=failed, seconds=round(time.time() - started)), f)
    print("corpus: %d cases in %s (%d failed, %.0f s)" % (len(plans), args.out, failed, time.time() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
