// The page's test mode: the plan read from its address (?frames=...&keys=...&hold=N
// &paced), and the SHA-256 of the canvas's RGB bytes that it records. page.js runs it.
'use strict';

window.velkTestMode = (() => {
  // The frames to record and the keys to press, from the address; byName finds a key
  // of the table by its name.
  function plan(params, byName) {
    const frames = params.get('frames').split(',').map(Number).sort((a, b) => a - b);
    // The keys outside the table that a test may press to see them do nothing.
    const names = { f2: 'F2', f7: 'F7', left: 'ArrowLeft', lshift: 'Shift' };
    const keys = (params.get('keys') || '').split(',').filter(Boolean).map(item => {
      const [frame, name] = item.split(':');
      const entry = byName.get(name);
      const init = { key: entry ? entry.dom : names[name] || name, code: name,
        shiftKey: Boolean(entry && entry.shift), bubbles: true };
      if (name === 'kp5') Object.assign(init, { key: '5', code: 'Numpad5', location: 3 });
      if (name === 'lshift') Object.assign(init, { shiftKey: true, location: 1 });
      return { frame: Number(frame), init };
    }).sort((a, b) => a.frame - b.frame);
    if (frames.some(n => !Number.isInteger(n) || n < 0) || keys.some(k => !Number.isInteger(k.frame))) {
      throw new Error('the test address lists a frame that is not a whole number');
    }
    const hold = params.has('hold') ? Number(params.get('hold')) : null;
    if (hold !== null && !(Number.isInteger(hold) && hold >= 0)) {
      throw new Error('the test address holds at a frame that is not a whole number');
    }
    return { frames, keys, hold, paced: params.has('paced'), now: 0, nextFrame: 0, nextKey: 0 };
  }

  // The canvas now, as RGB bytes: what the visitor sees.
  function canvasRGB(canvas) {
    return velkCourse.rgb(canvas.getContext('2d').getImageData(0, 0, 256, 256).data);
  }

  return { plan, sha256: bytes => velkCourse.sha256(bytes), canvasRGB };
})();
