#!/usr/bin/env python3
"""Links that replay a moment, and the picture and the GIF saved from the page, in
headless chromium: each link replays to the capture tool's picture at its `at`; a
link made by keys pressed live, or by the control strip's buttons, replays the live
show exactly; a link that is not well formed is refused with a sentence naming the
bad part; the saved PNG and every frame of the saved GIF are the capture's pixels.

  web/links_test.py --site build-web/site --capture build/velk7130-capture [--chromium chromium]

Prints one PASS or FAIL line per check, the figures, then 'links: N passed, N failed';
exits non-zero on any failure.
"""

import argparse
import glob
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True  # the helper modules leave no cache in the source tree
from cdp import Browser, Site  # noqa: E402
from gifread import check_gif_writer, gif_frames  # noqa: E402

# Links of different courses: keys in several scenes, both frame rates, scene= links;
# and what else is checked after the replay: the GIF saved from the link's at on, or
# a stall of the browser, after which the show goes on without catching up.
LINKS = [
    ("keys in three scenes", "keys=60:g,150:space,210:b,260:space&at=330", ""),
    ("50 frames a second and back", "scene=stars&keys=30:6,95:r,160:5&at=220", ""),
    ("at 50 frames a second at the moment", "scene=objects&keys=20:6,75:g,76:b&at=151", "gif"),
    ("a scene link with keys", "scene=curves&keys=40:r,41:m,90:8&at=120", ""),
    ("a scene link without keys", "scene=scrollers&at=90", "stall"),
    ("a long course", "scene=objects&keys=300:g,301:b,1500:b,2000:8&at=2500", ""),
]

# Links that are not well formed: the part the sentence names, and the address that
# Play again goes to, without that part.
REFUSED = [
    ("keys=10:g,x1:b&at=50", "'x1:b'", "keys=10:g&at=50"),
    ("keys=10:zz&at=50", "'10:zz'", "at=50"),
    ("keys=10&at=20", "'10'", "at=20"),
    ("scene=nowhere&at=5", "'nowhere'", "at=5"),
    ("keys=50:g,10:b&at=60", "'10:b'", "keys=50:g&at=60"),
    ("keys=10:g,80:b&at=60", "'80:b'", "keys=10:g&at=60"),
    ("keys=10:g&at=4x", "at=4x", "keys=10:g"),
]


class Checks:
    passed = failed = 0

    def check(self, ok, what, detail=""):
        self.passed += bool(ok)
        self.failed += not ok
        print(f"{'PASS' if ok else 'FAIL'} {what}{': ' + detail if detail and not ok else ''}", flush=True)


def started(page, x=400, y=300):
    """The show started by a click on the start panel."""
    page.wait(lambda r: r["state"] == "ready", "the start prompt")
    page.click(x, y)
    return page.wait(lambda r: r["state"] != "ready", "the start")


def course_of(query):
    """The scene, key script and at of a link's query."""
    params = urllib.parse.parse_qs(query)
    return (params.get("scene", [None])[0], params.get("keys", [""])[0], int(params["at"][0]))


def capture_rgb(capture, work, scene, keys, first, last, scale=1):
    """The capture tool's output frames first..last as RGB bytes, one item a frame."""
    shots = os.path.join(work, "capture")
    shutil.rmtree(shots, ignore_errors=True)
    frames = list(range(first, last + 1))
    command = [capture, "--frames", str(last + 2), "--png", shots, "--scale", str(scale),
               "--shots", ",".join(map(str, frames)), "--quiet"]
    if scene:
        command += ["--scene", scene]
    if keys:
        command += ["--keys", keys]
    subprocess.run(command, check=True)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-start_number", str(first), "-i",
                          os.path.join(shots, "frame-%06d.png"), "-frames:v", str(len(frames)),
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, capture_output=True).stdout
    size = 256 * 256 * 3 * scale * scale
    return [raw[i * size:(i + 1) * size] for i in range(len(frames))]


def png_file_rgb(path):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                          check=True, capture_output=True).stdout


def wait_file(folder, name, timeout=60):
    path = os.path.join(folder, name)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path) and not glob.glob(os.path.join(folder, "*.crdownload")):
            with open(path, "rb") as f:
                return f.read()
        time.sleep(0.1)
    raise RuntimeError(f"the download {name} did not arrive")


def tap(browser, page, x, y):
    for kind, points in (("touchStart", [{"x": x, "y": y}]), ("touchEnd", [])):
        browser.send("Input.dispatchTouchEvent", page.session, type=kind, touchPoints=points)


def press_tool(page, label):
    page.evaluate(f"[...document.querySelectorAll('#share-tools button')]"
                  f".find(b => b.textContent === {json.dumps(label)}).click()")


def check_gif(checks, capture, work, downloads, scene, keys, gif, what):
    """Every frame of the saved GIF is the capture's, 40 ms each; returns its size."""
    data = wait_file(downloads, gif["name"])
    frames, delays = gif_frames(data)
    reference = capture_rgb(capture, work, scene, keys, gif["first"], gif["last"])
    wrong = [gif["first"] + i for i, (a, b) in enumerate(zip(frames, reference)) if a != b]
    checks.check(len(frames) == len(reference) and not wrong and set(delays) == {4},
                 f"{what}: every frame of the GIF ({gif['first']} to {gif['last']}) is the capture's, 40 ms each",
                 f"{len(frames)} frames against {len(reference)}, differing {wrong[:5]}, delays {sorted(set(delays))}")
    return len(data)


def check_replay(checks, browser, site, capture, work, downloads, link, figures):
    """The link replays to the capture's picture at its at, then goes on live, paced;
    its GIF, when asked for, starts at its at."""
    name, query, extra = link
    scene, keys, at = course_of(query)
    expected = hashlib.sha256(capture_rgb(capture, work, scene, keys, at, at)[0]).hexdigest()
    page = browser.open(site.base + "?" + query)
    started(page)
    results = page.wait(lambda r: r.get("at"), f"the replay of {name}")
    checks.check(results.get("at") == expected, f"link, {name}: the picture at {at} is the capture's",
                 f"page {results.get('at')} capture {expected} ({results.get('error', '')})")
    replay = results.get("replay", {})
    figures.append((name, at, replay.get("fps", 0)))
    # The show's clock, in output frames, then keeps to real time: 25 a second.
    reached = results["frameNow"]
    time.sleep(0.4)
    burst = json.loads(page.results())["frameNow"] - reached
    time.sleep(2)
    paced = json.loads(page.results())["frameNow"] - reached - burst
    checks.check(burst <= 15 and 30 <= paced <= 65,
                 f"link, {name}: after at the show goes on live, its clock at real time with no burst",
                 f"{burst:.0f} frames in the first 0.4 s, {paced:.0f} in the 2 s after")
    sound = json.loads(page.results())["sound"]
    checks.check(replay.get("loudBuffers") == 0 and sound["nonzero"] > 0,
                 f"link, {name}: the replay is silent and the sound comes back at at",
                 f"{replay.get('loudBuffers')} sounding buffers in the replay, {sound['nonzero']} by now")
    address = page.evaluate("location.search")
    _, keys_after, at_after = course_of(address[1:])
    checks.check(keys_after == keys and at_after > at, f"link, {name}: the address follows the show",
                 address)
    if extra == "stall":
        stalled = page.evaluate("(() => { const frame = velkResults.frameNow, start = performance.now();"
                                " while (performance.now() - start < 1000); return frame; })()")
        time.sleep(0.4)
        burst = json.loads(page.results())["frameNow"] - stalled
        checks.check(burst <= 16, f"link, {name}: after the browser stalls for a second the show goes on without catching up",
                     f"{burst:.0f} frames in the 0.4 s after")
    if extra == "gif":
        browser.send("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
        press_tool(page, "Save GIF")
        gif = page.wait(lambda r: r.get("saved", {}).get("gif"), "the GIF")["saved"]["gif"]
        checks.check(gif["first"] == at, f"link, {name}: the GIF starts at the link's at", json.dumps(gif))
        check_gif(checks, capture, work, downloads, scene, keys, gif, f"link, {name}")
    page.close()


def check_live(checks, browser, site, capture, work, downloads, figures, touch):
    """Keys pressed live (from the keyboard, or by tapping the control strip) make an
    address that replays exactly; the picture and the GIF saved are the capture's."""
    how = "touch" if touch else "keyboard"
    page = browser.open(site.base + "?scene=objects")
    browser.send("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
    if touch:
        browser.send("Emulation.setTouchEmulationEnabled", page.session, enabled=True, maxTouchPoints=2)
        browser.send("Emulation.setDeviceMetricsOverride", page.session, width=390, height=844,
                     deviceScaleFactor=3, mobile=True)
    if touch:
        page.wait(lambda r: r["state"] == "ready", "the start prompt")
        tap(browser, page, 195, 300)
        page.wait(lambda r: r["state"] != "ready", "the start")
    else:
        started(page)
    if touch:
        presses = [(1.0, "glow"), (2.0, "rate50"), (2.6, "blur"), (3.2, "readout")]
    else:
        presses = [(1.0, ("6", "Digit6", 54)), (2.5, ("8", "Digit8", 56)), (4.0, ("5", "Digit5", 53)),
                   (6.0, ("8", "Digit8", 56))]
    begun = time.monotonic()
    for count, (at, key) in enumerate(presses, 1):
        time.sleep(max(0, begun + at - time.monotonic()))
        if touch:
            # The first tap shows the strip, the second presses the button.
            tap(browser, page, 195, 200)
            page.wait(lambda r: not page.evaluate("document.getElementById('strip').classList.contains('idle')"),
                      "the control strip")
            tap(browser, page, *page.centre(f"#commands button[data-command={key}]"))
        else:
            page.key(*key)
        page.wait(lambda r: len(r["keys"]) == count, "the key in the key log")
    time.sleep(max(0, begun + (4.5 if touch else 10.6) - time.monotonic()))
    # The address is rewritten at most once a second.
    address_keys = lambda: len(course_of(page.evaluate("location.search")[1:])[1].split(","))  # noqa: E731
    page.wait(lambda r: address_keys() == len(presses), "the address with every key", timeout=10)
    query = page.evaluate("location.search")[1:]
    scene, keys, at = course_of(query)
    checks.check(scene == "objects" and len(keys.split(",")) == len(presses),
                 f"live, {how}: the address holds the scene and every key that acted", query)
    press_tool(page, "Share")
    shared = page.wait(lambda r: r.get("shared"), "the share")["shared"]
    url = urllib.parse.urlparse(shared["url"])
    shared_scene, shared_keys, shared_at = course_of(url.query)
    command = f"velk7130-capture --frames {shared_at + 2} --scene objects --keys {keys} --video moment.mp4"
    checks.check(url.path == "/" and (shared_scene, shared_keys) == (scene, keys) and shared_at >= at
                 and shared["command"] == command and page.evaluate("document.getElementById('share-box').open"),
                 f"live, {how}: Share hands over the address and shows its capture command", json.dumps(shared))
    press_tool(page, "Save picture")
    picture = page.wait(lambda r: r.get("saved", {}).get("png"), "the picture")["saved"]["png"]
    press_tool(page, "Save GIF")
    gif = page.wait(lambda r: r.get("saved", {}).get("gif"), "the GIF", timeout=120)["saved"]["gif"]
    page.close()

    frame = picture["frame"]
    expected = capture_rgb(capture, work, scene, keys, frame, frame, scale=4)[0]
    saved = png_file_rgb(os.path.join(downloads, picture["name"])) if wait_file(downloads, picture["name"]) else b""
    checks.check(saved == expected, f"live, {how}: the saved picture is the capture's PNG of frame {frame} at scale 4",
                 f"{len(saved)} bytes against {len(expected)}")
    size = check_gif(checks, capture, work, downloads, scene, keys, gif, f"live, {how}")
    if not touch:
        figures["gif"] = (gif["frames"], gif["ms"], size)

    # The address made live replays to the capture's picture at its at.
    page = browser.open(site.base + "?" + query)
    started(page)
    results = page.wait(lambda r: r.get("at"), "the replay of the live link")
    expected = hashlib.sha256(capture_rgb(capture, work, scene, keys, at, at)[0]).hexdigest()
    checks.check(results.get("at") == expected, f"live, {how}: the link made live replays to the capture's picture at {at}",
                 f"page {results.get('at')} capture {expected}")
    page.close()


def check_refused(checks, browser, site):
    for query, part, clean in REFUSED:
        page = browser.open(site.base + "?" + query)
        results = page.wait(lambda r: r["state"] in ("failed", "ready"), "the refusal")
        message = page.text("#message")
        refused = results["state"] == "failed" and part in message
        page.click(*page.centre("#again"))
        page.wait(lambda r: r["state"] == "ready", "the page after Play again")
        search = page.evaluate("location.search")
        checks.check(refused and search == "?" + clean,
                     f"refused link ?{query}: the sentence names {part}, Play again opens ?{clean}",
                     f"state {results['state']}, '{message}', then {search}")
        page.close()
    # A course that ends the show: Play again starts a show of its own, not the same end.
    page = browser.open(site.base + "?scene=stars&keys=30:escape&at=30")
    started(page)
    results = page.wait(lambda r: r["state"] == "ended", "the end of the course", timeout=30)
    page.click(*page.centre("#again"))
    page.wait(lambda r: r["state"] == "ready", "the page after Play again")
    search = page.evaluate("location.search")
    checks.check(results["state"] == "ended" and search == "", "a link whose course quits ends the show, and Play again opens a new show",
                 f"state {results['state']}, then '{search}'")
    page.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for name, default in (("--site", None), ("--capture", None), ("--chromium", "chromium")):
        parser.add_argument(name, required=default is None, default=default)
    options = parser.parse_args()
    checks = Checks()
    replays, figures = [], {}
    with tempfile.TemporaryDirectory(prefix="velk-links-") as work:
        downloads = os.path.join(work, "downloads")
        os.makedirs(downloads)
        site = Site(options.site, work)
        browser = Browser(options.chromium, os.path.join(work, "profile"))
        try:
            check_gif_writer(checks)
            check_refused(checks, browser, site)
            for link in LINKS:
                check_replay(checks, browser, site, options.capture, work, downloads, link, replays)
            check_live(checks, browser, site, options.capture, work, downloads, figures, touch=False)
            check_live(checks, browser, site, options.capture, work, downloads, figures, touch=True)
        except (RuntimeError, OSError, subprocess.CalledProcessError, ValueError, KeyError) as error:
            checks.check(False, "the links test ran to its end", f"{type(error).__name__}: {error}")
        finally:
            browser.close()
            site.close()
    for name, at, fps in replays:
        print(f"figures: replay of a link, {name}: {at} frames at {fps:.0f} frames per second")
    if "gif" in figures:
        frames, ms, size = figures["gif"]
        print(f"figures: GIF of {frames} frames of the objects scene made in {ms:.0f} ms, {size / 1024:.0f} kB")
    print(f"links: {checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
