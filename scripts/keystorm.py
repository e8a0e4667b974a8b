#!/usr/bin/env python3
"""Writes a key script for velk7130-capture --keys (and velk7130-soak --keys): random
presses of every key the show knows and of keys that must do nothing, each at its own
frame, from a seeded generator of its own, so the same arguments always give the same
script. The quit keys come only at the very end. The keys are the capture tool's own
list (--list-keys), in its order."""

import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_keys(capture):
    """The keys with a command or none, and the quit keys, as the tool lists them."""
    listing = subprocess.run([capture, "--list-keys"], check=True, capture_output=True,
                             text=True).stdout
    keys, quit_keys = [], []
    for line in listing.splitlines():
        name, role = line.split()
        (quit_keys if role == "quit" else keys).append(name)
    if not keys or not quit_keys:
        raise ValueError(f"{capture} --list-keys gave no keys")
    return keys, quit_keys


class Generator:
    """A 64-bit linear congruential generator; the high bits are the output."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return (self.state >> 33) % n


def storm(seed, events, frames, keys, quit_keys):
    """events presses at distinct frames before the last few, then one quit key."""
    if frames < 20 or events > frames - 10:
        raise ValueError("the frames cannot hold that many presses")
    rng = Generator(seed)
    last = frames - 10
    # A partial Fisher-Yates shuffle picks distinct frames 1..last-1.
    pool = list(range(1, last))
    for i in range(events):
        j = i + rng.below(len(pool) - i)
        pool[i], pool[j] = pool[j], pool[i]
    chosen = sorted(pool[:events])
    # Every key appears at least once: the first presses go through the whole list.
    names = [keys[i] if i < len(keys) else keys[rng.below(len(keys))] for i in range(events)]
    for i in range(len(names) - 1, 0, -1):
        j = rng.below(i + 1)
        names[i], names[j] = names[j], names[i]
    script = [f"{frame}:{name}" for frame, name in zip(chosen, names)]
    script.append(f"{last}:{quit_keys[rng.below(len(quit_keys))]}")
    return ",".join(script)


class Parser(argparse.ArgumentParser):
    """Refuses a bad argument in one line, exit 2."""

    def error(self, message):
        print(f"keystorm.py: {message} (see --help)", file=sys.stderr)
        sys.exit(2)


def main():
    parser = Parser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, default=7130)
    parser.add_argument("--events", type=int, default=10000, help="key presses before the quit")
    parser.add_argument("--frames", type=int, default=50000, help="output frames of the capture")
    parser.add_argument("--capture", default=os.path.join(ROOT, "build", "velk7130-capture"),
                        help="the capture tool whose keys to use (default: build/velk7130-capture)")
    args = parser.parse_args()
    try:
        keys, quit_keys = read_keys(args.capture)
        print(storm(args.seed, args.events, args.frames, keys, quit_keys))
    except (OSError, subprocess.CalledProcessError, ValueError) as problem:
        print(f"keystorm: {problem}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
