"""The browser test's checks of the page's controls: the control strip pressed by
touch on a phone-sized screen and every key of the capture tool's key list pressed
from the keyboard, each compared with the capture tool's pixels for the key script
the page logged; the key list; the show held while the tab is hidden; and mute."""

import json
import subprocess
import time

from browser_test import native_frames, started
from page_checks import keys_listed

IDLE_SECONDS = 3.5     # after this long without a touch the strip is hidden


def commands(page):
    return json.loads(page.evaluate("JSON.stringify(velkPage.table.commands)"))


def list_keys(capture):
    """The capture tool's keys, as (name, role) pairs; its last name, quit, is the window
    closed, which is no key (in the browser, the tab closed)."""
    output = subprocess.run([capture, "--list-keys"], check=True, capture_output=True, text=True).stdout
    pairs = [tuple(line.split()[:2]) for line in output.splitlines() if line.strip()]
    return [(name, role) for name, role in pairs if name != "quit"]


def log(page):
    return json.loads(page.results())["keys"]


def wait_log(page, count, what):
    return page.wait(lambda r: len(r["keys"]) >= count, what, timeout=10)["keys"]


def record_soon(page, frames_ahead=12):
    """Has the paced page record a frame just ahead; returns that frame."""
    frame = page.evaluate(f"(() => {{ const f = Math.floor(velkResults.frameNow) + {frames_ahead};"
                          " return velkPage.recordFrame(f) ? f : -1; })()")
    if frame < 0:
        raise RuntimeError("the paced page passed the frame before it was asked for")
    return frame


def compare_course(checks, page, capture, work, scene, shots, what):
    """The page's key log replayed by the capture tool must give the page's pixels."""
    results = page.wait(lambda r: r.get("framesDone") and all(str(n) in r["frames"] for n in shots),
                        f"the frames of {what}")
    script = ",".join(item for item in results["keys"] if int(item.split(":")[0]) <= max(shots))
    expected = native_frames(capture, scene, shots, script, work)
    for n in shots:
        got = results["frames"][str(n)].get("pixels")
        checks.check(got == expected[n]["pixels"], f"{what}: frame {n} is the capture's for the page's key log",
                     f"key log {script}, page {got}, capture {expected[n]['pixels']}")


def strip_shown(page):
    return page.evaluate("getComputedStyle(document.getElementById('strip')).visibility === 'visible'")


def tap_strip(page, selector):
    """Taps the picture, which shows the strip, then the strip's button."""
    page.tap(195, 300)
    time.sleep(0.3)
    page.tap(*page.centre(selector))


def run_touch(checks, browser, site, capture, work):
    """A phone: the strip's buttons, pressed by touch, act as their keys."""
    page = browser.open(site.base + "?frames=0&scene=scrollers&paced", phone=True)
    page.wait(lambda r: r["state"] == "ready", "the start prompt")
    table = commands(page)
    prompt = page.text("#message")
    listed = page.text("#start-keys")
    checks.check(prompt.startswith("Tap") and all(c["help"] in listed for c in table) and keys_listed(page),
                 "a touch screen's start panel says Tap and lists every command", f"{prompt} / {listed}")
    page.tap(195, 422)
    page.wait(lambda r: r["state"] == "running", "the start by a tap")
    checks.check(not strip_shown(page), "the strip stays hidden until the picture is tapped")
    page.tap(195, 300)
    time.sleep(0.3)
    layout = json.loads(page.evaluate("""JSON.stringify((() => {
      const picture = document.getElementById('screen').getBoundingClientRect();
      const strip = document.getElementById('strip').getBoundingClientRect();
      const buttons = [...document.querySelectorAll('#strip button')].filter(b => !b.hidden).map(b => {
        const r = b.getBoundingClientRect();
        return [b.tagName, (b.getAttribute('aria-label') || b.textContent).trim(), r.width, r.height];
      });
      return { gap: strip.top - picture.bottom, buttons };
    })())"""))
    small = [b for b in layout["buttons"] if b[0] != "BUTTON" or not b[1] or b[2] < 44 or b[3] < 44]
    checks.check(strip_shown(page) and len(layout["buttons"]) >= len(table) + 2 and not small,
                 "a tap shows the strip: named buttons at least 44 CSS pixels square", json.dumps(small or layout))
    checks.check(layout["gap"] >= 0, "the strip never covers the picture on a phone held upright",
                 f"{-layout['gap']} pixels over")
    # Buttons added to the strip later (two more rows of them) move the picture up too.
    gap = page.evaluate("""(async () => {
      const tools = document.getElementById('share-tools');
      const added = [1, 2, 3, 4, 5, 6].map(n => tools.appendChild(document.createElement('button')));
      added.forEach(b => { b.textContent = 'A tool added later'; });
      await new Promise(resolve => setTimeout(resolve, 300));
      const gap = document.getElementById('strip').getBoundingClientRect().top
        - document.getElementById('screen').getBoundingClientRect().bottom;
      added.forEach(b => b.remove());
      return gap;
    })()""")
    checks.check(gap >= 0, "buttons added to the strip later still leave the picture clear", f"{-gap} pixels over")

    def tap_button(command_id):
        tap_strip(page, f'#strip button[data-command="{command_id}"]')

    # Every command but the scene change and the quit, then those two: each button's
    # key in the log, in order, and the capture's pictures for that log.
    toggles = [c for c in table if c["id"] not in ("quit", "next")]
    for count, command in enumerate(toggles, 1):
        tap_button(command["id"])
        wait_log(page, count, f"the {command['label']} button's key")
    first = record_soon(page)
    tap_strip(page, "#keys")
    time.sleep(0.3)
    opened = page.evaluate("document.getElementById('help').open")
    page.tap(*page.centre("#help button"))
    time.sleep(0.3)
    checks.check(opened and not page.evaluate("document.getElementById('help').open"),
                 "the Keys button opens the key list and its Close button closes it", f"opened {opened}")
    tap_button("next")
    wait_log(page, len(toggles) + 1, "the next scene button's key")
    second = record_soon(page, 60)
    time.sleep(IDLE_SECONDS)
    checks.check(not strip_shown(page), f"the strip hides after {IDLE_SECONDS} idle seconds")
    names = [item.split(":")[1] for item in log(page)]
    expected = [c["keys"][0]["name"] for c in toggles + [c for c in table if c["id"] == "next"]]
    checks.check(names == expected, "each button of the strip logs its command's key, in order",
                 f"logged {names}, wanted {expected}")
    compare_course(checks, page, capture, work, "scrollers", [first, second], "the strip by touch")
    tap_button("quit")
    results = page.wait(lambda r: r["state"] == "ended", "the end after the Quit button", timeout=30)
    quit_key = next(c for c in table if c["id"] == "quit")["keys"][0]["name"]
    checks.check(results["state"] == "ended" and results["keys"][-1].endswith(":" + quit_key),
                 "the Quit button ends the show as its key does", json.dumps(results["keys"]))
    page.close()


# The DevTools description of a DOM key value: code, key code and whether Shift is held.
def key_event(dom):
    if dom == "Escape":
        return "Escape", 27
    if dom == " ":
        return "Space", 32
    if dom == "?":
        return "Slash", 191
    if dom.isdigit():
        return "Digit" + dom, ord(dom)
    return "Key" + dom.upper(), ord(dom.upper())


# The DevTools key, code and key code of the capture tool's keys that do nothing (and
# its digits, Digit1 and so on).
NOTHING = {"f2": ("F2", "F2", 113), "f7": ("F7", "F7", 118), "kp5": ("5", "Numpad5", 101),
           "left": ("ArrowLeft", "ArrowLeft", 37), "lshift": ("Shift", "ShiftLeft", 16)}


def press(page, dom, shift=False):
    code, key_code = key_event(dom)
    page.key(dom, code, key_code, 8 if shift else 0)


def run_keyboard(checks, browser, site, capture, work):
    """Every key of the capture tool's list, from the keyboard; ? and h open the key list."""
    keys = list_keys(capture)
    page = browser.open(site.base + "?frames=0&scene=scrollers&paced")
    started(page)
    table = {key["name"]: key for command in commands(page) for key in command["keys"]}
    missing = [name for name, role in keys if role in ("command", "quit") and name not in table]
    checks.check(not missing, "the page's key table has every key of the capture tool's list", " ".join(missing))
    listed = page.text("#start-keys")
    checks.check("Click" in page.text("#message") and "?" in listed,
                 "the start panel says Click where there is no touch screen", page.text("#message"))
    for dom in ("?", "h"):
        press(page, dom, dom == "?")
        time.sleep(0.2)
        opened = page.evaluate("document.getElementById('help').open")
        press(page, dom, dom == "?")
        time.sleep(0.2)
        closed = not page.evaluate("document.getElementById('help').open")
        checks.check(opened and closed and log(page) == [], f"{dom} opens and closes the key list and never reaches the show",
                     f"opened {opened}, closed {closed}, log {log(page)}")
    # The keys that do nothing: the browser keeps them and the show never sees them.
    page.evaluate("window.taken = []; window.addEventListener('keydown', e => taken.push(e.defaultPrevented))")
    idle = [name for name, role in keys if role == "none"]
    for name in idle:
        if name in NOTHING or name.isdigit():
            page.key(*NOTHING.get(name, (name, "Digit" + name, ord(name[0]))))
    time.sleep(0.3)
    taken = json.loads(page.evaluate("JSON.stringify(taken)"))
    unknown = [name for name in idle if name not in NOTHING and not name.isdigit()]
    checks.check(not unknown and len(taken) == len(idle) and not any(taken) and log(page) == [],
                 "the keys of the list that do nothing stay the browser's and never reach the show",
                 f"no way to press {unknown}, {sum(taken)} of {len(taken)} taken, log {log(page)}")
    commanded = [name for name, role in keys if role == "command" and name in table]
    for count, name in enumerate(commanded, 1):
        press(page, table[name]["dom"], table[name]["shift"])
        wait_log(page, count, f"the key {name}")
    first = record_soon(page)
    names = [item.split(":")[1] for item in log(page)]
    checks.check(names == commanded, "every command key of the capture tool's list acts once, in order",
                 f"logged {names}, wanted {commanded}")
    compare_course(checks, page, capture, work, "scrollers", [first], "every command key")
    page.close()
    # Each quit key ends a show of its own.
    for name in [name for name, role in keys if role == "quit" and name in table]:
        page = browser.open(site.base)
        started(page)
        time.sleep(0.5)
        press(page, table[name]["dom"], table[name]["shift"])
        results = page.wait(lambda r: r["state"] == "ended", f"the end after {name}", timeout=30)
        checks.check(results["state"] == "ended" and results["keys"][-1].endswith(":" + name),
                     f"the key {name} ends the show", json.dumps(results["keys"]))
        page.close()


def run_hidden(checks, browser, site):
    """A hidden tab holds the show and its sound; shown again, it goes on from the same frame."""
    page = browser.open(site.base)
    started(page)
    time.sleep(1)
    page.set_visibility("hidden")
    time.sleep(0.1)
    results = json.loads(page.results())
    before, buffers = results["shown"], results["sound"]["buffers"]
    time.sleep(2)
    results = json.loads(page.results())
    hidden, filled = results["shown"] - before, results["sound"]["buffers"] - buffers
    state = page.evaluate("Module.velk.audioContext().state")
    page.set_visibility("visible")
    time.sleep(0.4)
    burst = json.loads(page.results())["shown"] - before - hidden
    time.sleep(2)
    paced = json.loads(page.results())["shown"] - before - hidden - burst
    checks.check(hidden <= 1 and filled <= 1 and state == "suspended",
                 "a hidden tab holds the show and its sound: no frame shown, no sound buffer filled",
                 f"{hidden} frames shown and {filled} buffers filled in 2 hidden seconds, sound {state}")
    checks.check(burst <= 12 and 30 <= paced <= 70 and page.evaluate("Module.velk.audioContext().state") == "running",
                 "shown again, the show goes on from the same frame at 25 frames per second, its sound with it",
                 f"{burst} frames in the first 0.4 s, {paced} in the 2 s after")
    page.close()


def sound_over(page, seconds):
    start = json.loads(page.results())
    time.sleep(seconds)
    end = json.loads(page.results())
    return (end["sound"]["buffers"] - start["sound"]["buffers"], end["sound"]["nonzero"] - start["sound"]["nonzero"],
            end["shown"] - start["shown"])


def run_mute(checks, browser, site):
    """Mute, tapped, silences the sound callback's output while the show goes on; the next
    visit remembers it."""
    page = browser.open(site.base, phone=True)
    page.wait(lambda r: r["state"] == "ready", "the start prompt")
    page.tap(195, 422)
    page.wait(lambda r: r["state"] != "ready", "the start by a tap")
    time.sleep(1)
    tap_strip(page, "#mute")
    time.sleep(0.3)  # the buffers on their way when the button was pressed
    buffers, loud, frames = sound_over(page, 1.5)
    checks.check(buffers >= 10 and loud == 0 and frames >= 20 and page.evaluate("localStorage.getItem('velk7130.muted')") == "1",
                 "mute makes the sound callback's output silent while the frames go on, and is stored",
                 f"{buffers} buffers, {loud} of them not silent, {frames} frames")
    page.close()
    page = browser.open(site.base, phone=True)
    page.wait(lambda r: r["state"] == "ready", "the start prompt")
    page.tap(195, 422)
    page.wait(lambda r: r["state"] != "ready", "the start by a tap")
    buffers, loud, _ = sound_over(page, 1.5)
    pressed = page.evaluate("document.getElementById('mute').getAttribute('aria-pressed')")
    checks.check(pressed == "true" and buffers >= 10 and loud == 0, "the next visit starts muted",
                 f"pressed {pressed}, {buffers} buffers, {loud} not silent")
    tap_strip(page, "#mute")
    time.sleep(0.3)
    buffers, loud, _ = sound_over(page, 1)
    checks.check(loud > 0 and page.evaluate("localStorage.getItem('velk7130.muted')") == "0",
                 "the mute button turns the sound on again", f"{buffers} buffers, {loud} not silent")
    page.close()


def run_all(checks, browser, site, capture, work):
    run_touch(checks, browser, site, capture, work)
    run_keyboard(checks, browser, site, capture, work)
    run_hidden(checks, browser, site)
    run_mute(checks, browser, site)
