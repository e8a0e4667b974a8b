#!/usr/bin/env python3
"""Writes a key script for velk7130-capture --keys (and velk7130-soak --keys): random
presses of every key the show knows and of keys that must do nothing, each at its own
frame, from a seeded generator of its own, so the same arguments always give the same
script. The quit keys come only at the very end."""

import argparse
import sys

# Every key with a command except the quit keys, and keys that must do nothing.
KEYS = ["space", "5", "6", "8", "b", "g", "i", "m", "r", "u",
        "f2", "f7", "kp5", "1", "2", "3", "4", "7", "9", "left", "lshift"]
QUIT_KEYS = ["escape", "q", "Q", "quit"]


class Generator:
    """A 64-bit linear congruential generator; the high bits are the output."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return (self.state >> 33) % n


def storm(seed, events, frames):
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
    names = [KEYS[i] if i < len(KEYS) else KEYS[rng.below(len(KEYS))] for i in range(events)]
    for i in range(len(names) - 1, 0, -1):
        j = rng.below(i + 1)
        names[i], names[j] = names[j], names[i]
    script = [f"{frame}:{name}" for frame, name in zip(chosen, names)]
    script.append(f"{last}:{QUIT_KEYS[rng.below(len(QUIT_KEYS))]}")
    return ",".join(script)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--seed", type=int, default=7130)
    parser.add_argument("--events", type=int, default=10000, help="key presses before the quit")
    parser.add_argument("--frames", type=int, default=50000, help="output frames of the capture")
    args = parser.parse_args()
    try:
        print(storm(args.seed, args.events, args.frames))
    except ValueError as problem:
        print(f"keystorm: {problem}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
