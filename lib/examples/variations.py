#!/usr/bin/env python3
"""Renders a bank of seeded variations of a design into WAV files, one per seed:

    variations.py laser.qvnoise bank/ --count 8 --rate 48000

Each variation is the design mutated with its own seed, so the same command always makes the
same bank; the design of each is kept beside its sound as JSON.
"""

import argparse
import os
import sys
import wave

import murmelnoise


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("design", help=".qvnoise or .json design")
    parser.add_argument("out_dir")
    parser.add_argument("--count", type=int, default=8)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--rate", type=int, default=48000)
    args = parser.parse_args()

    try:
        base = murmelnoise.Design.load(args.design)
    except murmelnoise.Error as error:
        sys.exit("variations.py: %s" % error)
    os.makedirs(args.out_dir, exist_ok=True)
    name = os.path.splitext(os.path.basename(args.design))[0]
    for seed in range(args.first_seed, args.first_seed + args.count):
        variation = base.copy()
        variation.mutate(seed)
        stem = os.path.join(args.out_dir, "%s_%03d" % (name, seed))
        variation.save(stem + ".json")
        with wave.open(stem + ".wav", "wb") as out:
            out.setnchannels(2)
            out.setsampwidth(2)
            out.setframerate(args.rate)
            out.writeframes(variation.render(channels=2, rate=args.rate, bits=16))
        print("%s.wav: %d frames" % (stem, variation.frames(args.rate)))


if __name__ == "__main__":
    main()
