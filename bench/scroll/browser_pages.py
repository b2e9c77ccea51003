"""Hard pages for the end-to-end Scroll Snip benchmark, and the documentation
pages it takes from Debian packages. Every page is plain HTML written here, so
the same checkout gives the same pages."""

import glob
import os

DOC_ROOTS = ["/usr/share/doc/python3.11/html", "/usr/share/doc/cmake-data/html"]
# base-passwd's "Users and Groups in the Debian System".
PLAIN_PAGE = "/usr/share/doc/base-passwd/users-and-groups.html"

LOREM = ("Scrolling captures join frames where their rows agree. A seam placed on repeated rows can lose "
         "content without a word, so the capture must know how far the page moved. ").split()


def words(i, n):
    return " ".join(LOREM[(i * 7 + k) % len(LOREM)] for k in range(n))


def page(title, style, body):
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title><style>"
            "body{margin:0;font:16px/1.5 'DejaVu Sans',sans-serif}%s</style></head><body>%s</body></html>"
            % (title, style, body))


def paragraphs(count, start=0):
    return "".join("<p style='margin:0 24px 12px'>%d. %s</p>" % (i, words(i, 12 + i % 29))
                   for i in range(start, start + count))


def hard_pages(short=False):
    """name -> (kind, html). Kinds group the figures. `short`: the same pages
    a few screens long, for the test suite."""
    pages = {}
    rows = "".join("<tr><td>Item</td><td>Same value</td><td>0.00</td></tr>" for _ in range(90 if short else 360))
    pages["identical-rows"] = ("repeating", page(
        "Identical rows", "table{border-collapse:collapse;margin:0 24px;width:80%}"
        "td{border:1px solid #bbb;padding:3px 8px}",
        "<h1 style='margin:16px 24px'>Identical rows</h1><table>%s</table><p style='margin:24px'>End of table.</p>"
        % rows))
    pages["repeating-background"] = ("repeating", page(
        "Repeating background",
        "body{background:repeating-linear-gradient(180deg,#fff 0,#fff 37px,#cde 37px,#cde 40px)}"
        ".gap{height:900px}",
        "<h1 style='margin:16px 24px'>Stripes</h1>" + "".join(
            "<div class='gap'></div><p style='margin:0 24px'>Marker %d</p>" % i for i in range(8))))
    pages["fixed-bars"] = ("fixed", page(
        "Fixed bars", "header,footer{position:fixed;left:0;right:0;color:#fff;padding:10px 18px;z-index:9}"
        "header{top:0;background:linear-gradient(90deg,#14324f,#2b6a94)}"
        "footer{bottom:0;background:#444}main{padding:64px 0 60px}",
        "<header>Site name &nbsp; Guides &nbsp; Reference</header><main>%s</main>"
        "<footer>&copy; Docs team &nbsp; Privacy</footer>" % paragraphs(140)))
    pages["fixed-sidebar"] = ("sidebar", page(
        "Fixed sidebar", "nav{position:fixed;top:0;bottom:0;left:0;width:180px;background:#eef;padding:12px}"
        "main{margin-left:210px}",
        "<nav>%s</nav><main>%s</main>" % ("<br>".join("Section %d" % i for i in range(20)), paragraphs(120))))
    links = "".join("<p style='margin:0 24px 6px'><a href='https://example.org/page/%d'>%s</a> %s</p>"
                    % (i, words(i, 6), words(i + 3, 8)) for i in range(70 if short else 260))
    pages["links"] = ("links", page("Links everywhere", "a{color:#0645ad}", links))
    wide = "".join("<p style='margin:0 24px 10px;width:2400px'>%s %s</p>" % (i, words(i, 40)) for i in range(140))
    pages["horizontal-scrollbar"] = ("hscroll", page("Wide page", "", wide))
    # A documentation page wider than the window: prose with headings and a
    # wide table, so the window draws its horizontal scrollbar along the
    # bottom of the area the whole way down.
    pages["wide-docs"] = ("hscroll", page(
        "Wide documentation", "table{border-collapse:collapse;margin:0 24px}td{border:1px solid #ccc;padding:2px 6px}"
        "h2{margin:18px 24px 6px}",
        "".join("<h2>Section %d</h2>%s<table><tr>%s</tr></table>" % (
            k, paragraphs(5, k * 5), "".join("<td>col %d.%d</td>" % (k, c) for c in range(30)))
                for k in range(5 if short else 16))))
    # A fixed header and a fixed footer of uneven heights with soft shadows,
    # whose edges fall between device pixels at scale 2.
    pages["header-footer"] = ("fixed", page(
        "Header and footer", "header,footer{position:fixed;left:0;right:0;padding:9.5px 18px;z-index:9}"
        "header{top:0;background:#f6f6f8;border-bottom:1px solid #ccd;box-shadow:0 1px 3px rgba(0,0,0,.25)}"
        "footer{bottom:0;background:#2d3440;color:#eee;height:31.5px;box-shadow:0 -1px 3px rgba(0,0,0,.3)}"
        "main{padding:56px 0 64px}",
        "<header><b>Handbook</b> &nbsp; Start &nbsp; Topics</header><main>%s</main>"
        "<footer>Page footer &nbsp; Contact &nbsp; Terms</footer>" % paragraphs(40 if short else 110)))
    # A long table whose heading row sticks to the top once it gets there.
    body_rows = "".join("<tr><td>%d</td><td>%s</td><td>%d.%02d</td></tr>" % (i, words(i, 3), i * 7 % 97, i % 100)
                        for i in range(60 if short else 320))
    pages["sticky-table"] = ("sticky", page(
        "Sticky heading", "table{border-collapse:collapse;margin:0 24px;width:85%}"
        "td,th{border:1px solid #bbb;padding:3px 8px;text-align:left}"
        "thead th{position:sticky;top:0;background:#dfe7f2;height:40px}",
        "<h1 style='margin:16px 24px'>Measurements</h1>%s<table><thead><tr><th>No.</th><th>Name</th>"
        "<th>Value</th></tr></thead><tbody>%s</tbody></table>%s" % (paragraphs(6), body_rows, paragraphs(4, 50))))
    # Blank stretches taller than any window between short bits of text.
    pages["blank-stretches"] = ("blank", page(
        "Blank stretches", ".gap{height:1400px}",
        "<h1 style='margin:16px 24px'>Sparse</h1>" + "".join(
            "%s<div class='gap'></div>" % paragraphs(3, i * 3) for i in range(5)) + paragraphs(3, 40)))
    # A listing of lines that differ in a digit or two.
    code = "\n".join("    table[%d] = lookup(table[%d], 0x%02x);  // step" % (i % 10, (i + 1) % 10, i % 8)
                     for i in range(120 if short else 700))
    pages["near-identical-code"] = ("code", page(
        "Listing", "pre{margin:12px 24px;font:14px/20px 'DejaVu Sans Mono',monospace;background:#f7f7f7}",
        "<h1 style='margin:16px 24px'>Listing</h1><pre>%s</pre>" % code))
    term = "\n".join("[%05d] worker-%d: ok  %s" % (i, i % 4, "#" * (i * 13 % 41)) for i in range(100 if short else 600))
    pages["terminal"] = ("terminal", page(
        "Terminal", "body{background:#101010}pre{margin:0;padding:8px 12px;color:#c8c8c8;"
        "font:15px/19px 'DejaVu Sans Mono',monospace}",
        "<pre>%s</pre>" % term))
    # Every line changes when the pointer is over it: a snip must never show
    # that, wherever the pointer rests.
    pages["hover-lines"] = ("hover", page(
        "Hover", "p{margin:0;padding:3px 30px}p:hover{background:#fd6;outline:2px solid #a60}"
        "p:hover::after{content:' \u2190 here'}",
        "".join("<p>%d. %s</p>" % (i, words(i, 10)) for i in range(60 if short else 220))))
    pages["dark"] = ("dark", page("Dark", "body{background:#15171c;color:#d7dae0}h2{color:#8fb8ff}",
                                  "".join("<h2 style='margin:20px 24px 6px'>Part %d</h2>%s" % (k, paragraphs(8, k * 8))
                                          for k in range(14))))
    pages["very-long"] = ("long", page("Very long", "", paragraphs(1300)))
    pages["short"] = ("short", page("Short", "", paragraphs(9)))
    return pages


def doc_pages(count):
    """The longest-but-not-huge pages of the documentation packages, a fixed pick."""
    if count <= 0:
        return []
    found = []
    for root in DOC_ROOTS:
        for path in sorted(glob.glob(os.path.join(root, "**", "*.html"), recursive=True)):
            if any(s in path for s in ("genindex", "search.html", "modindex", "_sources", "_static", "_images")):
                continue
            size = os.path.getsize(path)
            if 20000 <= size <= 90000:
                found.append(path)
    if not found:
        return []
    step = max(1, len(found) // count)
    return found[::step][:count]


# Real documentation as Debian ships it, a fixed pick per generator: DocBook
# manuals (valgrind's, and glib's gtk-doc reference from libglib2.0-doc),
# Sphinx (python3.11-doc), the Node.js API pages (nodejs-doc, unpacked by
# scripts/install-deps.sh under NODEJS_DOC_UNPACKED when not installed), the Debian
# Reference (debian-reference-en, DocBook) and the Developer's Reference
# (developers-reference, Sphinx). name -> (kind, path); a page whose package
# is missing is left out with a word.
REAL_PAGES = {
    "docbook-valgrind-massif": ("docbook", "/usr/share/doc/valgrind/html/ms-manual.html"),
    "docbook-valgrind-bbv": ("docbook", "/usr/share/doc/valgrind/html/bbv-manual.html"),
    "docbook-glib-thread-pools": ("docbook", "/usr/share/gtk-doc/html/glib/glib-Thread-Pools.html"),
    "sphinx-python-json": ("sphinx", "/usr/share/doc/python3.11/html/library/json.html"),
    "sphinx-python-controlflow": ("sphinx", "/usr/share/doc/python3.11/html/tutorial/controlflow.html"),
    "nodejs-path": ("nodejs", "/usr/share/doc/nodejs/api/path.html"),
    "nodejs-string-decoder": ("nodejs", "/usr/share/doc/nodejs/api/string_decoder.html"),
    "debref-ch08": ("debref", "/usr/share/debian-reference/ch08.en.html"),
    "debref-apa": ("debref", "/usr/share/debian-reference/apa.en.html"),
    "devref-l10n": ("devref", "/usr/share/developers-reference/l10n.html"),
    "devref-new-maintainer": ("devref", "/usr/share/developers-reference/new-maintainer.html"),
}


# Pages of the same generators kept apart from REAL_PAGES (--held-out): what
# the Scroll Snip code was not tuned on, as a user's own pages would be. Another
# gtk-doc manual (GObject's), another valgrind manual, another Sphinx
# project (CMake's, its own theme) and more pages of the same packages.
HELD_OUT_PAGES = {
    "docbook-gobject-methods": ("docbook", "/usr/share/gtk-doc/html/gobject/howto-gobject-methods.html"),
    "docbook-valgrind-cg": ("docbook", "/usr/share/doc/valgrind/html/cg-manual.html"),
    "sphinx-python-inputoutput": ("sphinx", "/usr/share/doc/python3.11/html/tutorial/inputoutput.html"),
    "sphinx-cmake-packages": ("sphinx", "/usr/share/doc/cmake-data/html/manual/cmake-packages.7.html"),
    "nodejs-querystring": ("nodejs", "/usr/share/doc/nodejs/api/querystring.html"),
    "debref-pr01": ("debref", "/usr/share/debian-reference/pr01.en.html"),
    "devref-developer-duties": ("devref", "/usr/share/developers-reference/developer-duties.html"),
}

NODEJS_DOC_UNPACKED = "/var/cache/quibra-bench/nodejs-doc"


def installed_path(path):
    """The page's file: where its package installs it, else in the unpacked copy."""
    if os.path.exists(path):
        return path
    unpacked = NODEJS_DOC_UNPACKED + path
    return unpacked if os.path.exists(unpacked) else path


def real_pages(pages=None):
    """[(name, kind, path)] of `pages` (REAL_PAGES) whose files are installed."""
    cases = []
    for name, (kind, path) in sorted((REAL_PAGES if pages is None else pages).items()):
        path = installed_path(path)
        if os.path.exists(path):
            cases.append((name, kind, path))
        else:
            print("browser_pages: %s is not installed (scripts/install-deps.sh installs it); left out" % path)
    return cases


def write_pages(out_dir, docs, short=False, held_out=False):
    """Writes the hard pages; returns [(name, kind, path)] with the doc pages
    and, but in short, the real documentation pages (with `held_out`, the
    held-out pages instead of them)."""
    os.makedirs(out_dir, exist_ok=True)
    cases = []
    for name, (kind, html) in sorted(hard_pages(short).items()):
        path = os.path.join(out_dir, name + ".html")
        with open(path, "w") as f:
            f.write(html)
        cases.append((name, kind, path))
    for i, path in enumerate(doc_pages(docs)):
        cases.append(("doc-%d-%s" % (i, os.path.basename(path)[:-5]), "docs", path))
    # A plain page as users snip it: headings, paragraphs and lists, nothing
    # fixed or repeated. Its snip must be exact and come without a notice.
    if os.path.exists(PLAIN_PAGE):
        cases.append(("users-and-groups", "plain", PLAIN_PAGE))
    if not short:
        cases += real_pages(HELD_OUT_PAGES if held_out else None)
    return cases
