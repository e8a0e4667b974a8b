// The ring of the last output frames, for Save picture and Save GIF, kept compact:
// a frame of at most 256 colours (every scene without glow and blur) as its palette
// and a byte a pixel, any other as packed RGB, 3 bytes a pixel. Either gives back the
// exact pixels. A slot's buffer is reused frame after frame and made
// anew only when the slot's frame changes form (glow or blur turned on or off).
'use strict';

(() => {
  // Four pixels into three little-endian words: r g b r | g b r g | b r g b.
  function packRGB(words, data) {
    const out = new Uint32Array(data.buffer, data.byteOffset, data.length / 4);
    for (let i = 0, j = 0; j < out.length; i += 4, j += 3) {
      const a = words[i] & 0xFFFFFF;
      const b = words[i + 1] & 0xFFFFFF;
      const c = words[i + 2] & 0xFFFFFF;
      const d = words[i + 3] & 0xFFFFFF;
      out[j] = a | (b << 24);
      out[j + 1] = (b >>> 8) | (c << 16);
      out[j + 2] = (c >>> 16) | (d << 8);
    }
  }

  // A kept frame, { palette, data } (palette null for packed RGB), as opaque RGBA words.
  function expand({ palette, data }, words) {
    const opaque = 0xFF000000;
    if (palette) {
      for (let i = 0; i < data.length; ++i) words[i] = palette[data[i]] | opaque;
      return;
    }
    const from = new Uint32Array(data.buffer, data.byteOffset, data.length / 4);
    for (let i = 0, j = 0; j < from.length; i += 4, j += 3) {
      const x = from[j];
      const y = from[j + 1];
      const z = from[j + 2];
      words[i] = (x & 0xFFFFFF) | opaque;
      words[i + 1] = (x >>> 24) | ((y & 0xFFFF) << 8) | opaque;
      words[i + 2] = (y >>> 16) | ((z & 0xFF) << 16) | opaque;
      words[i + 3] = (z >>> 8) | opaque;
    }
  }

  // A ring of `count` frames of `pixels` pixels (a multiple of 4).
  function create(count, pixels) {
    const slots = Array.from({ length: count }, () => ({ frame: -1, colours: 0, palette: new Uint32Array(256), data: null }));
    // Colour to palette index, open addressing; an entry counts only with the current
    // stamp, so a new frame starts with an empty table at no cost.
    const hashBits = 10;
    const keys = new Uint32Array(1 << hashBits);
    const indices = new Uint8Array(1 << hashBits);
    const stamps = new Uint32Array(1 << hashBits);
    let stamp = 0;
    const scratch = new Uint8Array(pixels);

    // The frame as palette and indices into `data`; the number of its colours, or 0
    // when it has more than 256.
    function indexed(words, palette, data) {
      ++stamp;
      let colours = 0;
      let previous = -1;
      let index = 0;
      for (let i = 0; i < pixels; ++i) {
        const colour = words[i] & 0xFFFFFF;
        if (colour !== previous) {
          previous = colour;
          let h = Math.imul(colour, 0x9E3779B1) >>> (32 - hashBits);
          while (stamps[h] === stamp && keys[h] !== colour) h = (h + 1) & ((1 << hashBits) - 1);
          if (stamps[h] === stamp) {
            index = indices[h];
          } else {
            if (colours === 256) return 0;
            stamps[h] = stamp;
            keys[h] = colour;
            indices[h] = index = colours;
            palette[colours++] = colour;
          }
        }
        data[i] = index;
      }
      return colours;
    }

    function entry(n) {
      const slot = slots[n % count];
      return slot.frame === n ? slot : null;
    }

    return {
      // Keeps output frame n: the RGBA bytes (alpha unused), or black when null.
      keep(n, rgba) {
        const slot = slots[n % count];
        slot.frame = n;
        if (!rgba) {
          if (!slot.data || slot.data.length !== pixels) slot.data = new Uint8Array(pixels);
          slot.data.fill(0);
          slot.palette[0] = 0;
          slot.colours = 1;
          return;
        }
        const words = new Uint32Array(rgba.buffer, rgba.byteOffset, pixels);
        if (slot.data && slot.data.length === pixels) {
          slot.colours = indexed(words, slot.palette, slot.data);
          if (slot.colours) return;
        } else {
          // A slot that held packed RGB tries the palette in a scratch buffer first.
          slot.colours = indexed(words, slot.palette, scratch);
          if (slot.colours) {
            slot.data = scratch.slice();
            return;
          }
        }
        if (!slot.data || slot.data.length !== pixels * 3) slot.data = new Uint8Array(pixels * 3);
        packRGB(words, slot.data);
      },
      // Keeps output frame n as a compact frame made elsewhere (as compact() gives it).
      put(n, { palette, data }) {
        const slot = slots[n % count];
        slot.frame = n;
        slot.colours = palette ? palette.length : 0;
        if (palette) slot.palette.set(palette);
        slot.data = data;
      },
      // Frame n's pixels as opaque RGBA into `into` (a Uint8Array of pixels * 4 bytes);
      // false when the ring no longer holds it.
      rgba(n, into) {
        const slot = entry(n);
        if (!slot) return false;
        const palette = slot.colours ? slot.palette : null;
        expand({ palette, data: slot.data }, new Uint32Array(into.buffer, into.byteOffset, pixels));
        return true;
      },
      // Frame n as a copy that a worker can take: { palette, data } with a palette of
      // its colours and a byte a pixel, or palette null and packed RGB; null when gone.
      compact(n) {
        const slot = entry(n);
        if (!slot) return null;
        return { palette: slot.colours ? slot.palette.slice(0, slot.colours) : null, data: slot.data.slice() };
      },
      // The bytes the ring's frames take.
      bytes: () => slots.reduce((sum, slot) => sum + (slot.data ? slot.data.byteLength + slot.palette.byteLength : 0), 0),
    };
  }

  const transfers = ({ palette, data }) => (palette ? [palette.buffer, data.buffer] : [data.buffer]);

  // The ring kept in a worker (ringworker.js), so that the page's thread, which draws
  // the show, only copies each frame: it hands the frame over as RGBA in a buffer of a
  // small pool, which comes back once the worker has kept the frame compact. While the
  // worker is behind (a link's replay draws frames far faster than real time) the page
  // keeps the frame compact itself and hands over that. The worker starts with the
  // first frame; the questions to it are answered in order, after the frames before.
  function inWorker(count, pixels, url) {
    const poolLimit = 4;
    const pool = [];
    let made = 0;
    let worker = null;
    let failure = null;
    let local = null;  // the page's own ring of one frame, for frames kept while the pool is out
    let asked = 0;
    const waiting = new Map();
    function start() {
      worker = new Worker(url);
      worker.postMessage({ count, pixels });
      worker.onmessage = ({ data }) => {
        if (data.spent) {
          pool.push(data.spent);
          return;
        }
        waiting.get(data.id).resolve(data);
        waiting.delete(data.id);
      };
      worker.onerror = event => {
        event.preventDefault();
        failure = new Error(event.message || `${url} did not arrive`);
        for (const { reject } of waiting.values()) reject(failure);
        waiting.clear();
      };
    }
    function ask(question) {
      if (!worker) start();
      if (failure) return Promise.reject(failure);
      const id = ++asked;
      worker.postMessage({ ...question, id });
      return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
    }
    return {
      keep(n, rgba) {
        if (!worker) start();
        if (failure) return;
        let buffer = pool.pop();
        if (!buffer && made < poolLimit) {
          buffer = new ArrayBuffer(pixels * 4);
          ++made;
        }
        if (buffer) {
          const bytes = new Uint8Array(buffer);
          if (rgba) bytes.set(rgba);
          else bytes.fill(0);
          worker.postMessage({ keep: n, rgba: buffer }, [buffer]);
          return;
        }
        local = local || create(1, pixels);
        local.keep(0, rgba);
        const frame = local.compact(0);
        worker.postMessage({ keep: n, frame }, transfers(frame));
      },
      // Promises: frames first..last as compact() gives them (those the ring holds),
      // frame n as RGBA bytes (or null), and the bytes the ring takes.
      frames: (first, last) => ask({ first, last }).then(answer => answer.frames),
      rgba: n => ask({ rgba: n }).then(answer => (answer.rgba ? new Uint8Array(answer.rgba) : null)),
      bytes: () => ask({ bytes: true }).then(answer => answer.bytes),
    };
  }

  // In the page, in the ring's worker, and in the GIF worker, which expands the
  // frames it is given.
  self.velkFrameRing = { create, expand, transfers, inWorker };
})();
