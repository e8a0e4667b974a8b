// The page around the show: loads velk7130.js and its WebAssembly, waits for a click,
// a tap or a key (browsers start sound only after one), scales the canvas by whole
// numbers, hands the keys of the show's key table (keys.js) to it and leaves every
// other key to the browser, holds the show while the tab is hidden, and says in words
// when the show has ended or could not run. controls.js adds the control strip, the
// key list and the mute button; they reach the show through window.velkPage.
//
// Test mode (?frames=600,1250&scene=objects&keys=100:g,200:b, read by testmode.js)
// runs the show on a virtual clock, as the capture tool does, and after each listed
// output frame (25 a second) records the SHA-256 of the canvas's RGB bytes and the
// music loop's hash in window.velkResults; &hold=N holds the show at output frame N,
// and &paced keeps the virtual clock at the pace of real time, so that a test can
// press keys and buttons on its way and have velkPage.recordFrame(N) record a frame
// still to come.
'use strict';

(() => {
  const canvas = document.getElementById('screen');
  const panel = document.getElementById('panel');
  const message = document.getElementById('message');
  const again = document.getElementById('again');
  const stage = document.getElementById('stage');
  const startKeys = document.getElementById('start-keys');

  // The key table: each DOM key value of a command's keys, with its command. Shift may
  // be held (G toggles the glow as g does; Q is a key of its own); with Ctrl, Alt or
  // Meta, on the keypad, or any other key, the key belongs to the browser.
  const table = window.VELK_KEYS;
  const byDom = new Map();
  const byName = new Map();
  for (const command of table ? table.commands : []) {
    for (const key of command.keys) {
      byDom.set(key.dom, { ...key, command });
      byName.set(key.name, { ...key, command });
    }
  }
  const outputPeriod = 40;  // milliseconds per output frame of the capture tool

  const results = { state: 'loading', frames: {}, sound: { buffers: 0, nonzero: 0 }, keys: [] };
  window.velkResults = results;
  let lastError = '';
  let shown = 0;

  function say(text, { offerAgain = false } = {}) {
    message.textContent = text;
    startKeys.hidden = results.state !== 'ready';
    again.hidden = !offerAgain;
    panel.hidden = false;
  }

  function fail(text) {
    if (results.state === 'failed') return;
    results.state = 'failed';
    results.error = text;
    say(text, { offerAgain: true });
  }

  // The largest whole number of device pixels per show pixel that fits the stage (the
  // window, less the control strip's room on a screen held upright).
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = Math.min(stage.clientWidth, stage.clientHeight) * ratio;
    const scale = Math.max(1, Math.floor(room / 256));
    document.documentElement.style.setProperty('--size', `${(256 * scale) / ratio}px`);
  }

  // The key of the table an event stands for, or null when the key is the browser's.
  function tableKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return null;
    if (event.location === KeyboardEvent.DOM_KEY_LOCATION_NUMPAD || event.code.startsWith('Numpad')) return null;
    return byDom.get(event.key) || (event.key.length === 1 && byDom.get(event.key.toLowerCase())) || null;
  }

  // The one way into the show, for the keyboard, the control strip and the test plan
  // alike. On the virtual clock a key pressed between two spans of time waits for the
  // next span that reaches an output frame, and acts at that frame, as a key script's
  // key would; the key log (window.velkResults.keys) lists each key that acted as
  // FRAME:NAME, in the capture tool's syntax.
  let span = null;       // the span of virtual time being told, and the frame it reaches
  const waiting = [];    // keys pressed outside a span, in order
  let testMode = false;  // the test mode's virtual clock, which goes on in a hidden tab
  function press(key, down) {
    if (results.state !== 'running') return;
    if (!span) { waiting.push([key, down]); return; }
    const frame = span.frame;
    if (down) results.keys.push(`${frame}:${key.name}`);
    Module._WEBKey(key.code, down ? 1 : 0);
  }

  // A key of the table goes to the show once per press (held keys do not repeat, as
  // natively) and its release with it; the browser sees neither. ? and h open the key
  // list and never reach the show; while the list is open, keys are its own.
  const held = new Map();
  function onKey(event) {
    if (results.state !== 'running') return;
    const down = event.type === 'keydown';
    if (down && !event.ctrlKey && !event.altKey && !event.metaKey && /^[?hH]$/.test(event.key)) {
      event.preventDefault();
      if (!event.repeat) velkPage.toggleHelp();
      return;
    }
    if (velkPage.helpOpen()) return;
    const key = down ? tableKey(event) : held.get(event.code);
    if (!key) return;
    // Space or Enter on a focused button of the strip presses that button.
    if (event.target instanceof HTMLButtonElement && /^( |Enter)$/.test(event.key)) return;
    event.preventDefault();
    if (down && event.repeat) return;
    if (down) held.set(event.code, key);
    else held.delete(event.code);
    press(key, down);
  }

  let pending = 0;
  function record(plan, frame) {
    const entry = { loop: Module.UTF8ToString(Module._WEBLoopHash()) };
    results.frames[frame] = entry;
    ++pending;
    velkTestMode.sha256(velkTestMode.canvasRGB(canvas)).then(hash => {
      entry.pixels = hash;
      if (--pending === 0 && plan.nextFrame === plan.frames.length) finishTest();
    });
    if (plan.nextFrame === plan.frames.length) {
      results.unpacedFps = ((shown - 1) * 1000) / (performance.now() - results.firstFrameAt);
    }
  }

  function finishTest() {
    results.framesDone = true;
  }

  // A frame added to the test's list while the show runs; false once it has passed.
  function recordFrame(plan, frame) {
    if (!plan || !Number.isInteger(frame) || frame * outputPeriod < plan.now) return false;
    plan.frames.splice(plan.nextFrame, 0, frame);
    plan.frames.sort((a, b) => a - b);
    results.framesDone = false;
    return true;
  }

  // Virtual time moves from `from` to `to`: as in the capture tool, every output frame
  // due before `to` holds the picture shown last, and the keys due by `to` are pressed
  // and released for the next poll; so are the keys pressed since the last span, at
  // the first output frame this span reaches.
  function onTime(plan, from, to) {
    while (plan.nextFrame < plan.frames.length && plan.frames[plan.nextFrame] * outputPeriod < to) {
      record(plan, plan.frames[plan.nextFrame++]);
    }
    if (plan.hold !== null && plan.hold * outputPeriod < to) live.hold('test');
    if (plan.paced) live.pace(from, to);
    plan.now = to;
    results.frameNow = to / outputPeriod;
    while (plan.nextKey < plan.keys.length && plan.keys[plan.nextKey].frame * outputPeriod <= to) {
      const { frame, init } = plan.keys[plan.nextKey++];
      span = { frame };
      document.dispatchEvent(new KeyboardEvent('keydown', init));
      document.dispatchEvent(new KeyboardEvent('keyup', init));
      span = null;
    }
    const frame = Math.floor(from / outputPeriod) + 1;
    if (waiting.length === 0 || frame * outputPeriod > to) return;
    span = { frame };
    for (const [key, down] of waiting.splice(0)) press(key, down);
    span = null;
  }

  function audioContext() {
    const velk = window.Module && Module.velk;
    return velk && velk.audioContext ? velk.audioContext() : null;
  }

  // The plan of a show without a test: no frames to record, no keys of its own.
  const idlePlan = { frames: [], keys: [], hold: null, paced: false, now: 0, nextFrame: 0, nextKey: 0 };

  const live = window.velkLiveClock && velkLiveClock(audioContext);  // missing, load() says so

  function start(args) {
    if (results.state !== 'ready') return;
    results.state = 'running';
    results.startAt = performance.now();
    panel.hidden = true;
    if (window.velkCourse) velkCourse.begun();
    Module.callMain(args);
  }

  function missing(file) {
    fail(`The show could not be loaded: ${file} did not arrive. Reloading may help.`);
  }

  function load() {
    if (window.velkMissingFile) {
      missing(window.velkMissingFile);
      return;
    }
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      fail('This browser cannot play the show: it does not run WebAssembly.');
      return;
    }
    if (location.protocol === 'file:') {
      fail('This page must come from a web server, not from a file: run scripts/web.sh in the project, '
        + 'or serve this folder with any static web server (python3 -m http.server), and open its address.');
      return;
    }
    const params = new URLSearchParams(location.search);
    let plan = null;
    const args = [];
    try {
      if (params.has('frames')) plan = velkTestMode.plan(params, byName);
    } catch (error) {
      fail(`The test mode cannot start: ${error.message}.`);
      return;
    }
    if (params.has('scene')) args.push('--scene', params.get('scene'));
    if (plan) args.push('--virtual-clock');
    // Otherwise the address may carry a course to replay (course.js); one that is not
    // well formed is refused before the click.
    const course = !plan && window.velkCourse;
    const refused = course && course.start(velkPage, params, args);
    if (refused) {
      fail(refused);
      return;
    }
    testMode = Boolean(plan);
    velkPage.recordFrame = frame => recordFrame(plan, frame);

    window.Module = {
      canvas,
      doNotCaptureKeyboard: true,
      instantiateWasm: velkInstantiate(fail),
      print: line => console.log(line),
      printErr: line => { lastError = line; console.warn(line); },
      onRuntimeInitialized() {
        if (!velkPage.controls) {
          missing(window.velkMissingFile || 'controls.js');
          return;
        }
        results.state = 'ready';
        results.readyAt = performance.now();
        say(velkPage.startLine());
      },
      onAbort(what) {
        if (results.state === 'running') fail(`The show stopped: ${what}.`);
        else fail(`The show could not start: ${what}.`);
      },
      // Called on every exit, and also when main returns early to let the show sleep,
      // which is no end.
      quit(status, toThrow) {
        if (Module.velk.sleeping()) throw toThrow;
        Module.velk.silence();
        if (status === 0) {
          results.state = 'ended';
          say('The show has ended.', { offerAgain: true });
        } else {
          fail(lastError ? `The show stopped: ${lastError.replace(/^velk7130: /, '')}.` :
            `The show stopped with status ${status}.`);
        }
        throw toThrow;
      },
      velk: {
        onFrame() {
          if (++shown === 1) results.firstFrameAt = performance.now();
          results.shown = shown;
        },
        onSoundOpen() {
          results.sound.open = true;
          velkPage.soundOpened();
        },
        onSound(values) {
          ++results.sound.buffers;
          if (values.some(v => v !== 0)) ++results.sound.nonzero;
        },
        onTime: plan ? (from, to) => onTime(plan, from, to) : course ? (from, to) => {
          course.onTime(from, to);
          onTime(idlePlan, from, to);
        } : null,
        held: () => live.held(),
        whenLive: () => live.whenLive(),
        liveNow: () => live.now(),
      },
    };

    const script = document.createElement('script');
    script.src = 'velk7130.js';
    script.onerror = () => missing('velk7130.js');
    document.body.appendChild(script);
    say('Loading…');

    const gesture = event => {
      if (event.type === 'keydown') {
        if (event.ctrlKey || event.altKey || event.metaKey || event.repeat) return;
        if (/^(Escape|Tab|Shift|Control|Alt|Meta|CapsLock|F\d+)$/.test(event.key)) return;
        event.preventDefault();
      }
      start(args);
    };
    panel.addEventListener('click', gesture);
    window.addEventListener('keydown', event => (results.state === 'ready' ? gesture(event) : onKey(event)));
    window.addEventListener('keyup', onKey);
  }

  // What controls.js builds on; the parts it fills in stand for a page without it.
  window.velkPage = {
    table, results, press,
    // A key of a course, pressed and released at its output frame, in the span reaching it.
    pressAt(frame, key) {
      span = { frame };
      press(key, true);
      press(key, false);
      span = null;
    },
    // The virtual clock, from the span `from` to `to` on, keeps to real time.
    pace: (from, to) => live.pace(from, to),
    running: () => results.state === 'running',
    fit,
    startLine: () => 'Click or press a key to start.',
    toggleHelp() {},
    helpOpen: () => false,
    soundOpened() {},
  };

  // Play again; after a refused link, without the parts refused.
  again.addEventListener('click', event => {
    event.stopPropagation();
    const clean = window.velkCourse && velkCourse.again();
    if (clean) location.assign(clean);
    else location.reload();
  });
  window.addEventListener('resize', fit);
  // A hidden tab holds the show and its sound, and so does a frozen one; only the test
  // mode's clock goes on.
  document.addEventListener('visibilitychange', () => {
    if (testMode || !live) return;
    if (document.visibilityState === 'hidden') live.hold('hidden');
    else live.release('hidden');
  });
  document.addEventListener('freeze', () => testMode || !live || live.hold('frozen'));
  document.addEventListener('resume', () => live && live.release('frozen'));
  // The show's end unwinds its stack with an exception that nothing needs to catch.
  window.addEventListener('unhandledrejection', event => {
    if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
  });
  window.addEventListener('error', event => fail(`The page met an error: ${event.message}`));
  fit();
  load();
})();
