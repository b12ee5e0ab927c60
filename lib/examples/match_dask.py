#!/usr/bin/env python3
"""Matches a folder of sound files on a dask.distributed cluster and times it against one core:

    match_dask.py SOUNDS/ OUT/ --evaluations 5000 --workers 2

Each sound becomes OUT/NAME.qvnoise. Without sound files in SOUNDS/ it first renders a few
random designs there (WAV files), so that it can be run anywhere. It prints the time on one
core (one search after the other, one thread each), the time on a LocalCluster of --workers
single-threaded workers, and the speed-up; the designs found are the same both ways.
"""

import argparse
import os
import sys
import time
import wave

import murmelnoise

SOUND_TYPES = (".wav", ".flac", ".ogg", ".oga")


def write_wav(path, pcm, rate):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(pcm)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sounds")
    parser.add_argument("out")
    parser.add_argument("--evaluations", type=int, default=5000)
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    os.makedirs(args.sounds, exist_ok=True)
    os.makedirs(args.out, exist_ok=True)
    paths = sorted(os.path.join(args.sounds, name) for name in os.listdir(args.sounds)
                   if name.lower().endswith(SOUND_TYPES))
    if not paths:
        for seed in range(1, 5):
            path = os.path.join(args.sounds, "random%d.wav" % seed)
            design = murmelnoise.Design.random(seed)
            write_wav(path, design.render(channels=1, rate=44100, bits=16), 44100)
            paths.append(path)

    from dask.distributed import Client, LocalCluster

    begun = time.perf_counter()
    alone = [murmelnoise.match(p, evaluations=args.evaluations, seed=args.seed, threads=1)
             for p in paths]
    one_core = time.perf_counter() - begun

    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.wait_for_workers(args.workers)
        begun = time.perf_counter()
        spread = murmelnoise.match_many(paths, evaluations=args.evaluations, seed=args.seed,
                                        client=client)
        on_cluster = time.perf_counter() - begun

    for path, result, check in zip(paths, spread, alone):
        name = os.path.splitext(os.path.basename(path))[0]
        result.design.save(os.path.join(args.out, name + ".qvnoise"))
        same = "same" if result.design.to_json() == check.design.to_json() else "DIFFERENT"
        print("%-24s %.3f dB (%s as on one core)" % (name, result.distance, same))
    print("one core: %.2f s; LocalCluster of %d workers: %.2f s; speed-up %.2f"
          % (one_core, args.workers, on_cluster, one_core / on_cluster))
    return 0


if __name__ == "__main__":
    sys.exit(main())
