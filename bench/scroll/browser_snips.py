#!/usr/bin/python3
"""End-to-end benchmark of automatic Scroll Snips in a real browser.

Runs inside the test session (Xvfb + openbox): for every case it opens a page
in a windowed Chromium at device scale 1 or 2 and one of two window sizes,
finds the page's viewport on the screen, selects most of it, and runs one
automatic Scroll Snip over it with quibra-autosnip (XTEST wheel clicks and
shared-memory grabs, as the application does). The truth is headless
Chromium's render of the whole page laid out as the window lays it out (the
window's width for media queries, its scrollbars taking their room, so a code
block too wide for the page gets its own scrollbar in both), cut to the
selection's columns and to the rows from the selection's top at the page's
start to the selection's bottom at the page's end.

A page whose layout changes at the first scroll (Node.js's API pages pin
their header and drop its title, the rows below moving up by a fraction of a
device row more or less than a whole number) is rendered a second time as
laid out once scrolled, its observers stilled, and the image is graded
against the page at its top for the first frame's rows and against that
layout from there on, moved up by the change rounded either way: the user
sees that layout from the first scroll, and no whole number of rows joins
the two. "topLayout" keeps the grade against the page at its top, and
"collapse", "collapseRows" and "splitRow" say how the two were joined. A page
whose height does not change once scrolled is graded as before.

With --regrade DIR the snips an earlier run kept in DIR (its images of
inexact cases, reports and logs) are graded again, against truths rendered
now, instead of being made.

Per case it reports whether the image is exact (every pixel within LEVELS of
the truth, but for the drawing of in-page scrollers' own bars and rounded
corners, which the two browsers draw apart, see SCROLLER_CHROME_JS; the
differing pixels allowed there are counted in "scrollerChromePixels", and
"pixelExact" says whether the image is bit for bit), rows lost (rows of the
truth missing from the image, in order), whether the first wrong row lies in a
seam the run took as certain, whether a wrong image came without a notice, the
time, the frame count and the snip's peak resident memory; then totals per
scale and kind. results.json is rewritten after every case.

    scripts/test-session bench/scroll/browser_snips.py BUILD_DIR [--short] [--only NAME] [--docs N] [--regrade DIR]

Exit status 0 when no wrong image came without a notice (and, with --strict,
every case without a fixed sidebar is exact); 1 otherwise; 2 when the set-up is
missing.
Needs chromium, python3-numpy, python3-pil, imagemagick; python3.11-doc and
cmake-doc for the documentation pages, and valgrind, libglib2.0-doc, nodejs-doc,
debian-reference-en and developers-reference for the real documentation pages
(browser_pages.REAL_PAGES; `make deps` installs them all). A second table
gives, per page kind, scale and window, the images exact, told (with a
notice) and wrong (without one), and the seconds per page.
"""

import argparse
import bisect
import io
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    import numpy as np
    from PIL import Image
except ImportError as e:  # pragma: no cover - reported to the user
    print("browser_snips: %s (apt-get install python3-numpy python3-pil)" % e, file=sys.stderr)
    sys.exit(2)

import browser_pages  # noqa: E402

Image.MAX_IMAGE_PIXELS = None  # whole long pages are the truth here
from make_page_corpus import Browser  # noqa: E402

CHROMIUM_FLAGS = ["--no-sandbox", "--test-type", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--disable-quic", "--no-default-browser-check",
                  "--disable-features=Translate,MediaRouter", "--password-store=basic",
                  "--font-render-hinting=none"]

# Window sizes in device-independent pixels, per device scale.
WINDOWS = {1: [(1000, 820), (700, 560)], 2: [(900, 500), (620, 420)]}
# Pages snipped in a window of their own size, as a user reported them.
PAGE_WINDOWS = {"users-and-groups": {1: [(1400, 900)], 2: [(1400, 900)]}}


class Pipe(Browser):
    """Chromium over its DevTools pipe with the flags given."""

    def launch(self, flags):
        to_chrome_r, to_chrome_w = os.pipe()
        from_chrome_r, from_chrome_w = os.pipe()

        def child_fds():
            a, b = os.dup(to_chrome_r), os.dup(from_chrome_w)
            os.dup2(a, 3)
            os.dup2(b, 4)

        # Chromium asks the desktop portal for settings over the session bus,
        # which starts the real portal there for good; the pages need no bus.
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.proc = subprocess.Popen(["chromium"] + CHROMIUM_FLAGS + ["--remote-debugging-pipe"] + flags,
                                     pass_fds=(3, 4), preexec_fn=child_fds, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, env=env)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.out = os.fdopen(to_chrome_w, "wb")
        self.inp = from_chrome_r
        self.next_id = 0
        self.buffer = b""
        self.events = []


# Run in every headless page before its own scripts: once
# window.__quibraStill is set, the page's intersection and resize observers
# and its scroll listeners are told nothing more, so a layout the page took
# when scrolled (a header pinned and collapsed) stays while the whole page is
# drawn in one tall viewport at its top. Until then the page runs as usual.
STILL_JS = """(() => {
  window.__quibraStill = false;
  for (const name of ['IntersectionObserver', 'ResizeObserver']) {
    const Real = window[name];
    if (!Real) continue;
    window[name] = class extends Real {
      constructor(callback, options) {
        super((...a) => { if (!window.__quibraStill) callback(...a); }, options);
      }
    };
  }
  window.addEventListener('scroll', e => { if (window.__quibraStill) e.stopImmediatePropagation(); }, true);
})()"""

# Renders of a page, at most, until its headless layout is the window's.
RELOADS = 4

# How far the headless page is scrolled to see whether its layout changes
# once scrolled: one wheel click of the windowed browser, in CSS pixels.
SCROLL_STEP = 120


class HeadlessBrowser(Pipe):
    """Headless Chromium drawing at `scale` device pixels per CSS pixel, as the
    windowed one does with the same flag. Its scrollbars are drawn as the
    window's are: a code block too wide for the page gets a scrollbar of its
    own, 15 CSS pixels that push every row below it down (hiding them laid
    such pages out shorter than the window did)."""

    def __init__(self, scale, profile):
        self.launch(["--headless", "--mute-audio", "--user-data-dir=" + profile,
                     "--force-device-scale-factor=%d" % scale, "about:blank"])
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable", session=True)
        self.call("Page.addScriptToEvaluateOnNewDocument", {"source": STILL_JS}, session=True)

    def keep_vertical_scrollbar(self):
        """The page keeps a vertical scrollbar however tall the viewport is,
        so its layout width stays the window's client width while media
        queries see the window's whole width."""
        self.evaluate("(() => { const s = document.createElement('style');"
                      " s.textContent = 'html{overflow-y:scroll !important}';"
                      " document.head.appendChild(s); return 1; })()")


class WindowedBrowser(Pipe):
    """Chromium in a window of its own (not headless), showing one page as an
    app window, driven over its DevTools pipe."""

    def __init__(self, path, scale, size, profile):
        self.launch(["--user-data-dir=" + profile, "--window-position=0,0", "--window-size=%d,%d" % size,
                     "--force-device-scale-factor=%d" % scale, "--app=file://" + path])
        deadline = time.time() + 30
        target = None
        while target is None and time.time() < deadline:
            for t in self.call("Target.getTargets")["targetInfos"]:
                if t["type"] == "page" and t["url"].startswith("file://"):
                    target = t["targetId"]
            if target is None:
                time.sleep(0.2)
        if target is None:
            raise RuntimeError("the browser window did not open the page")
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]

    def settle(self):
        deadline = time.time() + 30
        while True:
            try:
                if self.evaluate("document.readyState") == "complete" and self.evaluate("location.protocol") == "file:":
                    self.call("Runtime.evaluate", {"expression": "document.fonts.ready.then(() => new Promise(r => "
                                                   "requestAnimationFrame(() => requestAnimationFrame(r))))",
                                                   "awaitPromise": True}, session=True)
                    return
            except RuntimeError:  # the page is still being replaced
                if time.time() > deadline:
                    raise
            time.sleep(0.2)

    def metrics(self):
        # The viewport's size without its scrollbars from the visual viewport:
        # a page without a doctype (DocBook's) is in quirks mode, where the
        # root element's client size is the whole document's.
        return self.evaluate("({cw: Math.round(visualViewport.width), ch: Math.round(visualViewport.height),"
                             " iw: innerWidth, ih: innerHeight, sh: document.scrollingElement.scrollHeight,"
                             " y: scrollY, dpr: devicePixelRatio, sw: screen.width, shh: screen.height})")


def height_at_top(browser):
    """The window's page height scrolled back to its top, once it holds: a
    page's own script can change its layout as it scrolls (a sticky header
    that collapses once pinned, told by an IntersectionObserver a frame or
    more later)."""
    browser.call("Runtime.evaluate", {"expression": "window.scrollTo(0, 0); new Promise(r => "
                                      "requestAnimationFrame(() => requestAnimationFrame(r)))",
                                      "awaitPromise": True}, session=True)
    last, deadline = None, time.time() + 10
    while time.time() < deadline:
        time.sleep(0.3)
        h = browser.evaluate("document.scrollingElement.scrollHeight")
        if h == last:
            return h
        last = h
    return last


def screen():
    png = subprocess.run(["import", "-window", "root", "png:-"], check=True, capture_output=True).stdout
    return np.asarray(Image.open(io.BytesIO(png)).convert("RGB"))


# Headless Chromium draws a viewport taller than this (device pixels) only in
# part (the rest of the row stays blank), so taller pages are rendered in
# slices of this many CSS pixels, scrolled into a viewport of that height.
# Only right for pages without fixed elements, which the tall pages here are.
TALLEST_RENDER = 32000
SLICE = 4000
STICKY_ROOM = 300


def truth_of(headless, path, m, scale, scrolled=False):
    """The whole page as the window lays it out: as wide as the window's
    viewport (media queries see the same width), with the window's vertical
    scrollbar when it had one (the same layout width) and room for its
    horizontal one below the page. Returns the page's rows, its height in
    CSS pixels, its in-page scrollers' chrome and how much shorter (CSS
    pixels, a fraction too) it became once scrolled (0 unless `scrolled`).

    With `scrolled`, the page as laid out once scrolled by a wheel click (a
    header that pins and collapses at the first scroll, Node.js's API
    pages), drawn with its observers stilled; None when scrolling changes
    nothing of the page's height, the only change looked for."""
    vbar = m["iw"] > m["cw"]
    hbar = m["ih"] - m["ch"]

    def viewport(height):
        # The screen as the window's (CSS pixels): media queries on the
        # device's width (debian-reference's "max-device-width: 5in") see
        # the display the window is on, not headless Chromium's 800×600.
        headless.call("Emulation.setDeviceMetricsOverride",
                      {"width": m["iw"], "height": height + hbar, "deviceScaleFactor": scale, "mobile": False,
                       "screenWidth": m["sw"], "screenHeight": m["shh"]}, session=True)

    viewport(m["ch"])
    headless.open(path)
    if vbar:
        headless.keep_vertical_scrollbar()

    def settled_height():
        # The page's script answers a scroll a frame or more later (an
        # observer's callback, then its own timers): the height once it
        # holds for a few readings.
        last, same = None, 0
        for _ in range(20):
            headless.call("Runtime.evaluate", {"expression": "new Promise(r => setTimeout(() => "
                                               "requestAnimationFrame(() => requestAnimationFrame(r)), 100))",
                                               "awaitPromise": True}, session=True)
            h = headless.evaluate("document.documentElement.getBoundingClientRect().height")
            same = same + 1 if h == last else 0
            if same == 2:
                break
            last = h
        return last

    collapse = 0
    if scrolled:
        at_top = settled_height()
        headless.evaluate("window.scrollTo(0, %d)" % SCROLL_STEP)
        collapse = at_top - settled_height()
        if not collapse:
            return None
        headless.evaluate("window.__quibraStill = true; window.scrollTo(0, 0)")

    def measured():
        # After the page's fonts and two frames: which sections are near the
        # viewport (content-visibility: auto) is settled at a frame, not
        # when the viewport changes. A page can be a fractional number of CSS
        # pixels tall; at scale 2 its last device row is drawn, and the
        # window scrolls to it.
        return headless.call("Runtime.evaluate", {
            "expression": "document.fonts.ready.then(() => new Promise(r => requestAnimationFrame(() => "
                          "requestAnimationFrame(r)))).then(() => Math.max(document.scrollingElement.scrollHeight, "
                          "document.documentElement.scrollHeight, "
                          "document.documentElement.getBoundingClientRect().height))",
            "awaitPromise": True, "returnByValue": True}, session=True)["result"]["value"]

    exact = measured()
    height = int(math.ceil(exact))
    # Sections laid out only once near the viewport (content-visibility:
    # auto with a remembered size, Node.js's API pages) count as a guessed
    # height until then; the window lays each out as it scrolls past. A
    # viewport as tall as the page shows them all: its height is measured
    # again until two readings in a row agree (a loaded machine can take
    # several frames to lay them out).
    same = 0
    for _ in range(12):
        viewport(height)
        measured()  # frames drawn with the tall viewport lay the sections out
        # Measured in the window's viewport again: a viewport's height is
        # the least any page's scroll height can be.
        viewport(m["ch"])
        again = measured()
        if int(math.ceil(again)) == height:
            same += 1
            if same == 2:
                break
        else:
            same = 0
        exact, height = again, int(math.ceil(again))
    if same < 2:
        raise RuntimeError("the headless page's height did not settle (last %s CSS px)" % exact)
    # The scrolled layout's height is a fraction of a device row off a whole
    # one wherever the change is: the window can scroll to show that last,
    # partly covered row. The render holds one CSS pixel more, and grading
    # cuts it to where the window's scrolling ended.
    extra = 1 if scrolled else 0
    if (height + extra) * scale <= TALLEST_RENDER:
        viewport(height + extra)
        shot = np.asarray(headless.screenshot())
    else:
        viewport(SLICE)
        slices, y = [], 0
        while y < height:
            # Each slice after the first starts STICKY_ROOM pixels into the
            # viewport: a heading that sticks to the top once scrolled (a
            # narrow Sphinx page's bar) covers the viewport's first rows
            # there, which the window never shows at that place on the page.
            top = min(y if y == 0 else max(0, y - STICKY_ROOM), height - SLICE)
            headless.call("Runtime.evaluate", {"expression": "window.scrollTo(0, %d); new Promise(r => "
                                               "requestAnimationFrame(() => requestAnimationFrame(r)))" % top,
                                               "awaitPromise": True}, session=True)
            # Where the viewport really is: the last slice's scroll can stop
            # a fraction of a pixel short of `top` (a page a fractional
            # height tall), a device row at scale 2.
            at = headless.evaluate("visualViewport.pageTop")
            part = np.asarray(headless.screenshot())[:SLICE * scale]
            slices.append(part[int(round((y - at) * scale)):])
            y = top + SLICE
        shot = np.concatenate(slices)
    # The rows of the page, left of the scrollbar.
    shot = shot[:int(round(exact * scale)) + extra * scale, :m["cw"] * scale]
    chrome = scroller_chrome(headless, scale)
    viewport(m["ch"])
    # Drawn from a page that held still: its height read again once drawn
    # is the height it was drawn at (a section laid out late while the
    # slices scrolled would shift every row below it).
    if int(math.ceil(measured())) != height:
        raise RuntimeError("the headless page changed its height while it was drawn")
    return shot, height, chrome, collapse


# In-page scroll containers (a code block too wide for the page) draw their
# own scrollbars, and the windowed browser gives each such box a layer of its
# own where the headless one does not: the two draw the bar's thumb a few
# pixels apart and antialias the box's rounded corners differently. Those
# pixels are the browser's drawing, not the page, so grading allows them:
# each scroller's bars and the squares of its rounded corners, and every
# form control (each browser draws their labels its own way), in page
# coordinates (CSS pixels), one pixel wider each way.
SCROLLER_CHROME_JS = """(() => {
  const out = [], root = document.scrollingElement || document.documentElement;
  for (const e of document.querySelectorAll('*')) {
    if (e === root) continue;
    const cs = getComputedStyle(e), px = v => parseFloat(v) || 0;
    const bt = px(cs.borderTopWidth), bb = px(cs.borderBottomWidth);
    const bl = px(cs.borderLeftWidth), br = px(cs.borderRightWidth);
    const hbar = e.offsetHeight - e.clientHeight - bt - bb, vbar = e.offsetWidth - e.clientWidth - bl - br;
    if (hbar <= 0 && vbar <= 0) continue;
    const r = e.getBoundingClientRect(), top = r.top + scrollY, left = r.left + scrollX;
    if (hbar > 0) out.push([left + bl, top + bt + e.clientHeight, r.width - bl - br, hbar]);
    if (vbar > 0) out.push([left + bl + e.clientWidth, top + bt, vbar, r.height - bt - bb]);
    const radius = Math.max(px(cs.borderTopLeftRadius), px(cs.borderTopRightRadius),
                            px(cs.borderBottomLeftRadius), px(cs.borderBottomRightRadius));
    if (radius > 0)
      for (const [x, y] of [[left, top], [left + r.width - radius, top], [left, top + r.height - radius],
                            [left + r.width - radius, top + r.height - radius]])
        out.push([x, y, radius, radius]);
  }
  // Every box's rounded corners: the window's compositor antialiases a
  // curve a few levels apart from the headless render (Sphinx's
  // admonitions and highlighted blocks at scale 2).
  for (const e of document.querySelectorAll('*')) {
    const cs = getComputedStyle(e), px = v => parseFloat(v) || 0;
    const radius = Math.max(px(cs.borderTopLeftRadius), px(cs.borderTopRightRadius),
                            px(cs.borderBottomLeftRadius), px(cs.borderBottomRightRadius));
    if (radius <= 0) continue;
    const r = e.getBoundingClientRect(), top = r.top + scrollY, left = r.left + scrollX;
    if (r.width <= 0 || r.height <= 0) continue;
    for (const [x, y] of [[left, top], [left + r.width - radius, top], [left, top + r.height - radius],
                          [left + r.width - radius, top + r.height - radius]])
      out.push([x, y, radius, radius]);
  }
  // Form controls (a search box and its button) are drawn by each browser
  // its own way: their labels' antialiasing differs by far more than LEVELS.
  for (const e of document.querySelectorAll('input,button,select,textarea')) {
    const r = e.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) out.push([r.left + scrollX, r.top + scrollY, r.width, r.height]);
  }
  return out;
})()"""


def scroller_chrome(headless, scale):
    """The in-page scrollers' bars and rounded corners, as device-pixel
    rectangles (x, y, width, height) of the page."""
    rects = []
    for x, y, w, h in headless.evaluate(SCROLLER_CHROME_JS) or []:
        x0, y0 = int(math.floor((x - 1) * scale)), int(math.floor((y - 1) * scale))
        x1, y1 = int(math.ceil((x + w + 1) * scale)), int(math.ceil((y + h + 1) * scale))
        rects.append((max(0, x0), max(0, y0), x1 - max(0, x0), y1 - max(0, y0)))
    return rects


def chrome_mask(rects, shape, top, left):
    """The pixels of `rects` (page coordinates) in an image cut from the page
    at (top, left) with `shape`; True where grading allows a difference."""
    mask = np.zeros(shape[:2], bool)
    for x, y, w, h in rects:
        y0, x0 = max(0, y - top), max(0, x - left)
        y1, x1 = min(shape[0], y + h - top), min(shape[1], x + w - left)
        if y0 < y1 and x0 < x1:
            mask[y0:y1, x0:x1] = True
    return mask


def locate(truth, shot, rows):
    """Where the truth's first rows are on the screen: (x, y) or None. Also
    returns the number of rows that agree when only a part does."""
    width = truth.shape[1]
    tried = 0
    for r in range(0, min(rows, truth.shape[0]), 5):
        for xs in range(0, max(1, width - 160), 80):
            seg = truth[r, xs:xs + 160]
            if len(np.unique(seg.reshape(-1, 3), axis=0)) < 12:
                continue
            tried += 1
            if tried > 12:
                return None
            pattern = seg.tobytes()
            for y in range(r, shot.shape[0]):
                line = shot[y].tobytes()
                pos = line.find(pattern)
                while pos >= 0 and pos % 3:
                    pos = line.find(pattern, pos + 1)
                if pos < 0:
                    continue
                x0, y0 = pos // 3 - xs, y - r
                if x0 < 0 or y0 < 0:
                    continue
                h = min(rows, shot.shape[0] - y0, truth.shape[0])
                w = min(width, shot.shape[1] - x0)
                # Text can be antialiased a level apart in the two browsers;
                # within LEVELS it is the same page, as when grading. A form
                # control's label (a search box's button) can be drawn a few
                # levels apart too: a handful of pixels still places the
                # page, and grading judges the selection's own pixels.
                diff = np.abs(shot[y0:y0 + h, x0:x0 + w].astype(np.int16) - truth[:h, :w].astype(np.int16))
                diff = np.any(diff > LEVELS, axis=2)
                if int(diff.sum()) <= diff.size // 1000:
                    return x0, y0
                print("  located at %d,%d but %d pixels differ (rows %s)" % (
                    x0, y0, int(diff.sum()), np.unique(np.nonzero(diff)[0])[:10]), file=sys.stderr)
                return None
            break
    return None


# Headless Chromium draws the truth as one tall viewport; deep in a long page
# its text antialiasing can differ from the window's by one level of 255. A
# row off by a seam differs by far more, so rows within this many levels of
# the truth count as the truth's own.
LEVELS = 2


def row_keys(image):
    return [hash(image[i].tobytes()) for i in range(image.shape[0])]


def rows_close(a, b, ignore=None):
    """Rows within LEVELS of each other, but at the pixels `ignore` marks."""
    if a.shape != b.shape:
        return False
    diff = np.abs(a.astype(np.int16) - b.astype(np.int16)).max(axis=1)
    if ignore is not None:
        diff[ignore] = 0
    return int(diff.max(initial=0)) <= LEVELS


def lost_rows(out, expected, allowed=None):
    """Rows of `expected` not found in `out` in order (greedy alignment, so an
    estimate: on a page that repeats it can count a whole repeat). A row not
    found exactly counts as found when one of the next rows of `out` is
    within LEVELS of it (but at the pixels `allowed` marks)."""
    ok, okeys = 0, row_keys(out)
    where = {}
    for i, k in enumerate(okeys):
        where.setdefault(k, []).append(i)
    j = 0
    for i, k in enumerate(row_keys(expected)):
        cands = where.get(k)
        if not cands:
            ignore = allowed[i] if allowed is not None and i < allowed.shape[0] else None
            near = next((y for y in range(j, min(j + 64, out.shape[0]))
                         if rows_close(out[y], expected[i], ignore)), None)
            if near is not None:
                ok += 1
                j = near + 1
            continue
        at = bisect.bisect_left(cands, j)  # the first occurrence at or after j
        if at < len(cands) and cands[at] - j < 4000:
            ok += 1
            j = cands[at] + 1
    return expected.shape[0] - ok


def grade(out, expected, compare_rows, report, allowed=None):
    """Exactness (within LEVELS, and anywhere in `allowed`, a mask of the
    in-page scrollers' drawing), rows lost, the seam of the first wrong row."""
    g = {"expectedRows": int(expected.shape[0]), "rows": int(out.shape[0])}
    n = min(out.shape[0], compare_rows)
    if out.shape[1] == expected.shape[1]:
        pixels = np.abs(out[:n].astype(np.int16) - expected[:n].astype(np.int16)).max(axis=2)
        g["pixelExact"] = bool(out.shape == expected.shape and not pixels.any())
        if allowed is not None:
            in_chrome = allowed[:n] & (pixels > LEVELS)
            g["scrollerChromePixels"] = int(in_chrome.sum())
            pixels[in_chrome] = 0
        diff = pixels.max(axis=1)
        same = diff <= LEVELS
        g["maxLevels"] = int(diff.max(initial=0))
    else:
        same = np.zeros(n, bool)
    bad = int(np.argmin(same)) if not same.all() else (n if out.shape[0] != expected.shape[0] else -1)
    g["exact"] = bad < 0
    g["firstWrongRow"] = bad
    # An exact image holds every row in order; the alignment is an estimate
    # for the others (rows a level or two apart can throw it off).
    g["lost"] = (0 if g["exact"] else lost_rows(out, expected[:compare_rows], allowed)
                 if out.shape[1] == expected.shape[1] else compare_rows)
    g["wrongSeamCertain"] = False
    # A wrong row inside the image lies in a seam; an image that merely ends
    # early (a run cut at the frame cap) has none.
    if 0 <= bad < out.shape[0]:
        seam = None
        for s in report.get("seams", []):
            if s["outputY"] >= 0 and s["outputY"] <= bad:
                seam = s
        g["wrongSeam"] = seam["frame"] if seam else 0
        g["wrongSeamCertain"] = bool(seam and seam["certain"])
    return g


def grade_scrolled(out, top_expected, top_allowed, expected, allowed, collapse, report):
    """Grades an image of a page whose layout changed at the first scroll by
    `collapse` device rows (its rows above moved up by as much, a fraction
    of a row at most a device row apart): its first rows against the page
    at its top (`top_expected`), up to where they first differ, and every
    row from there against the page as laid out once scrolled
    (`expected`), moved up by the collapse rounded either way (no whole
    number of rows joins the two layouts). Returns grade()'s figures, the
    rows the image took from the page at its top ("splitRow"), the rows it
    moved ("collapseRows", of "collapse") and the truth graded against."""
    n = min(out.shape[0], top_expected.shape[0])
    if out.shape[1] != top_expected.shape[1]:
        return {"collapse": round(collapse, 2)}
    pixels = np.abs(out[:n].astype(np.int16) - top_expected[:n].astype(np.int16)).max(axis=2)
    pixels[top_allowed[:n]] = 0
    same = pixels.max(axis=1) <= LEVELS
    split = int(np.argmin(same)) if not same.all() else n
    best = None
    for k in sorted({int(math.floor(collapse)), int(math.ceil(collapse))}):
        if split - k < 0:
            continue
        truth = np.concatenate([top_expected[:split], expected[split - k:]])
        mask = np.concatenate([top_allowed[:split], allowed[split - k:]])
        g = grade(out, truth, truth.shape[0], report, mask)
        g.update({"splitRow": split, "collapseRows": k, "expectedImage": truth})
        if best is None or (g["exact"], g["firstWrongRow"]) > (best["exact"], best["firstWrongRow"]):
            best = g
    if best is None:
        return {"collapse": round(collapse, 2)}
    best["collapse"] = round(collapse, 2)
    return best


class KeptSnip:
    """A snip made by an earlier run, graded again (--regrade)."""
    returncode = 0
    stderr = ""
    paints = {}


def kept_snip(kept_dir, case_dir, browser):
    """Copies the earlier run's image, report and log of this case into
    `case_dir` and scrolls the window to the page's end, where that snip
    left it."""
    kept = os.path.join(kept_dir, os.path.basename(case_dir))
    for name in ("snip.png", "report.json", "quibra.log"):
        if os.path.exists(os.path.join(kept, name)):
            shutil.copy(os.path.join(kept, name), case_dir)
    done = KeptSnip()
    results = os.path.join(kept_dir, "results.json")
    earlier = [r for r in json.load(open(results)) if r["case"] == os.path.basename(case_dir)] \
        if os.path.exists(results) else []
    done.frame_rows = earlier[0].get("frameRows") if earlier else None
    last = None
    for _ in range(100):
        browser.evaluate("window.scrollTo(0, document.scrollingElement.scrollHeight)")
        time.sleep(0.3)
        y = browser.metrics()["y"]
        if y == last:
            break
        last = y
    return done


def run_measured(command, timeout):
    """Runs the snip; returns its completed process and its peak resident
    memory in KiB, or None. Measured by GNU time, a small process of its own:
    the kernel's peak for a child counts the memory of the process that forked
    it, and this one holds whole pages."""
    with tempfile.NamedTemporaryFile("r") as peak:
        timed = ["/usr/bin/time", "-q", "-f", "%M", "-o", peak.name] if os.access("/usr/bin/time", os.X_OK) else []
        proc = subprocess.run(timed + command, capture_output=True, text=True, timeout=timeout)
        text = peak.read().strip().splitlines()
    return proc, int(text[-1]) if timed and text and text[-1].isdigit() else None


# How the benchmark scrolls the page in a manual Scroll Snip, as users do:
# (wheel clicks per burst, milliseconds between them, pause after a burst).
# "burst8": a user flicking the wheel, eight clicks at a time.
RHYTHMS = {"slow": (1, 0, 0.25), "bursty": (4, 15, 0.6), "fast": (1, 0, 0.03), "burst8": (8, 10, 0.6)}
# Only when asked for (--rhythms rest): one click at a time from a page at
# rest, to time how soon the capture sees a flick begin.
EXTRA_RHYTHMS = {"rest": (1, 0, 1.0), "click300": (1, 0, 0.3)}
# Rhythms whose pause is the time from one burst's start to the next (a
# steady click every 300 ms), not the rest after a burst.
PERIODIC_RHYTHMS = {"click300"}


def wheel_to_end(browser, park, rhythm, deadline, jitter=0):
    """Scrolls the windowed page down with wheel clicks at `park` (root
    pixels), in `rhythm`, until it shows its last row; returns the clicks
    sent. Stops at `deadline` (time.time()) whatever the page did. With
    `jitter`, the pointer moves that many pixels to one side and back by
    turns before each burst, as a hand on the mouse moves it a little: the
    browser then updates what the pointer hovers (a scrollbar's arrow that
    came under it lights up), which it does not for a pointer at rest."""
    clicks, per_burst, delay, pause = 0, *{**RHYTHMS, **EXTRA_RHYTHMS}[rhythm]
    subprocess.run(["xdotool", "mousemove", str(park[0]), str(park[1])], check=True)
    last, unmoved = None, 0
    while time.time() < deadline:
        began = time.time()
        m = browser.metrics()
        # The end: clicks stopped moving the page, as a user sees it. The
        # page's rounded height can't tell: a page a fraction of a pixel
        # taller scrolls on by a device row or two at scale 2.
        unmoved = unmoved + 1 if m["y"] == last else 0
        if unmoved >= 3:
            return clicks
        last = m["y"]
        if jitter:
            nudge = jitter if (clicks // per_burst) % 2 == 0 else 0
            subprocess.run(["xdotool", "mousemove", str(park[0] + nudge), str(park[1])], check=True)
        subprocess.run(["xdotool", "click", "--repeat", str(per_burst), "--delay", str(delay), "5"], check=True)
        clicks += per_burst
        wait = max(pause, 0.25) if unmoved else pause
        if rhythm in PERIODIC_RHYTHMS:
            wait -= time.time() - began
        time.sleep(max(0.0, wait))
    return clicks


def paint_steps(paints, scale):
    """How the page moved from one of its paints to the next, in device rows:
    the paints that moved it, their mean and longest step, and the mean time
    between paints while it moved."""
    moves = [(b[0] - a[0], abs(b[1] - a[1]) * scale) for a, b in zip(paints or [], (paints or [])[1:])
             if b[1] != a[1]]
    if not moves:
        return {"paintMoves": 0}
    return {"paintMoves": len(moves), "paintStepMean": round(sum(d for _, d in moves) / len(moves)),
            "paintStepMax": round(max(d for _, d in moves)),
            "paintMsMean": round(sum(t for t, _ in moves) / len(moves))}


# Where a code block that scrolls sideways lies, in CSS pixels of the page
# (the first one still to pass the viewport's middle, else the first code
# block to), or null.
CODE_BLOCK_JS = """(() => {
  const blocks = [...document.querySelectorAll('pre, div.highlight, .programlisting')];
  const below = blocks.filter(e => e.getBoundingClientRect().bottom > innerHeight / 2);
  const b = below.find(e => e.scrollWidth > e.clientWidth) || below[0];
  if (!b) return null;
  const r = b.getBoundingClientRect();
  return {x: r.left + scrollX, y: r.top + scrollY, w: r.width, h: r.height, bar: b.offsetHeight - b.clientHeight};
})()"""


def pointer_park(args, browser, m, scale, at, sel):
    """Where the pointer rests while the page is scrolled by hand (root
    pixels), as --pointer asks:
      bar   over the window's own vertical scrollbar (wheel clicks there
            scroll the page and no link of the page is under it), or below
            the selection when the page has none;
      page  over the page's content, in the middle of the selection, as a
            user holds it;
      code  over the page, at the right end of the first code block that
            scrolls sideways (its scrollbar's arrow passes under the pointer
            as the page scrolls), half way down the selection;
      FX,FY at these fractions of the selection."""
    vx, vy = at
    how = args.pointer
    if how == "bar":
        bar = (m["iw"] - m["cw"]) * scale
        return ((vx + m["cw"] * scale + bar // 2, vy + m["ch"] * scale // 2) if bar > 0
                else (vx + sel[2] // 2, sel[1] + sel[3] + 4 * scale))
    if how == "code":
        block = browser.evaluate(CODE_BLOCK_JS)
        if block:
            x = vx + int((block["x"] + block["w"]) * scale) - 8 * scale
            return (min(max(x, sel[0] + 1), sel[0] + sel[2] - 2), sel[1] + sel[3] // 2)
        how = "page"
    if how == "page":
        return (sel[0] + sel[2] // 2, sel[1] + sel[3] // 2)
    fx, fy = (float(v) for v in how.split(","))
    return (sel[0] + int(sel[2] * fx), sel[1] + int(sel[3] * fy))


def run_manual(args, browser, m, scale, at, sel, case_dir, rhythm):
    """One manual Scroll Snip of `sel` while the page is scrolled to its end
    in `rhythm`; returns (completed process, peak KiB, the rectangle grabbed,
    clicks sent). The pointer rests where --pointer puts it (pointer_park)."""
    png, rep = os.path.join(case_dir, "snip.png"), os.path.join(case_dir, "report.json")
    with tempfile.NamedTemporaryFile("r") as peak:
        # The peak memory, then the CPU seconds (user, system) of the snip.
        timed = (["/usr/bin/time", "-q", "-f", "%U %S\n%M", "-o", peak.name] if os.access("/usr/bin/time", os.X_OK)
                 else [])
        proc = subprocess.Popen(timed + [args.manualsnip, "--rect", "%d,%d,%d,%d" % sel, "--out", png, "--report",
                                         rep, "--log-dir", case_dir],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = proc.stdout.readline().split()
        if len(line) != 2 or line[0] != "capturing":
            proc.kill()
            raise RuntimeError("quibra-manualsnip did not start: " + proc.stderr.read()[-300:])
        grabbed = tuple(int(v) for v in line[1].split(","))
        park = pointer_park(args, browser, m, scale, at, sel)
        with open(os.path.join(case_dir, "pointer.json"), "w") as f:
            json.dump({"pointer": args.pointer, "at": park}, f)
        # The page's own paints while it is scrolled: its scroll position at
        # every animation frame, to tell a page that jumped further than a
        # frame between two of its paints from grabs too far apart.
        browser.evaluate("(() => { window.__paints = []; const f = () => { __paints.push("
                         "[Math.round(performance.timeOrigin + performance.now()), scrollY]); requestAnimationFrame(f); };"
                         " requestAnimationFrame(f); return 1; })()")
        clicks = wheel_to_end(browser, park, rhythm, time.time() + 300, args.jitter)
        time.sleep(0.5)  # the last frames settle and are grabbed, as a user looks before pressing Done
        paints = browser.evaluate("window.__paints") or []
        with open(os.path.join(case_dir, "paints.json"), "w") as f:
            json.dump(paints, f)
        proc.paints = paint_steps(paints, scale)
        out, err = proc.communicate("done\n", timeout=600)
        text = peak.read().strip().splitlines()
    proc.stderr_text = err
    cpu = text[-2].split() if timed and len(text) >= 2 else []
    proc.cpu_seconds = sum(float(v) for v in cpu) if len(cpu) == 2 else None
    return proc, int(text[-1]) if timed and text and text[-1].isdigit() else None, grabbed, clicks


def run_case(args, headless, name, kind, path, scale, size, out_dir, rhythm=None):
    """One case: automatic, or manual scrolled in `rhythm`."""
    case_dir = os.path.join(out_dir, "%s-s%d-%dx%d%s" % (name, scale, size[0], size[1],
                                                          "-manual-" + rhythm if rhythm else ""))
    shutil.rmtree(case_dir, ignore_errors=True)
    os.makedirs(case_dir)
    profile = tempfile.mkdtemp(prefix="quibra-chromium-")
    browser = None
    result = {"case": os.path.basename(case_dir), "kind": kind, "scale": scale, "mode": "manual" if rhythm else "auto"}
    try:
        browser = WindowedBrowser(path, scale, size, profile)
        browser.settle()
        m = browser.metrics()
        if size[0] > m["sw"] or size[1] > m["shh"]:
            # The window manager shrank the window to the screen: not the size asked for.
            result["error"] = "the screen (%dx%d CSS px) cannot hold a %dx%d window (QUIBRA_TEST_SCREEN)" % (
                m["sw"], m["shh"], size[0], size[1])
            return result
        # Sections the window lays out only once scrolled near (content-
        # visibility: auto) make its page height a guess until the end: the
        # heights are compared again once the snip has scrolled through.
        lazy = browser.evaluate("[...document.querySelectorAll('*')].some(e => "
                                "getComputedStyle(e).contentVisibility === 'auto')")
        # A page can lay itself out differently from one load to the next, in
        # either browser: on Node.js's path page two code blocks a few pixels
        # too wide for themselves get a horizontal scrollbar (15 CSS px) in
        # some loads only. The page is rendered again, a few times at most,
        # until the headless layout is the window's.
        for _ in range(RELOADS):
            truth, doc_h, chrome, _ = truth_of(headless, path, m, scale)
            if lazy or abs(doc_h - m["sh"]) <= 1:
                break
        # A page whose layout changes at the first scroll is seen by the user
        # in that layout from the first scroll on: that render too, laid out
        # as the one at its top (as much shorter as the page became).
        for _ in range(RELOADS):
            scrolled = truth_of(headless, path, m, scale, scrolled=True)
            if scrolled is None or lazy or abs(scrolled[1] - (doc_h - scrolled[3])) <= 1:
                break
        if doc_h != m["sh"] and not lazy:
            result["note"] = "page height %d in the window, %d headless" % (m["sh"], doc_h)
            if abs(doc_h - m["sh"]) > 1:
                # The two browsers laid the page out differently (a line
                # wrapped in one only): the render is no truth for the snip.
                result["error"] = "the headless render lays the page out differently: " + result["note"]
                return result
        vp_w, vp_h = m["cw"] * scale, m["ch"] * scale
        # The window shows the page once its first rows are on the screen
        # (a loaded machine paints late): polled, not waited for blindly.
        deadline = time.time() + 30
        while True:
            shot = screen()
            at = locate(truth, shot, min(vp_h, 240))
            if at is not None or time.time() > deadline:
                break
            time.sleep(0.2)
        if at is None:
            Image.fromarray(shot).save(os.path.join(case_dir, "screen.png"))
            Image.fromarray(truth[:vp_h * 2]).save(os.path.join(case_dir, "truth-top.png"))
            result["error"] = "viewport not found on the screen (window and headless renders differ)"
            return result
        vx, vy = at
        hbar = kind == "hscroll"
        left, right = 8 * scale, 8 * scale
        top = 30 * scale
        bottom = (m["ih"] * scale - vp_h) if hbar else 16 * scale  # the horizontal scrollbar, or a margin
        sel = (vx + left, vy + top, vp_w - left - right, vp_h - top + (bottom if hbar else -bottom))
        png, rep = os.path.join(case_dir, "snip.png"), os.path.join(case_dir, "report.json")
        if args.regrade:
            proc, peak_kb, started = kept_snip(args.regrade, case_dir, browser), None, time.time()
            if rhythm:
                result["rhythm"] = rhythm
                sel = sel[:3] + (proc.frame_rows or sel[3],)
            else:
                result["rect"] = list(sel)
        elif rhythm:
            started = time.time()
            proc, peak_kb, sel, clicks = run_manual(args, browser, m, scale, at, sel, case_dir, rhythm)
            result.update({"rhythm": rhythm, "clicks": clicks, "frameRows": sel[3], "cpuSeconds": proc.cpu_seconds})
            result.update(proc.paints)
        else:
            result["rect"] = list(sel)
            proc, peak_kb = run_measured([args.autosnip, "--rect", "%d,%d,%d,%d" % sel, "--out", png, "--report",
                                          rep, "--log-dir", case_dir], timeout=600)
        # Manual capture may have shortened the area to leave room for its
        # panel: the truth is cut to the rectangle really grabbed.
        sel_bottom_in_vp = top + sel[3]
        end = truth.shape[0] - vp_h + min(sel_bottom_in_vp, vp_h)
        expected = truth[top:end, left:left + sel[2]]
        compare_rows = expected.shape[0]
        # The window's horizontal scrollbar at the bottom of the selection is
        # no part of the page: the snip leaves it out, frames and end alike.
        report = json.load(open(rep)) if os.path.exists(rep) else {}
        if rhythm and not args.regrade:  # the whole snip: scrolling by hand, then Done to the result
            report["seconds"] = time.time() - started
        result.update({"seconds": report.get("seconds"), "frames": report.get("frames"),
                       "notice": report.get("notice", ""), "uncertain": report.get("uncertainSeams", 0),
                       "perClick": report.get("pixelsPerClick"), "stop": report.get("stopReason"),
                       "peakMB": round(peak_kb / 1024) if peak_kb else None,
                       "capturePeakMB": report.get("capturePeakMB")})
        end_m = browser.metrics()
        # The page laid out as it was when the snip began, at its top: a
        # header that collapses once scrolled (Node.js's API pages pin a
        # shorter header, 67 CSS pixels less) makes the scrolled page shorter
        # by as much, and the snip starts from the page at its top, as the
        # headless render shows it.
        top_h = height_at_top(browser)
        shift = top_h - end_m["sh"]
        if shift:
            result["scrolledShorter"] = shift
        end_y = end_m["y"] + shift
        if lazy and abs(doc_h - top_h) > 1:
            result["error"] = ("the headless render lays the page out differently: page height %d in the window "
                               "after the snip, %d headless" % (top_h, doc_h))
            return result
        result["pageEnd"] = end_y * scale >= truth.shape[0] - vp_h - 1
        # A page a fraction of a pixel taller headless than in the window
        # (heights rounded apart) has a last device row the window never
        # scrolls to: the truth ends where the window's scrolling ended.
        shown = int(round(end_y * scale)) + vp_h
        if result["pageEnd"] and truth.shape[0] - scale <= shown < truth.shape[0]:
            cut = truth.shape[0] - shown
            expected = expected[:expected.shape[0] - cut]
            compare_rows = expected.shape[0]
            result["truthCut"] = cut
        if proc.returncode != 0 or not os.path.exists(png):
            if rhythm and report.get("notice"):
                # Manual capture refused the frames with its message to the
                # user (identical rows, nothing to stitch): no image, a notice.
                result.update({"exact": False, "refused": True, "lost": compare_rows})
                return result
            stderr = getattr(proc, "stderr_text", None) or proc.stderr or ""
            result["error"] = "capture failed: " + (report.get("notice") or "") + " " + stderr.strip()[-300:]
            return result
        out = np.asarray(Image.open(png).convert("RGB"))
        # --strict-scrollers: the in-page scrollers' drawing is graded too
        # (a scrollbar arrow lit under the pointer is then wrong).
        allowed = None if args.strict_scrollers else chrome_mask(chrome, expected.shape, top, left)
        result.update(grade(out, expected, compare_rows, report, allowed))
        if scrolled is not None and not result["exact"]:
            # The page changed its layout at the first scroll: the image's
            # rows from the first frame are the page at its top, and every
            # later row the page as the user sees it from then on. (An image
            # exact against the page at its top stays exact.)
            s_truth, _, s_chrome, collapse = scrolled
            s_expected = s_truth[top:s_truth.shape[0] - vp_h + min(sel_bottom_in_vp, vp_h), left:left + sel[2]]
            # Where the window's scrolling ended, as for the page at its top.
            s_end = int(round(end_m["y"] * scale)) + vp_h
            if (end_m["y"] * scale >= s_truth.shape[0] - scale - vp_h - 1 and
                    s_truth.shape[0] - scale <= s_end < s_truth.shape[0]):
                s_expected = s_expected[:s_expected.shape[0] - (s_truth.shape[0] - s_end)]
            s_allowed = None if args.strict_scrollers else chrome_mask(s_chrome, s_expected.shape, top, left)
            topmost = {k: result[k] for k in ("exact", "firstWrongRow", "rows", "expectedRows", "lost")}
            result.pop("wrongSeam", None)
            result.update(grade_scrolled(out, expected, allowed, s_expected, s_allowed, collapse * scale,
                                         report))
            result["topLayout"] = topmost
            expected = result.pop("expectedImage")
        # With the frames kept, the image and its truth are kept too, exact
        # or not: the in-page scrollers' drawing that grading allows is
        # looked at against the frames.
        if not result["exact"] or os.environ.get("QUIBRA_BENCH_KEEP_FRAMES") == "1":
            Image.fromarray(expected).save(os.path.join(case_dir, "expected.png"), compress_level=1)
        else:
            os.remove(png)
        return result
    except Exception as e:  # one broken case does not stop the run
        import traceback
        traceback.print_exc()
        result["error"] = "%s: %s" % (type(e).__name__, e)
        return result
    finally:
        if browser:
            browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def summary(results):
    groups = {}
    for r in results:
        groups.setdefault((r.get("mode", "auto"), r["scale"], r["kind"]), []).append(r)
    print("\n%-6s %-6s %-10s %7s %8s %7s %7s %8s %9s %9s %8s" % (
        "mode", "scale", "kind", "exact", "lost", "wrong!", "silent", "s/page", "frames", "peak MB", "errors"))
    for (mode, scale, kind), rs in sorted(groups.items()):
        exact = sum(1 for r in rs if r.get("exact"))
        lost = sum(r.get("lost", 0) for r in rs)
        wrong = sum(1 for r in rs if r.get("wrongSeamCertain"))
        silent = sum(1 for r in rs if "exact" in r and not r["exact"] and not r.get("notice"))
        secs = [r["seconds"] for r in rs if r.get("seconds")]
        frames = [r["frames"] for r in rs if r.get("frames")]
        peak = max([r.get("peakMB") or 0 for r in rs] + [0])
        errors = sum(1 for r in rs if "error" in r)
        print("%-6s %-6d %-10s %3d/%-3d %8d %7d %7d %8.1f %9.1f %9d %8d" % (
            mode, scale, kind, exact, len(rs), lost, wrong, silent, sum(secs) / max(1, len(secs)),
            sum(frames) / max(1, len(frames)), peak, errors))


def window_table(results):
    """Per page kind, scale and window: exact, told (not exact, with a
    notice or refused with one), wrong (not exact and no notice), errors,
    and the seconds per page."""
    groups = {}
    for r in results:
        window = r["case"].split("-s%d-" % r["scale"])[-1]
        groups.setdefault((r["kind"], r["scale"], window), []).append(r)
    print("\n%-10s %-6s %-22s %6s %6s %6s %7s %8s" % ("kind", "scale", "window", "exact", "told", "wrong", "errors",
                                                       "s/page"))
    for (kind, scale, window), rs in sorted(groups.items()):
        exact = sum(1 for r in rs if r.get("exact"))
        told = sum(1 for r in rs if "exact" in r and not r["exact"] and r.get("notice"))
        wrong = sum(1 for r in rs if "exact" in r and not r["exact"] and not r.get("notice"))
        secs = [r["seconds"] for r in rs if r.get("seconds")]
        print("%-10s %-6d %-22s %6d %6d %6d %7d %8.1f" % (kind, scale, window, exact, told, wrong,
                                                          sum(1 for r in rs if "error" in r),
                                                          sum(secs) / max(1, len(secs))))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--short", action="store_true", help="a few cases, for the test suite")
    ap.add_argument("--only", default="", help="cases whose page name contains one of these (comma-separated)")
    ap.add_argument("--docs", type=int, default=8)
    ap.add_argument("--scales", default="1,2")
    ap.add_argument("--sizes", default="", help="window sizes to try, by index (0 large, 1 small; default both)")
    ap.add_argument("--windows", default="",
                    help="window sizes to try at every scale instead (e.g. 1024x768,800x600); manual cases then run "
                         "in each of them. At scale 2 the screen must hold the window (QUIBRA_TEST_SCREEN)")
    ap.add_argument("--out", default="")
    ap.add_argument("--strict", action="store_true", help="fail on any inexact case without a fixed sidebar")
    ap.add_argument("--modes", default="auto,manual",
                    help="auto, manual or both; manual runs in the larger window, one rhythm per case in turn")
    ap.add_argument("--regrade", default="",
                    help="grade the snips kept in this earlier run's folder again instead of making them")
    ap.add_argument("--held-out", action="store_true",
                    help="the held-out documentation pages (browser_pages.HELD_OUT_PAGES) in place of the corpus's")
    ap.add_argument("--pointer", default="bar",
                    help="where the pointer rests in manual cases: bar (the window's scrollbar), page (the middle "
                         "of the selection), code (the end of a code block's scrollbar) or FX,FY (fractions of "
                         "the selection)")
    ap.add_argument("--jitter", type=int, default=0,
                    help="manual cases: move the pointer this many pixels aside and back by turns before each "
                         "burst, as a user's hand does")
    ap.add_argument("--strict-scrollers", action="store_true",
                    help="grade the in-page scrollers' bars and corners too, as a strict grader does (a scrollbar "
                         "arrow lit under the pointer counts as wrong)")
    ap.add_argument("--rhythms", default="",
                    help="run each manual case in every one of these rhythms (slow, bursty, fast; comma-separated)")
    args = ap.parse_args()
    args.autosnip = os.path.join(args.build, "bench", "scroll", "quibra-autosnip")
    args.manualsnip = os.path.join(args.build, "bench", "scroll", "quibra-manualsnip")
    if not os.environ.get("DISPLAY"):
        print("browser_snips: no X display (run it under scripts/test-session)", file=sys.stderr)
        return 2
    for tool in ("chromium", "import", "xdotool"):
        if not shutil.which(tool):
            print("browser_snips: %s is not installed (scripts/install-deps.sh installs it)" % tool, file=sys.stderr)
            return 2
    if not os.access(args.autosnip, os.X_OK) or not os.access(args.manualsnip, os.X_OK):
        print("browser_snips: build quibra-autosnip and quibra-manualsnip first", file=sys.stderr)
        return 2
    out_dir = os.path.abspath(args.out or os.path.join(args.build, "browser-snips"))
    os.makedirs(out_dir, exist_ok=True)
    pages = browser_pages.write_pages(os.path.join(out_dir, "pages"), 0 if args.short else args.docs, args.short,
                                      args.held_out)
    scales = [int(s) for s in args.scales.split(",")]
    # The test suite's cases: repeated rows at scale 1 and links under the
    # pointer at scale 2, automatic; links at scale 1 scrolled by hand in
    # bursts, manual. Each a few screens long, in the larger window.
    # The same in short for a fixed header and footer with shadows at scale
    # 2, a table heading that sticks, lines that hover under the pointer and
    # a page wider than the window (its horizontal scrollbar) at scale 1.
    # And a plain documentation page in a large window, which must come out
    # exact and without a notice.
    # A fixed header and footer at scale 1 is also flicked eight wheel clicks
    # at a time by hand.
    short_cases = {("identical-rows", 1, "auto"), ("links", 2, "auto"), ("links", 1, "manual"),
                   ("header-footer", 1, "manual"),
                   ("header-footer", 2, "auto"), ("sticky-table", 1, "auto"), ("hover-lines", 2, "auto"),
                   ("wide-docs", 1, "auto"), ("users-and-groups", 1, "auto")}
    if args.short and not os.path.exists(browser_pages.PLAIN_PAGE):
        print("browser_snips: %s is missing (apt-get install --reinstall base-passwd)" % browser_pages.PLAIN_PAGE,
              file=sys.stderr)
        return 2
    modes = args.modes.split(",")
    if args.short:
        pages = [p for p in pages if p[0] in {name for name, _, _ in short_cases}]
    if args.only:
        pages = [p for p in pages if any(o in p[0] for o in args.only.split(","))]
    profile = tempfile.mkdtemp(prefix="quibra-headless-")
    headless = {s: HeadlessBrowser(s, os.path.join(profile, str(s))) for s in scales}
    results = []
    rhythms, manual_cases = list(RHYTHMS), 0
    asked_windows = [tuple(int(v) for v in w.split("x")) for w in args.windows.split(",") if w]
    try:
        for name, kind, path in pages:
            for scale in scales:
                windows = PAGE_WINDOWS.get(name, WINDOWS)
                sizes = windows[scale][:1] if args.short else windows[scale]
                if args.sizes:
                    sizes = [windows[scale][min(int(i), len(windows[scale]) - 1)] for i in args.sizes.split(",")]
                if asked_windows:
                    sizes = asked_windows
                runs = [(size, None) for size in sizes] if "auto" in modes else []
                # Manual in the larger window, or in every window asked for.
                manual_sizes = sizes if asked_windows else sizes[:1]
                if "manual" in modes and args.rhythms:  # every rhythm asked for
                    runs += [(size, rhythm) for size in manual_sizes for rhythm in args.rhythms.split(",")]
                elif "manual" in modes and args.regrade:  # the rhythms the kept snips were made in
                    prefix = "%s-s%d-%dx%d-manual-" % (name, scale, sizes[0][0], sizes[0][1])
                    runs += [(sizes[0], d[len(prefix):]) for d in sorted(os.listdir(args.regrade))
                             if d.startswith(prefix)]
                elif "manual" in modes:  # the larger window, the rhythms in turn
                    short_rhythm = "burst8" if name == "header-footer" else "bursty"
                    runs.append((sizes[0], short_rhythm if args.short else rhythms[manual_cases % len(rhythms)]))
                    manual_cases += 1
                for size, rhythm in runs:
                    if args.short and (name, scale, "manual" if rhythm else "auto") not in short_cases:
                        continue
                    r = run_case(args, headless[scale], name, kind, path, scale, size, out_dir, rhythm)
                    results.append(r)
                    # Written after every case, so a run cut short keeps what it measured.
                    with open(os.path.join(out_dir, "results.json"), "w") as f:
                        json.dump(results, f, indent=1)
                    print("%-44s %s %s" % (r["case"], "EXACT" if r.get("exact") else "wrong" if "exact" in r
                                           else "ERROR", json.dumps({k: v for k, v in r.items()
                                                                     if k not in ("case", "kind", "scale")})),
                          flush=True)
    finally:
        for b in headless.values():
            b.close()
        shutil.rmtree(profile, ignore_errors=True)
    with open(os.path.join(out_dir, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    summary(results)
    window_table(results)
    failed = [r for r in results if r["kind"] != "sidebar" and not r.get("exact")]
    silent = [r for r in results if r["kind"] != "sidebar" and "exact" in r and not r["exact"] and not r.get("notice")]
    # A notice on an exact snip of a plain page teaches users to ignore notices.
    false_alarms = [r for r in results if r["kind"] == "plain" and r.get("mode", "auto") == "auto" and
                    (not r.get("exact") or r.get("notice"))]
    for mode in sorted({r.get("mode", "auto") for r in results}):
        rs = [r for r in results if r.get("mode", "auto") == mode and r["kind"] != "sidebar"]
        print("\n%s: exact %d/%d without a fixed sidebar; %d wrong without a notice; %d refused with a notice" % (
            mode, sum(1 for r in rs if r.get("exact")), len(rs), sum(1 for r in rs if r in silent),
            sum(1 for r in rs if r.get("refused"))), end="")
    for r in false_alarms:
        print("\n%s: a plain page must come out exact and without a notice" % r["case"], end="")
    print()
    return 1 if silent or false_alarms or (args.strict and failed) else 0


if __name__ == "__main__":
    sys.exit(main())
