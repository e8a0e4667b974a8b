"""The frames of an animated GIF, decoded as a viewer draws them, for the links
test to compare with the capture tool's: each image is drawn over the picture before
it (transparent pixels keep it), and the picture after each image whose graphic
control gives a delay is a frame."""

import struct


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
