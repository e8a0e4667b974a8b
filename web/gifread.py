"""The GIF side of the links test: the frames of an animated GIF, decoded as a viewer
draws them, to compare with the capture tool's (each image is drawn over the picture
before it, transparent pixels keep it, and the picture after each image whose graphic
control gives a delay is a frame), and the page's frame ring and GIF writer run alone
in node."""

import json
import os
import struct
import subprocess


def lzw_decode(data, minimum, count):
    """The indices of GIF LZW data."""
    clear = 1 << minimum
    end = clear + 1
    table = [bytes([i]) for i in range(clear)] + [b"", b""]
    size = minimum + 1
    out = bytearray()
    previous = None
    bits = 0
    held = 0
    pos = 0
    while len(out) < count:
        while held < size:
            if pos == len(data):
                raise ValueError("the LZW data ends early")
            bits |= data[pos] << held
            held += 8
            pos += 1
        code = bits & ((1 << size) - 1)
        bits >>= size
        held -= size
        if code == clear:
            table = table[:end + 1]
            size = minimum + 1
            previous = None
            continue
        if code == end:
            break
        if previous is None:
            entry = table[code]
        elif code < len(table):
            entry = table[code]
            table.append(previous + entry[:1])
        elif code == len(table):
            entry = previous + previous[:1]
            table.append(entry)
        else:
            raise ValueError("an LZW code beyond the table")
        out += entry
        previous = entry
        if len(table) == 1 << size and size < 12:
            size += 1
    return bytes(out[:count])


def gif_frames(data):
    """Every frame of an animated GIF as RGB bytes: the picture after each image whose
    graphic control gives a delay, each image drawn over the picture before it."""
    if data[:6] != b"GIF89a":
        raise ValueError("not a GIF89a file")
    width, height, packed = struct.unpack("<HHB", data[6:11])
    pos = 13 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0)
    canvas = bytearray(width * height * 3)
    frames, delays = [], []
    delay, transparent = 0, None

    def sub_blocks(pos):
        chunks = []
        while data[pos]:
            chunks.append(data[pos + 1:pos + 1 + data[pos]])
            pos += 1 + data[pos]
        return b"".join(chunks), pos + 1

    while data[pos] != 0x3B:
        if data[pos] == 0x21:
            label = data[pos + 1]
            body, after = sub_blocks(pos + 2)
            if label == 0xF9:
                flags, delay, index = struct.unpack("<BHB", body[:4])
                transparent = index if flags & 1 else None
            pos = after
        elif data[pos] == 0x2C:
            x, y, w, h, flags = struct.unpack("<HHHHB", data[pos + 1:pos + 10])
            pos += 10
            if flags & 0x40 or not flags & 0x80:
                raise ValueError("an interlaced image or one without its colour table")
            table_size = 3 << ((flags & 7) + 1)
            table = data[pos:pos + table_size]
            pos += table_size
            minimum = data[pos]
            lzw, pos = sub_blocks(pos + 1)
            indices = lzw_decode(lzw, minimum, w * h)
            for row in range(h):
                line = indices[row * w:(row + 1) * w]
                start = ((y + row) * width + x) * 3
                if transparent is None or transparent not in line:
                    canvas[start:start + w * 3] = b"".join(table[i * 3:i * 3 + 3] for i in line)
                    continue
                for col, i in enumerate(line):
                    if i != transparent:
                        canvas[start + col * 3:start + col * 3 + 3] = table[i * 3:i * 3 + 3]
            if delay:
                frames.append(bytes(canvas))
                delays.append(delay)
            delay, transparent = 0, None
        else:
            raise ValueError(f"an unknown GIF block 0x{data[pos]:02x}")
    return frames, delays


# Runs the page's GIF worker in node on frames given as RGB bytes, kept first in a
# ring of two frames as the page keeps them (so that a slot changes between a palette
# and packed RGB), each taken from the ring after the next is kept; prints the GIF,
# and on standard error the palette size of each frame as kept (0 for packed RGB).
GIF_HARNESS = """
const fs = require('fs');
const path = require('path');
globalThis.self = globalThis;
const folder = path.dirname(process.argv[1]);
const importScripts = name => eval(fs.readFileSync(path.join(folder, name), 'utf8'));
let gif = null;
let onmessage = null;  // the worker sets it
const postMessage = message => { if (message.gif) gif = message.gif; };
eval(fs.readFileSync(process.argv[1], 'utf8'));
const rgb = fs.readFileSync(0);
const ring = self.velkFrameRing.create(2, 256 * 256);
const frames = [];
for (let at = 0, n = 0; at < rgb.length; at += 256 * 256 * 3, ++n) {
  const rgba = new Uint8Array(256 * 256 * 4);
  for (let i = 0; i < 256 * 256; ++i) rgba.set(rgb.subarray(at + i * 3, at + i * 3 + 3), i * 4);
  ring.keep(n, rgba);
  if (n > 0) frames.push(ring.compact(n - 1));
}
frames.push(ring.compact(rgb.length / (256 * 256 * 3) - 1));
process.stderr.write(JSON.stringify(frames.map(frame => (frame.palette ? frame.palette.length : 0))));
onmessage({ data: { width: 256, height: 256, delay: 4, frames } });
process.stdout.write(gif);
"""


def check_gif_writer(checks):
    """The ring and the GIF worker on frames made to reach their corners: a frame that
    does not change, one changed pixel, every row of 256 colours of its own (a band a
    row), a frame whose changed pixels repeat an unchanged one's colour, and frames of
    256 and 257 colours, the most a palette holds and one more."""
    def frame(pixel):
        return bytes(c for y in range(256) for x in range(256) for c in pixel(x, y))

    black = frame(lambda x, y: (0, 0, 0))
    dot = bytearray(black)
    dot[(100 * 256 + 7) * 3:(100 * 256 + 8) * 3] = b"\xff\x80\x01"
    rainbow = frame(lambda x, y: (x, y, (x * 7 + y) & 0xFF))
    half = bytearray(rainbow)
    half[:len(half) // 2] = black[:len(half) // 2]
    most = frame(lambda x, y: (x, 255 - x, 7))
    more = bytearray(most)
    more[1:3] = b"\x01\x01"
    frames = [black, black, bytes(dot), rainbow, bytes(half), bytes(half), most, bytes(more), most, bytes(dot)]
    run = subprocess.run(["node", "-e", GIF_HARNESS, os.path.join(os.path.dirname(__file__), "gifworker.js")],
                         input=b"".join(frames), check=True, capture_output=True)
    decoded, delays = gif_frames(run.stdout)
    checks.check(decoded == frames and delays == [4] * len(frames),
                 "the GIF writer keeps every pixel of frames that do not change, change by one pixel or hold a band a row",
                 f"{len(decoded)} frames, equal {[a == b for a, b in zip(decoded, frames)]}")
    kept = json.loads(run.stderr)
    checks.check(kept == [1, 1, 2, 0, 0, 0, 256, 0, 256, 2],
                 "the ring keeps a frame of up to 256 colours as a palette, and one of more as packed RGB",
                 f"palette sizes {kept}")
