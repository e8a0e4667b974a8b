"""The browser side of the web test: the site served on 127.0.0.1, and headless
chromium driven over the DevTools protocol on a pipe, with its tabs."""

import contextlib
import functools
import http.server
import json
import os
import select
import subprocess
import threading
import time

TIMEOUT = 120  # seconds any one page may take


class Site:
    """The site folder on 127.0.0.1, plus /without/NAME/: the site with its file NAME
    missing, and /frame/denied and /frame/allowed: a page that holds the site in an
    iframe that does not and does allow full screen."""

    def __init__(self, site, work):
        self.folder = site

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                              ".wasm": "application/wasm", ".js": "text/javascript"}

            def translate_path(self, path):
                path = path.split("?")[0]
                if path.startswith("/without/"):
                    missing, _, path = path[len("/without/"):].partition("/")
                    if (path or "index.html") == missing:
                        return os.path.join(work, "nothing-here")
                return super().translate_path("/" + path.lstrip("/"))

            def do_GET(self):
                if not self.path.startswith("/frame/"):
                    return super().do_GET()
                attributes = 'allow="fullscreen"' if self.path == "/frame/allowed" else "allow=\"fullscreen 'none'\""
                body = (f'<!DOCTYPE html><title>host</title><style>body {{ margin: 0 }}</style>'
                        f'<iframe src="/" width="600" height="500" {attributes}></iframe>').encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=site))
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


class Browser:
    """Headless chromium driven over the DevTools protocol on a pipe."""

    def __init__(self, chromium, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={profile}", "--remote-debugging-pipe", "--window-size=800,600",
                 "about:blank"]
        if os.geteuid() == 0:
            flags.insert(0, "--no-sandbox")

        def pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen([chromium] + flags, preexec_fn=pipes, pass_fds=(3, 4),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def _read(self, deadline):
        while b"\0" not in self.buffer:
            ready, _, _ = select.select([self.from_browser], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                raise RuntimeError("chromium did not answer over the DevTools pipe")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("chromium closed the DevTools pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT
        while True:
            reply = self._read(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error'].get('message')}")
                return reply.get("result", {})
            self.events.append(reply)

    def open(self, url, before=None, phone=False):
        """A new tab at url; `before` is a script run ahead of the page's own. A phone
        tab is a touch screen of 390 x 844 CSS pixels at 3 device pixels each."""
        target = self.send("Target.createTarget", url="about:blank")["targetId"]
        session = self.send("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.send("Network.enable", session)
        self.send("Page.enable", session)
        self.send("Runtime.enable", session)
        if phone:
            self.send("Emulation.setDeviceMetricsOverride", session, width=390, height=844,
                      deviceScaleFactor=3, mobile=True)
            self.send("Emulation.setTouchEmulationEnabled", session, enabled=True, maxTouchPoints=5)
        if before:
            self.send("Page.addScriptToEvaluateOnNewDocument", session, source=before)
        self.send("Page.navigate", session, url=url)
        return Page(self, target, session)

    def close(self):
        try:
            self.send("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


@contextlib.contextmanager
def serving(folder, chromium, work):
    """The site served and chromium started, both closed at the end: (site, browser)."""
    site = Site(folder, work)
    browser = Browser(chromium, os.path.join(work, "profile"))
    try:
        yield site, browser
    finally:
        browser.close()
        site.close()


class Page:
    def __init__(self, browser, target, session):
        self.browser, self.target, self.session = browser, target, session

    def evaluate(self, expression):
        result = self.browser.send("Runtime.evaluate", self.session, expression=expression,
                                   returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"page script failed: {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def results(self):
        return self.evaluate("window.velkResults ? JSON.stringify(window.velkResults) : 'null'")

    def wait(self, test, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            results = json.loads(self.results() or "null")
            if results and (test(results) or results.get("state") == "failed"):
                return results
            time.sleep(0.05)
        raise RuntimeError(f"timed out waiting for {what}")

    def click(self, x=400, y=300):
        """A real click, by default in the middle of the page: the gesture that starts the show."""
        for kind in ("mousePressed", "mouseReleased"):
            self.browser.send("Input.dispatchMouseEvent", self.session, type=kind, x=x, y=y,
                              button="left", clickCount=1)

    def tap(self, x, y):
        """A finger's tap: touch events, from which the browser makes its click."""
        self.browser.send("Input.dispatchTouchEvent", self.session, type="touchStart",
                          touchPoints=[{"x": x, "y": y}])
        self.browser.send("Input.dispatchTouchEvent", self.session, type="touchEnd", touchPoints=[])

    def move(self, x, y):
        self.browser.send("Input.dispatchMouseEvent", self.session, type="mouseMoved", x=x, y=y)

    def centre(self, selector):
        """The middle of an element, in CSS pixels of the page."""
        return json.loads(self.evaluate(
            f"JSON.stringify((r => [r.left + r.width / 2, r.top + r.height / 2])"
            f"(document.querySelector({json.dumps(selector)}).getBoundingClientRect()))"))

    def set_visibility(self, state):
        """The tab hidden or shown, as the page sees it: its visibilityState and the event."""
        self.evaluate(f"Object.defineProperty(document, 'visibilityState', {{ value: {json.dumps(state)}, configurable: true }});"
                      " document.dispatchEvent(new Event('visibilitychange'))")

    def key(self, key, code, key_code, modifiers=0):
        for kind in ("rawKeyDown", "keyUp"):
            self.browser.send("Input.dispatchKeyEvent", self.session, type=kind, key=key, code=code,
                              windowsVirtualKeyCode=key_code, modifiers=modifiers,
                              isKeypad=code.startswith("Numpad"))

    def text(self, selector):
        return self.evaluate(f"document.querySelector({json.dumps(selector)}).textContent")

    def visible(self, selector):
        return self.evaluate(f"!document.querySelector({json.dumps(selector)}).hidden")

    def requests(self):
        return [event["params"]["request"]["url"] for event in self.browser.events
                if event.get("method") == "Network.requestWillBeSent" and event.get("sessionId") == self.session]

    def close(self):
        self.browser.send("Target.closeTarget", targetId=self.target)
