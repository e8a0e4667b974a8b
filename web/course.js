// The show's course in the page's address, in the capture tool's syntax:
//   ?scene=objects&keys=100:g,250:space&at=400
// keys lists every key that acted, FRAME:NAME in output frames of 40 ms (25 a second,
// as velk7130-capture --keys counts them), and at is the output frame reached. The
// page writes the address as the show runs; opening it replays the course on the
// virtual clock as fast as the browser draws up to at, then the show goes on live on
// the same clock kept to real time, so the same keys act at the same frames as in
// the capture tool, and a link made from a live show replays it exactly.
'use strict';

(() => {
  const period = 40;            // milliseconds per output frame
  const ringFrames = 250;       // output frames kept for a GIF: 10 seconds
  const highestAt = 9999998;    // the capture tool takes at most 10 000 000 frames, at + 2
  const updateMs = 1000;        // the address is rewritten at most once a second
  const table = window.VELK_KEYS;

  const keysByName = new Map();
  for (const command of table ? table.commands : []) {
    for (const key of command.keys) keysByName.set(key.name, key);
  }

  // A whole frame number of digits only, or null.
  function wholeFrame(text) {
    return /^[0-9]{1,7}$/.test(text) && Number(text) <= highestAt ? Number(text) : null;
  }

  // The course of an address's query and the phrases naming what is wrong with it;
  // `clean` is the same query without the bad parts.
  function read(params) {
    const problems = [];
    const course = { scene: null, keys: [], at: null };
    if (params.has('scene')) {
      const scene = params.get('scene');
      if (table && table.scenes.includes(scene)) course.scene = scene;
      else problems.push(`its scene '${scene}' is not one of the show's (${table.scenes.join(', ')})`);
    }
    if (params.has('at')) {
      const text = params.get('at');
      course.at = wholeFrame(text);
      if (course.at === null) problems.push(`its at=${text} is not a whole frame number from 0 to ${highestAt}`);
    }
    let last = 0;
    for (const item of (params.get('keys') || '').split(',').filter(Boolean)) {
      const [frameText, name, extra] = item.split(':');
      const frame = wholeFrame(frameText);
      if (name === undefined || extra !== undefined) {
        problems.push(`its key '${item}' is not written FRAME:KEY`);
      } else if (frame === null) {
        problems.push(`its key '${item}' has no whole frame number before the colon`);
      } else if (!keysByName.has(name)) {
        problems.push(`its key '${item}' names a key that the show does not have`);
      } else if (frame < last) {
        problems.push(`its key '${item}' comes after a key at frame ${last}, and keys go in the order of their frames`);
      } else if (course.at !== null && frame > course.at) {
        problems.push(`its key '${item}' is after the frame it reaches, at=${course.at}`);
      } else {
        course.keys.push({ frame, name, key: keysByName.get(name) });
        last = frame;
      }
    }
    if (course.keys.length > 0 && course.at === null && !params.has('at')) {
      course.at = last;
    }
    return { course, problems, clean: query(course, otherParams(params)) };
  }

  // The parameters of an address that are not the course's.
  function otherParams(search) {
    const others = new URLSearchParams(search);
    for (const name of ['scene', 'keys', 'at']) others.delete(name);
    return others;
  }

  // The query of a course, in the capture tool's syntax (commas and colons unescaped),
  // after any other parameters of the address.
  function query(course, others = new URLSearchParams()) {
    const parts = others.toString() ? [others.toString()] : [];
    if (course.scene) parts.push(`scene=${course.scene}`);
    if (course.keys.length) parts.push(`keys=${course.keys.map(k => `${k.frame}:${k.name}`).join(',')}`);
    if (course.at !== null) parts.push(`at=${course.at}`);
    return parts.length ? `?${parts.join('&')}` : '';
  }

  // The capture command that makes the video of a course: frame at is whole in it
  // (the last frame of a capture is the end of the closing fade).
  function command(course) {
    const words = ['velk7130-capture', '--frames', String((course.at || 0) + 2)];
    if (course.scene) words.push('--scene', course.scene);
    if (course.keys.length) words.push('--keys', course.keys.map(k => `${k.frame}:${k.name}`).join(','));
    words.push('--video', 'moment.mp4');
    return words.join(' ');
  }

  // The course's run in the page: the link's keys pressed at their frames, the output
  // frames kept as they fall due, the switch to real time at the link's at, and the
  // address kept up to date.
  const run = {
    page: null,
    course: null,
    replaying: false,
    nextKey: 0,
    nextFrame: 0,       // the next output frame to keep
    ring: window.velkFrameRing.inWorker(ringFrames, 256 * 256, 'ringworker.js'),  // the last output frames
    started: 0,
    updated: 0,
    status: null,
    tools: [],          // the share and save buttons, idle while a link replays
  };

  // The picture on the screen now, as RGBA bytes (alpha unused), or null before the
  // first frame (which is black).
  function screenBytes() {
    const pointer = Module._WEBScreenPixels();
    return pointer ? Module.HEAPU8.subarray(pointer, pointer + 256 * 256 * 4) : null;
  }

  // Keeps output frame n: the picture shown last.
  function keepFrame(n) {
    run.ring.keep(n, screenBytes());
  }

  // Frame n of the ring as RGBA bytes, or null when the ring no longer holds it: a promise.
  function frameBytes(n) {
    return run.ring.rgba(n);
  }

  // RGB bytes of RGBA ones: the pixels the capture tool hashes.
  function rgb(rgba) {
    const out = new Uint8Array((rgba.length / 4) * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      out[j] = rgba[i];
      out[j + 1] = rgba[i + 1];
      out[j + 2] = rgba[i + 2];
    }
    return out;
  }

  async function sha256(bytes) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest, b => b.toString(16).padStart(2, '0')).join('');
  }

  // The progress line of a replay, over the top of the picture.
  function statusLine() {
    const line = document.createElement('p');
    line.id = 'course-status';
    line.setAttribute('role', 'status');
    line.hidden = true;
    line.style.cssText = 'position: fixed; top: 0; left: 0; right: 0; margin: 0; padding: 0.4em; '
      + 'text-align: center; background: rgba(0, 0, 0, 0.7);';
    document.body.append(line);
    return line;
  }

  function showStatus(text) {
    run.status.textContent = text;
    run.status.hidden = !text;
  }

  // The music of a replay runs as fast as its frames, so a replay is silent; the
  // visitor's own choice of sound comes back at at.
  function soundDuringReplay(replaying) {
    const velk = window.Module && Module.velk;
    if (velk && velk.mute) velk.mute(replaying || Boolean(run.page.results.muted));
  }

  // The frame at is reached: its picture's hash is recorded, the clock keeps to real
  // time from here on and the address starts to follow the show.
  function reached(n) {
    const results = run.page.results;
    const now = performance.now();
    const drawing = now - (results.firstFrameAt || run.started);
    results.replay = { at: n, ms: now - run.started, fps: drawing > 0 ? (n * 1000) / drawing : 0,
      loudBuffers: results.sound.nonzero };
    sha256(rgb(screenBytes() || new Uint8Array(256 * 256 * 4))).then(hash => { results.at = hash; });
    run.replaying = false;
    soundDuringReplay(false);
    for (const button of run.tools) button.disabled = false;
    showStatus('');
  }

  // The course as the show has run it: the key log and the output frame reached.
  function current() {
    const keys = run.page.results.keys.map(item => {
      const colon = item.indexOf(':');
      return { frame: Number(item.slice(0, colon)), name: item.slice(colon + 1) };
    });
    return { scene: run.course.scene, keys, at: Math.max(0, run.nextFrame - 1) };
  }

  function address(course = current()) {
    return location.origin + location.pathname + query(course, otherParams(location.search));
  }

  // Virtual time moves from `from` to `to`: the output frames due before `to` are kept,
  // and the link's keys due by `to` are pressed in this span, as the capture tool does.
  function onTime(from, to) {
    while (run.nextFrame * period < to) {
      // A replay keeps only the frames that the ring still holds at its at.
      if (!run.replaying || run.nextFrame + ringFrames > run.course.at) keepFrame(run.nextFrame);
      if (run.replaying && run.nextFrame === run.course.at) reached(run.nextFrame);
      ++run.nextFrame;
    }
    const keys = run.course.keys;
    while (run.nextKey < keys.length && keys[run.nextKey].frame * period <= to) {
      const { frame, key } = keys[run.nextKey++];
      run.page.pressAt(frame, key);
    }
    if (run.replaying) {
      if (from === 0) soundDuringReplay(true);
      if (run.nextFrame % 25 === 0) showStatus(`Replaying the link: frame ${run.nextFrame} of ${run.course.at}`);
      return;
    }
    run.page.pace(from, to);
    const now = performance.now();
    if (now - run.updated >= updateMs && run.page.running()) {
      run.updated = now;
      history.replaceState(history.state, '', address());
    }
  }

  // Hands the address to the system's share sheet where there is one, else copies it,
  // and shows it with the capture command of the same course.
  async function share() {
    const course = current();
    const url = address(course);
    let how = '';
    if (navigator.share) {
      try {
        await navigator.share({ title: document.title, url });
        how = 'Link shared.';
      } catch (error) {
        if (error.name === 'AbortError') how = 'Not shared.';
      }
    }
    if (!how) {
      try {
        await navigator.clipboard.writeText(url);
        how = 'Link copied.';
      } catch (error) {
        how = 'Copy the link:';
      }
    }
    run.page.results.shared = { how, url, command: command(course) };
    const box = shareBox();
    box.querySelector('p').textContent = how;
    box.querySelector('input').value = url;
    box.querySelector('code').textContent = command(course);
    box.show();
  }

  // The box that shows a shared link and its capture command.
  function shareBox() {
    let box = document.getElementById('share-box');
    if (box) return box;
    box = document.createElement('dialog');
    box.id = 'share-box';
    box.setAttribute('aria-label', 'The link to this moment');
    box.style.cssText = 'position: fixed; top: 1em; max-width: min(40em, 90vw); color: #bbb; '
      + 'background: #111; border: 1px solid #555; border-radius: 6px; z-index: 2;';
    box.innerHTML = '<p></p><input readonly aria-label="Link" style="width: 100%; font: inherit;">'
      + '<p>The same course as a video:</p><code style="user-select: all; overflow-wrap: anywhere;"></code>'
      + '<form method="dialog" style="text-align: center; margin-top: 1em;"><button>Close</button></form>';
    box.querySelector('input').addEventListener('focus', event => event.target.select());
    document.body.append(box);
    return box;
  }

  // A button of the share and save tools, in the control strip; it gives up the focus
  // after a click, so that Space goes on reaching the show.
  function toolButton(label, title, action) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.title = title;
    button.addEventListener('click', event => {
      if (event.detail > 0) button.blur();
      if (run.page && run.page.running() && !run.replaying) action(button);
    });
    const tools = document.getElementById('share-tools');
    if (tools) tools.append(button);
    run.tools.push(button);
    return button;
  }
  toolButton('Share', 'Share a link that replays this moment', share);

  window.velkCourse = {
    toolButton, share,
    read, query, command,
    rgb, sha256,  // RGBA bytes to RGB, and the SHA-256 the tests compare, as hex
    // Starts the course of the address for the page (the scene is the page's to pass
    // on); returns the sentence that refuses a link that is not well formed, or null,
    // and adds the virtual clock to the show's arguments.
    start(page, params, args) {
      const { course, problems, clean } = read(params);
      run.page = page;
      run.course = course;
      run.status = statusLine();
      if (problems.length) {
        run.again = location.pathname + clean;
        return `The show cannot start from this link: ${problems.join('; ')}. Play again leaves that out.`;
      }
      run.replaying = course.at !== null;
      args.push('--virtual-clock');
      return null;
    },
    // The show has been started.
    begun() {
      run.started = performance.now();
      if (!run.replaying) return;
      for (const button of run.tools) button.disabled = true;
      showStatus(`Replaying the link: frame 0 of ${run.course.at}`);
    },
    onTime,
    replaying: () => run.replaying,
    // Where Play again goes: the address without the parts refused, or after the show's
    // end (a quit key of the course), a show of its own rather than the same end again.
    again() {
      if (run.again) return run.again;
      if (!run.page || run.page.results.state !== 'ended') return null;
      return location.pathname + query({ scene: null, keys: [], at: null }, otherParams(location.search));
    },
    address, current, frameBytes,
    ringFrames,
    // Promises: frames first..last as the ring keeps them, for the GIF worker, and the
    // bytes the ring takes.
    compactFrames: (first, last) => run.ring.frames(first, last),
    ringBytes: () => run.ring.bytes(),
    // The output frame shown last, and the first of a GIF: the link's at, or the
    // oldest of the last 10 seconds.
    lastFrame: () => run.nextFrame - 1,
    firstKept() {
      const oldest = Math.max(0, run.nextFrame - ringFrames);
      return run.course && run.course.at !== null ? Math.max(oldest, run.course.at) : oldest;
    },
  };
})();
