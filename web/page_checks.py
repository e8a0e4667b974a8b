"""The browser test's checks of the page around the show: the sentences for a page
opened from disk, for each file that did not arrive and for a browser without
WebAssembly SIMD, each within a few seconds; the link preview tags; and the page
inside an iframe, with and without full screen allowed."""

import html.parser
import json
import os
import time

SENTENCE_SECONDS = 5   # the longest a sentence may take to appear


def keys_listed(page):
    return page.evaluate("(list => getComputedStyle(list).display !== 'none' && list.textContent !== '')"
                         "(document.getElementById('start-keys'))")


def sentence(page):
    """The panel's sentence once it is no longer the loading line, and how long it took."""
    started_at = time.monotonic()
    while time.monotonic() - started_at < SENTENCE_SECONDS:
        # The document may not be there yet.
        text = page.evaluate("(m => m ? m.textContent : '')(document.getElementById('message'))")
        if text and "Loading" not in text and "needs JavaScript" not in text:
            return text, time.monotonic() - started_at
        time.sleep(0.05)
    return page.text("#message"), None


# Each file of the site that may fail to arrive; index.html itself is the server's 404.
MISSING = ["keys.js", "framering.js", "liveclock.js", "wasm.js", "testmode.js", "page.js", "controls.js", "velk7130.js",
           "velk7130.wasm"]


def run_errors(checks, browser, site):
    page = browser.open("file://" + os.path.abspath(os.path.join(site.folder, "index.html")))
    text, took = sentence(page)
    checks.check(took is not None and "web server" in text and "scripts/web.sh" in text,
                 "opened from disk, the page says it must be served, and how", text)
    page.close()
    for name in MISSING:
        page = browser.open(f"{site.base}without/{name}/")
        text, took = sentence(page)
        checks.check(took is not None and f"{name} did not arrive" in text and "browser" not in text
                     and not keys_listed(page),
                     f"without {name}, the page names it within {SENTENCE_SECONDS} s, and lists no keys", text)
        page.close()
    no_simd = ("WebAssembly.validate = () => false;"
               " WebAssembly.instantiate = WebAssembly.instantiateStreaming ="
               " () => Promise.reject(new WebAssembly.CompileError('invalid opcode'));")
    page = browser.open(site.base, before=no_simd)
    text, took = sentence(page)
    checks.check(took is not None and "does not run WebAssembly SIMD" in text,
                 "a browser without WebAssembly SIMD is told so", text)
    page.close()


class Tags(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.meta = {}

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "meta" and "content" in attrs:
            self.meta[attrs.get("property") or attrs.get("name")] = attrs["content"]


def run_previews(checks, site):
    tags = Tags()
    with open(os.path.join(site.folder, "index.html"), encoding="utf-8") as f:
        tags.feed(f.read())
    meta = tags.meta
    wanted = ["og:title", "og:description", "og:image", "twitter:card", "twitter:title", "twitter:image"]
    image = os.path.join(site.folder, os.path.basename(meta.get("og:image", "-")))
    ok = all(meta.get(name) for name in wanted) and os.path.isfile(image)
    with open(image, "rb") if ok else open(os.devnull, "rb") as f:
        ok = ok and f.read(8) == b"\x89PNG\r\n\x1a\n" and meta["twitter:image"] == meta["og:image"]
    checks.check(ok, "link previews: a title, a description and the site's own picture of the show",
                 json.dumps(meta))


def run_embedded(checks, browser, site):
    """In an iframe: the show plays, and full screen is offered only where the frame allows it."""
    for kind, offered in (("denied", False), ("allowed", True)):
        page = browser.open(f"{site.base}frame/{kind}")
        inner = "document.querySelector('iframe').contentWindow"
        # The host page, its frame and the page in it may each not be there yet.
        ready = ("(frame => Boolean(frame && frame.contentWindow.velkResults"
                 " && frame.contentWindow.velkResults.state === 'ready'))(document.querySelector('iframe'))")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not page.evaluate(ready):
            time.sleep(0.05)
        page.click(300, 250)
        time.sleep(1.5)
        shown = page.evaluate(f"{inner}.velkResults.shown || 0")
        button = page.evaluate(f"!{inner}.document.getElementById('fullscreen').hidden")
        checks.check(shown > 5 and button == offered,
                     f"in an iframe {'that allows' if offered else 'without'} full screen the show plays, "
                     f"{'with' if offered else 'without'} a Full screen button", f"{shown} frames, button {button}")
        page.close()


def run_all(checks, browser, site):
    run_errors(checks, browser, site)
    run_previews(checks, site)
    run_embedded(checks, browser, site)
