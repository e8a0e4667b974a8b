// The page around the show: loads velk7130.js and its WebAssembly, waits for a click
// or a key (browsers start sound only after one), scales the canvas by whole numbers,
// hands the keys of the show's key table to it and leaves every other key to the
// browser, and says in words when the show has ended or could not run.
//
// Test mode (?frames=600,1250&scene=objects&keys=100:g,200:b) runs the show on a
// virtual clock, as the capture tool does, and after each listed output frame (25 a
// second) records the SHA-256 of the canvas's RGB bytes and the music loop's hash in
// window.velkResults.
'use strict';

(() => {
  const canvas = document.getElementById('screen');
  const panel = document.getElementById('panel');
  const message = document.getElementById('message');
  const again = document.getElementById('again');
  const fullscreen = document.getElementById('fullscreen');

  // The key table: DOM key names to the show's key codes. Shift may be held (Q quits
  // like q); with Ctrl, Alt or Meta, on the keypad, or any other key, the key belongs
  // to the browser.
  const keyTable = {
    Escape: 27, ' ': 32, '5': 53, '6': 54, '8': 56,
    b: 98, g: 103, i: 105, m: 109, q: 113, r: 114, u: 117,
  };
  const outputPeriod = 40;  // milliseconds per output frame of the capture tool

  const results = { state: 'loading', frames: {}, sound: { buffers: 0, nonzero: 0 } };
  window.velkResults = results;
  let lastError = '';
  let shown = 0;

  function say(text, { offerAgain = false } = {}) {
    message.textContent = text;
    again.hidden = !offerAgain;
    panel.hidden = false;
  }

  function fail(text) {
    if (results.state === 'failed') return;
    results.state = 'failed';
    results.error = text;
    say(text, { offerAgain: true });
  }

  // The largest whole number of device pixels per show pixel that fits the window.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = Math.min(window.innerWidth, window.innerHeight) * ratio;
    const scale = Math.max(1, Math.floor(room / 256));
    document.documentElement.style.setProperty('--size', `${(256 * scale) / ratio}px`);
  }

  function showCode(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return 0;
    if (event.location === KeyboardEvent.DOM_KEY_LOCATION_NUMPAD || event.code.startsWith('Numpad')) return 0;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    return Object.prototype.hasOwnProperty.call(keyTable, key) ? keyTable[key] : 0;
  }

  // A key of the table goes to the show once per press (held keys do not repeat, as
  // natively) and its release with it; the browser sees neither.
  const held = new Map();
  function onKey(event) {
    if (results.state !== 'running') return;
    const down = event.type === 'keydown';
    const code = down ? showCode(event) : held.get(event.code) || 0;
    if (code === 0) return;
    event.preventDefault();
    if (down && event.repeat) return;
    if (down) held.set(event.code, code);
    else held.delete(event.code);
    Module._WEBKey(code, down ? 1 : 0);
  }

  // Test mode: the frames to record and the keys to press, from the address.
  function testPlan(params) {
    const frames = params.get('frames').split(',').map(Number).sort((a, b) => a - b);
    const names = { escape: 'Escape', space: ' ', f2: 'F2', f7: 'F7', left: 'ArrowLeft', lshift: 'Shift' };
    const keys = (params.get('keys') || '').split(',').filter(Boolean).map(item => {
      const [frame, name] = item.split(':');
      const init = { key: names[name] || name, code: name, shiftKey: name === 'Q', bubbles: true };
      if (name === 'kp5') Object.assign(init, { key: '5', code: 'Numpad5', location: 3 });
      if (name === 'lshift') Object.assign(init, { shiftKey: true, location: 1 });
      return { frame: Number(frame), init };
    }).sort((a, b) => a.frame - b.frame);
    if (frames.some(n => !Number.isInteger(n) || n < 0) || keys.some(k => !Number.isInteger(k.frame))) {
      throw new Error('the test address lists a frame that is not a whole number');
    }
    return { frames, keys, nextFrame: 0, nextKey: 0 };
  }

  async function sha256(bytes) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest, b => b.toString(16).padStart(2, '0')).join('');
  }

  // The canvas now, as RGB bytes: what the visitor sees.
  function canvasRGB() {
    const rgba = canvas.getContext('2d').getImageData(0, 0, 256, 256).data;
    const rgb = new Uint8Array(256 * 256 * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      rgb[j] = rgba[i];
      rgb[j + 1] = rgba[i + 1];
      rgb[j + 2] = rgba[i + 2];
    }
    return rgb;
  }

  let pending = 0;
  function record(plan, frame) {
    const entry = { loop: Module.UTF8ToString(Module._WEBLoopHash()) };
    results.frames[frame] = entry;
    ++pending;
    sha256(canvasRGB()).then(hash => {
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

  // Virtual time moves from `from` to `to`: as in the capture tool, every output frame
  // due before `to` holds the picture shown last, and the keys due by `to` are pressed
  // and released for the next poll.
  function onTime(plan, from, to) {
    while (plan.nextFrame < plan.frames.length && plan.frames[plan.nextFrame] * outputPeriod < to) {
      record(plan, plan.frames[plan.nextFrame++]);
    }
    while (plan.nextKey < plan.keys.length && plan.keys[plan.nextKey].frame * outputPeriod <= to) {
      const { init } = plan.keys[plan.nextKey++];
      document.dispatchEvent(new KeyboardEvent('keydown', init));
      document.dispatchEvent(new KeyboardEvent('keyup', init));
    }
  }

  function start(args) {
    if (results.state !== 'ready') return;
    results.state = 'running';
    results.startAt = performance.now();
    panel.hidden = true;
    Module.callMain(args);
  }

  function load() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      fail('This browser cannot play the show: it does not run WebAssembly.');
      return;
    }
    const params = new URLSearchParams(location.search);
    let plan = null;
    const args = [];
    try {
      if (params.has('frames')) plan = testPlan(params);
    } catch (error) {
      fail(`The test mode cannot start: ${error.message}.`);
      return;
    }
    if (params.has('scene')) args.push('--scene', params.get('scene'));
    if (plan) args.push('--virtual-clock');

    window.Module = {
      canvas,
      doNotCaptureKeyboard: true,
      print: line => console.log(line),
      printErr: line => { lastError = line; console.warn(line); },
      onRuntimeInitialized() {
        results.state = 'ready';
        results.readyAt = performance.now();
        say('Click or press a key to start.');
      },
      onAbort(what) {
        if (results.state === 'running') fail(`The show stopped: ${what}.`);
        else fail(`The show could not start (${what}). This browser may lack WebAssembly SIMD; a current browser plays it.`);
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
        onSoundOpen() { results.sound.open = true; },
        onSound(values) {
          ++results.sound.buffers;
          if (values.some(v => v !== 0)) ++results.sound.nonzero;
        },
        onTime: plan ? (from, to) => onTime(plan, from, to) : null,
      },
    };

    const script = document.createElement('script');
    script.src = 'velk7130.js';
    script.onerror = () => fail('The show could not be loaded: velk7130.js did not arrive. Reloading may help.');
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

  again.addEventListener('click', event => { event.stopPropagation(); location.reload(); });
  fullscreen.hidden = !document.fullscreenEnabled;
  fullscreen.addEventListener('click', () => {
    fullscreen.blur();  // so that Space and Enter go to the show, not to the button
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  });
  window.addEventListener('resize', fit);
  // The show's end unwinds its stack with an exception that nothing needs to catch.
  window.addEventListener('unhandledrejection', event => {
    if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
  });
  window.addEventListener('error', event => fail(`The page met an error: ${event.message}`));
  fit();
  load();
})();
