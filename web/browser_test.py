#!/usr/bin/env python3
"""The page in a real browser: headless chromium, driven over the DevTools protocol,
plays the site served on 127.0.0.1 and must show the same frames and hold the same
music loop as the capture tool, play sound, leave the browser's keys alone, end on
Escape and say in words when it cannot start.

  web/browser_test.py --site build-web/site --capture build/velk7130-capture
                      [--screenshot FILE.png] [--chromium chromium]
  web/browser_test.py --site build-web/site --capture build/velk7130-capture --phone-shot FILE.png

Prints one PASS or FAIL line per check, the figures, then 'web: N passed, N failed';
exits non-zero on any failure.
"""

import argparse
import base64
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.dont_write_bytecode = True  # the helper module leaves no cache in the source tree
from cdp import serving  # noqa: E402
import controls_checks  # noqa: E402
import page_checks  # noqa: E402

# Each case: a scene, the output frames compared and the keys pressed on the way.
CASES = [
    ("words", "words", [150, 700], ""),
    ("objects", "objects", [300, 1250], ""),
    ("scrollers", "scrollers", [250, 900], ""),
    ("stars", "stars", [200, 600], ""),
    ("curves", "curves", [200, 600], "300:r"),
    ("objects, glow and blur", "objects", [200, 500], "50:g,120:b"),
    # The keys that must do nothing, then Space into the next scene and the quit.
    ("mended keys, Space, Escape", "words", [100, 400], "40:f2,60:f7,80:kp5,90:left,95:lshift,200:space,450:escape"),
]
SOUND_SECONDS = 3


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
        print(f"{'PASS' if ok else 'FAIL'} {what}{': ' + detail if detail and not ok else ''}", flush=True)
        return ok


def png_rgb(path):
    """The RGB bytes of an 8-bit RGB or RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: unsupported PNG layout")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        previous = row
        if channels == 3:
            out += row
        else:
            for x in range(width):
                out += row[x * 4:x * 4 + 3]
    return bytes(out)


def native_frames(capture, scene, frames, keys, work):
    """Pixel and loop hashes of the capture tool's output frames."""
    shots = os.path.join(work, "shots")
    shutil.rmtree(shots, ignore_errors=True)
    last = max(frames + [int(item.split(":")[0]) for item in keys.split(",") if item])
    command = [capture, "--scene", scene, "--frames", str(last + 2), "--png", shots,
               "--shots", ",".join(map(str, frames)), "--loop-hashes", "--quiet"]
    if keys:
        command += ["--keys", keys]
    output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    loops = {int(n): h for _, n, h in (line.split() for line in output.splitlines() if line.startswith("loop "))}
    return {n: {"pixels": hashlib.sha256(png_rgb(os.path.join(shots, f"frame-{n:06d}.png"))).hexdigest(),
                "loop": loops.get(n)} for n in frames}


def native_fps(capture, scene, frames):
    started = time.perf_counter()
    subprocess.run([capture, "--scene", scene, "--frames", str(frames), "--quiet"], check=True)
    return frames / (time.perf_counter() - started)


def started(page):
    page.wait(lambda r: r["state"] == "ready", "the start prompt")
    page.click()
    return page.wait(lambda r: r["state"] != "ready", "the start")


def run_case(checks, browser, site, capture, work, case, figures):
    name, scene, frames, keys = case
    expected = native_frames(capture, scene, frames, keys, work)
    query = f"?frames={','.join(map(str, frames))}&scene={scene}" + (f"&keys={keys}" if keys else "")
    page = browser.open(site.base + query)
    started(page)
    results = page.wait(lambda r: r.get("framesDone"), f"the frames of {name}")
    for n in frames:
        got = results["frames"].get(str(n), {})
        checks.check(got.get("pixels") == expected[n]["pixels"], f"{name}: frame {n} pixel for pixel",
                     f"page {got.get('pixels')} native {expected[n]['pixels']}")
        checks.check(got.get("loop") == expected[n]["loop"], f"{name}: frame {n} music loop",
                     f"page {got.get('loop')} native {expected[n]['loop']}")
    figures.setdefault("unpaced", []).append((name, results.get("unpacedFps", 0)))
    if "escape" in keys:
        results = page.wait(lambda r: r["state"] == "ended", "the end after Escape", timeout=30)
        checks.check(results["state"] == "ended" and page.visible("#panel") and page.visible("#again")
                     and "ended" in page.text("#message"), f"{name}: Escape fades out, the page says the show has ended and offers to play again",
                     f"state {results['state']}, message '{page.text('#message')}'")
    outside = [url for url in page.requests() if not url.startswith(site.base)]
    checks.check(not outside, f"{name}: every request goes to the page's own host", " ".join(outside))
    page.close()


def run_live(checks, browser, site, figures):
    """The real clock: sound comes out, the key table is the page's and the rest the browser's."""
    page = browser.open(site.base)
    results = started(page)
    checks.check(results["state"] == "running", "the click starts the show", results.get("error", ""))
    page.evaluate("window.seen = []; window.addEventListener('keydown', e => seen.push([e.key, e.defaultPrevented]))")
    time.sleep(SOUND_SECONDS)
    for key, code, key_code, modifiers in (("F2", "F2", 113, 0), ("ArrowLeft", "ArrowLeft", 37, 0),
                                           ("r", "KeyR", 82, 2), ("5", "Numpad5", 101, 0),
                                           ("m", "KeyM", 77, 0), ("8", "Digit8", 56, 0)):
        page.key(key, code, key_code, modifiers)
    seen = page.evaluate("JSON.stringify(seen)")
    taken = {key: prevented for key, prevented in json.loads(seen)}
    checks.check(taken == {"F2": False, "ArrowLeft": False, "r": False, "5": False, "m": True, "8": True},
                 "the page takes m and 8 and leaves F2, arrows, Ctrl+R and the keypad to the browser", seen)
    layout = json.loads(page.evaluate(
        "JSON.stringify((() => { const c = document.getElementById('screen'); const r = c.getBoundingClientRect();"
        " return [r.width, r.height, r.left + r.width / 2, r.top + r.height / 2, getComputedStyle(c).imageRendering,"
        " innerWidth / 2, innerHeight / 2]; })())"))
    width, height, x, y, rendering, mid_x, mid_y = layout
    checks.check(width == height == 512 and abs(x - mid_x) < 1 and abs(y - mid_y) < 1 and rendering == "pixelated",
                 "the picture is scaled by 2 to fit the 800 x 600 window, centred and pixelated", json.dumps(layout))
    page.move(400, 300)  # the strip shows on a mouse move
    time.sleep(0.3)
    page.click(*page.centre("#fullscreen"))
    time.sleep(0.3)
    full = page.evaluate("document.fullscreenElement === document.documentElement")
    page.move(400, 300)
    time.sleep(0.3)
    page.click(*page.centre("#fullscreen"))  # the full screen moved it
    time.sleep(0.3)
    checks.check(full and page.evaluate("document.fullscreenElement === null"),
                 "the full-screen button makes the page full screen and back", f"full screen {full}")
    # A tab the browser freezes for two seconds, as it may a background one, then shows
    # again (headless chromium leaves a thawed tab hidden): the show goes on at its 25
    # frames per second, with no burst of frames to catch up.
    page.browser.send("Page.setWebLifecycleState", page.session, state="frozen")
    time.sleep(2)
    page.browser.send("Page.setWebLifecycleState", page.session, state="active")
    page.set_visibility("visible")
    thawed = json.loads(page.results())["shown"]
    time.sleep(0.4)
    burst = json.loads(page.results())["shown"] - thawed
    time.sleep(2)
    paced = json.loads(page.results())["shown"] - thawed - burst
    checks.check(burst <= 15 and 30 <= paced <= 70,
                 "after two frozen seconds the show goes on at 25 frames per second",
                 f"{burst} frames in the first 0.4 s, {paced} in the 2 s after")
    results = json.loads(page.results())
    sound = results["sound"]
    checks.check(sound.get("open") and sound["buffers"] > 0 and sound["nonzero"] > 0,
                 "the sound callback is called and writes values that are not all zero", json.dumps(sound))
    figures["ready"] = results["readyAt"]
    figures["first frame"] = results["firstFrameAt"] - results["startAt"]
    page.close()


def take_screenshot(browser, site, path):
    """The page as a visitor sees it: the objects scene, glow on, in an 800 x 600 window."""
    page = browser.open(site.base + "?scene=objects")
    started(page)
    time.sleep(2)
    page.key("g", "KeyG", 71)
    time.sleep(1.5)
    shot = browser.send("Page.captureScreenshot", page.session, format="png")
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    page.close()


def run_errors(checks, browser, site, capture, work):
    expected_silent = native_frames(capture, "objects", [300], "", work)[300]["pixels"]
    page = browser.open(site.base + "?scene=nowhere")
    results = started(page)
    checks.check(results["state"] == "failed" and "cannot start" in page.text("#message"),
                 "a setting the show refuses is said in words", page.text("#message"))
    page.close()
    page = browser.open(site.base + "?frames=300&scene=objects",
                        before="delete window.AudioContext; delete window.webkitAudioContext;")
    started(page)
    results = page.wait(lambda r: r.get("framesDone"), "the silent show")
    checks.check(results["state"] == "running" and not results["sound"].get("open")
                 and results["frames"]["300"]["pixels"] == expected_silent,
                 "without sound the same show plays silent", json.dumps(results)[:300])
    page.close()
    page = browser.open(site.base, before="delete window.WebAssembly;")
    results = page.wait(lambda r: False, "the page without WebAssembly")
    checks.check(results["state"] == "failed" and "does not run WebAssembly" in page.text("#message"),
                 "a browser without WebAssembly is told so in words", page.text("#message"))
    page.close()


def take_phone_shot(browser, site, path):
    """The page on a phone held upright, its control strip shown, over frame 300 of the
    objects scene with glow on. The show holds at that frame, so that the same build
    and fonts give the same bytes; the picture is half the phone's 1170 x 2532 pixels."""
    page = browser.open(site.base + "?frames=300&scene=objects&keys=100:g&hold=300", phone=True)
    page.wait(lambda r: r["state"] == "ready", "the start prompt")
    page.tap(195, 422)
    page.wait(lambda r: "300" in r["frames"] and r["frames"]["300"].get("pixels"), "the held frame")
    page.tap(195, 300)
    time.sleep(0.6)  # the strip's fade in is over
    shot = browser.send("Page.captureScreenshot", page.session, format="png",
                        clip={"x": 0, "y": 0, "width": 390, "height": 844, "scale": 0.5})
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    page.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--screenshot")
    parser.add_argument("--phone-shot", help="only write the phone layout's picture to this file")
    options = parser.parse_args()
    if options.phone_shot:
        with tempfile.TemporaryDirectory(prefix="velk-web-") as work, \
                serving(options.site, options.chromium, work) as (site, browser):
            take_phone_shot(browser, site, options.phone_shot)
        return 0
    checks = Checks()
    figures = {}
    with tempfile.TemporaryDirectory(prefix="velk-web-") as work:
        with serving(options.site, options.chromium, work) as (site, browser):
            try:
                for case in CASES:
                    run_case(checks, browser, site, options.capture, work, case, figures)
                run_live(checks, browser, site, figures)
                controls_checks.run_all(checks, browser, site, options.capture, work)
                page_checks.run_all(checks, browser, site)
                run_errors(checks, browser, site, options.capture, work)
                if options.screenshot:
                    take_screenshot(browser, site, options.screenshot)
            except (RuntimeError, OSError, subprocess.CalledProcessError, ValueError) as error:
                checks.check(False, "the browser test ran to its end", str(error))
        figures["native"] = native_fps(options.capture, "objects", 1250)
    if "ready" in figures:
        print(f"figures: page ready {figures['ready']:.0f} ms after navigation, first frame "
              f"{figures['first frame']:.0f} ms after the click")
    for name, fps in figures.get("unpaced", []):
        print(f"figures: unpaced page, {name}: {fps:.0f} frames per second")
    print(f"figures: native capture, objects: {figures['native']:.0f} frames per second")
    print(f"web: {checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
