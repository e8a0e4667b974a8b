// The GIF writer of the page, in a worker: the ring's frames in, an animated GIF89a
// out, every pixel exact. Each frame is drawn over the one before (nothing is disposed):
// only the rows and columns that changed are written, and their unchanged pixels are
// transparent. A GIF image holds at most 256 colours, and a frame with glow and blur
// holds thousands, so a frame's changed rows are cut into bands of rows that hold at
// most 256 colours each, every band an image with a colour table of its own; only the
// last band of a frame carries the frame's delay, the others none.
//   in:  { width, height, delay (hundredths of a second), frames: [{ palette, data }] }
//        each frame as framering.js keeps it: a palette and a byte a pixel, or
//        palette null and packed RGB
//   out: { progress: 0..1 } now and then, then { gif: Uint8Array }
'use strict';

importScripts('framering.js');

// Bytes into a growing buffer.
class Bytes {
  constructor() {
    this.data = new Uint8Array(1 << 20);
    this.length = 0;
  }

  byte(value) {
    if (this.length === this.data.length) {
      const grown = new Uint8Array(this.data.length * 2);
      grown.set(this.data);
      this.data = grown;
    }
    this.data[this.length++] = value;
  }

  word(value) {
    this.byte(value & 0xFF);
    this.byte(value >> 8);
  }

  text(value) {
    for (const c of value) this.byte(c.charCodeAt(0));
  }

  result() {
    return this.data.slice(0, this.length);
  }
}

// The LZW code table: a code's extension by an index is found at code * 256 + index;
// an entry counts only when it carries the current stamp, so a table clear is one step.
const codes = new Uint16Array(4096 * 256);
const stamps = new Uint32Array(4096 * 256);
let stamp = 0;

// Writes the indices as GIF LZW data in sub-blocks of at most 255 bytes.
function writeLzw(out, indices, minimumSize) {
  const clear = 1 << minimumSize;
  const end = clear + 1;
  let size = minimumSize + 1;
  let next = end + 1;
  let bits = 0;
  let count = 0;
  const block = new Uint8Array(255);
  let filled = 0;
  const flushBlock = () => {
    out.byte(filled);
    for (let i = 0; i < filled; ++i) out.byte(block[i]);
    filled = 0;
  };
  const emit = code => {
    bits |= code << count;
    count += size;
    while (count >= 8) {
      block[filled++] = bits & 0xFF;
      if (filled === 255) flushBlock();
      bits >>>= 8;
      count -= 8;
    }
  };
  out.byte(minimumSize);
  ++stamp;
  emit(clear);
  let prefix = indices[0];
  for (let i = 1; i < indices.length; ++i) {
    const index = indices[i];
    const slot = prefix * 256 + index;
    if (stamps[slot] === stamp) {
      prefix = codes[slot];
      continue;
    }
    emit(prefix);
    if (next === 4096) {
      emit(clear);
      ++stamp;
      size = minimumSize + 1;
      next = end + 1;
    } else {
      if (next >= 1 << size) ++size;
      stamps[slot] = stamp;
      codes[slot] = next++;
    }
    prefix = index;
  }
  emit(prefix);
  emit(end);
  if (count > 0) block[filled++] = bits & 0xFF;
  if (filled > 0) flushBlock();
  out.byte(0);
}

// One image of a frame: the rows y0..y1 of the columns x0..x1, the pixels equal to the
// frame before transparent.
function writeBand(out, pixels, before, width, x0, x1, y0, y1, delay) {
  const colours = new Map();
  const indices = new Uint8Array((x1 - x0 + 1) * (y1 - y0 + 1));
  let transparent = -1;
  let k = 0;
  for (let y = y0; y <= y1; ++y) {
    for (let x = x0; x <= x1; ++x) {
      const p = y * width + x;
      const colour = pixels[p] & 0xFFFFFF;
      if (before && (before[p] & 0xFFFFFF) === colour) {
        if (transparent < 0) transparent = colours.size, colours.set(-1, transparent);
        indices[k++] = transparent;
        continue;
      }
      let index = colours.get(colour);
      if (index === undefined) colours.set(colour, index = colours.size);
      indices[k++] = index;
    }
  }
  let bits = 1;
  while (1 << bits < colours.size) ++bits;
  // Graphic control: nothing disposed (1), the transparent index if any, the delay.
  out.byte(0x21); out.byte(0xF9); out.byte(4);
  out.byte((1 << 2) | (transparent >= 0 ? 1 : 0));
  out.word(delay);
  out.byte(Math.max(transparent, 0));
  out.byte(0);
  // Image descriptor with a local colour table of 2^bits entries.
  out.byte(0x2C);
  out.word(x0); out.word(y0); out.word(x1 - x0 + 1); out.word(y1 - y0 + 1);
  out.byte(0x80 | (bits - 1));
  const table = new Uint8Array(3 << bits);
  for (const [colour, index] of colours) {
    if (colour < 0) continue;
    table[index * 3] = colour & 0xFF;
    table[index * 3 + 1] = (colour >> 8) & 0xFF;
    table[index * 3 + 2] = (colour >> 16) & 0xFF;
  }
  for (const value of table) out.byte(value);
  writeLzw(out, indices, Math.max(2, bits));
}

// The colours of the row's columns x0..x1 that the band has not yet, an unchanged
// pixel counting as the one transparent colour (-1).
function newColours(seen, pixels, before, width, x0, x1, y) {
  const found = new Set();
  for (let x = x0; x <= x1; ++x) {
    const p = y * width + x;
    const colour = pixels[p] & 0xFFFFFF;
    const key = before && (before[p] & 0xFFFFFF) === colour ? -1 : colour;
    if (!seen.has(key)) found.add(key);
  }
  return found;
}

// The rectangle of the pixels that differ from the frame before, or null.
function changed(pixels, before, width, height) {
  if (!before) return [0, width - 1, 0, height - 1];
  let x0 = width;
  let x1 = -1;
  let y0 = height;
  let y1 = -1;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const p = y * width + x;
      if (((pixels[p] ^ before[p]) & 0xFFFFFF) === 0) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      y1 = y;
    }
  }
  return x1 < 0 ? null : [x0, x1, y0, y1];
}

function writeFrame(out, pixels, before, width, height, delay) {
  const rect = changed(pixels, before, width, height);
  if (!rect) {
    // Nothing changed: one transparent pixel carries the frame's delay.
    writeBand(out, pixels, before, width, 0, 0, 0, 0, delay);
    return;
  }
  const [x0, x1, y0, y1] = rect;
  let start = y0;
  let seen = new Set();
  for (let y = y0; y <= y1; ++y) {
    let found = newColours(seen, pixels, before, width, x0, x1, y);
    if (seen.size + found.size > 256) {
      writeBand(out, pixels, before, width, x0, x1, start, y - 1, 0);
      start = y;
      seen = new Set();
      found = newColours(seen, pixels, before, width, x0, x1, y);
    }
    for (const colour of found) seen.add(colour);
  }
  writeBand(out, pixels, before, width, x0, x1, start, y1, delay);
}

function encode({ width, height, delay, frames }) {
  // A row of at most 256 pixels holds at most 256 colours, the transparent one counted,
  // so every row fits a band.
  if (width > 256) throw new Error('frames wider than 256 pixels');
  const out = new Bytes();
  out.text('GIF89a');
  out.word(width);
  out.word(height);
  out.byte(0x70);  // no global colour table, 8 bits of colour resolution
  out.byte(0);
  out.byte(0);
  // Loop for ever.
  out.byte(0x21); out.byte(0xFF); out.byte(11);
  out.text('NETSCAPE2.0');
  out.byte(3); out.byte(1); out.word(0); out.byte(0);
  // Each frame is expanded to RGBA words as its turn comes, over the frame before
  // the one before it: two frames are whole at any time.
  let pixels = new Uint32Array(width * height);
  let other = new Uint32Array(width * height);
  let before = null;
  frames.forEach((frame, i) => {
    self.velkFrameRing.expand(frame, pixels);
    writeFrame(out, pixels, before, width, height, delay);
    before = pixels;
    [pixels, other] = [other, pixels];
    if (i % 10 === 9) postMessage({ progress: (i + 1) / frames.length });
  });
  out.byte(0x3B);
  return out.result();
}

onmessage = ({ data }) => {
  const gif = encode(data);
  postMessage({ gif }, [gif.buffer]);
};
