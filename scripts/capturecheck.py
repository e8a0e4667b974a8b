#!/usr/bin/env python3
"""Checks what an interrupted velk7130-capture left in a directory: its one line on
standard error (err.txt) names the signal and the frames taken, N; v.y4m holds its
header and exactly N whole frames, a.wav a header stating exactly N frames of sound
that the file holds, and shots/ a complete PNG for every K-th frame before N. Prints
N, or what is wrong and exits 1.

    capturecheck.py DIR SIGNAL K WIDTH HEIGHT"""

import os
import re
import struct
import sys
import zlib


def check_png(path):
    """Every chunk's CRC holds, the header comes first and the end chunk last."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return "no PNG signature"
    at, kinds = 8, []
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            return f"bad CRC in {kind!r}"
        kinds.append(kind)
        at += 12 + length
    if not kinds or kinds[0] != b"IHDR" or kinds[-1] != b"IEND" or at != len(data):
        return "truncated"
    return None


def read_arguments(arguments):
    """The five arguments; --help prints the header and exits 0, anything else than
    five arguments (or an option) one line and exit 2."""
    if arguments[:1] in (["-h"], ["--help"]):
        print(__doc__)
        sys.exit(0)
    if len(arguments) != 5 or any(a.startswith("-") for a in arguments) or \
            not all(a.isdigit() for a in arguments[2:]):
        print(f"capturecheck.py: takes DIR SIGNAL K WIDTH HEIGHT, not {' '.join(arguments)!r}"
              " (see --help)", file=sys.stderr)
        sys.exit(2)
    return arguments[0], arguments[1], *map(int, arguments[2:])


def main():
    directory, signal, every, width, height = read_arguments(sys.argv[1:])
    err = open(os.path.join(directory, "err.txt")).read()
    match = re.fullmatch(rf"velk7130-capture: stopped by SIG{signal} after (\d+) of \d+ frames;"
                         r" the files hold those frames\n", err)
    if not match:
        return f"not the one line of a stop: {err!r}"
    frames = int(match.group(1))
    header = f"YUV4MPEG2 W{width} H{height} F25:1 Ip A1:1 C444 XCOLORRANGE=FULL\n".encode()
    video = os.path.join(directory, "v.y4m")
    if os.path.getsize(video) != len(header) + frames * (6 + 3 * width * height):
        return f"v.y4m is {os.path.getsize(video)} bytes, not {frames} whole frames"
    with open(video, "rb") as stream:
        if stream.read(len(header)) != header:
            return "v.y4m has a wrong header"
    sound = frames * 1764 * 2
    wav = open(os.path.join(directory, "a.wav"), "rb").read()
    riff, data = struct.unpack("<4xI32xI", wav[:44])
    if len(wav) != 44 + sound or riff != 36 + sound or data != sound:
        return f"a.wav holds {len(wav) - 44} bytes, says {data}; {frames} frames are {sound}"
    shots = sorted(os.listdir(os.path.join(directory, "shots")))
    wanted = [f"frame-{n:06d}.png" for n in range(0, frames, every)]
    if shots != wanted:
        return f"shots/ holds {len(shots)} files, not the {len(wanted)} before frame {frames}"
    for name in shots:
        problem = check_png(os.path.join(directory, "shots", name))
        if problem:
            return f"shots/{name}: {problem}"
    print(frames)
    return None


if __name__ == "__main__":
    failure = main()
    if failure:
        print(f"capturecheck: {failure}", file=sys.stderr)
        sys.exit(1)
