#!/usr/bin/env python3
"""Renders a bank of thousands of seeded variations of a design on a dask LocalCluster:

    dask_bank.py laser.qvnoise --count 5000 --workers 2 [--out bank/] [--compare]

Each variation is the design mutated with its own seed (first-seed, first-seed + 1, ...) and
rendered as 16-bit stereo at --rate. One variation is about half a millisecond of work, far
less than what dask spends on a task, so the bank goes out in chunks of --chunk seeds: each task
renders a whole chunk and sends back one line per variation (seed, frames, peak), or writes the
WAV files into --out. The design travels to the workers once, pickled (as its JSON form).
--compare renders the same bank in this process too, prints both times and the speed-up, and
fails when any result differs.
"""

import argparse
import os
import sys
import time
import wave

import murmelnoise

try:
    import numpy
except ImportError:
    numpy = None


def render_chunk(base, first_seed, count, rate, out_dir):
    """Renders the variations first_seed .. first_seed + count - 1 of base: a list of
    (seed, frames, peak) with the peak as a 16-bit magnitude; writes seed's WAV into out_dir
    when one is given. Every render goes into one buffer, grown when a variation is longer:
    dask's workers return freed memory to the system at once (MALLOC_TRIM_THRESHOLD_), so a
    fresh buffer for each render would be mapped in anew each time."""
    results = []
    buffer = None
    for seed in range(first_seed, first_seed + count):
        variation = base.copy()
        variation.mutate(seed)
        frames = variation.frames(rate)
        if buffer is None or len(buffer) < frames:
            buffer = numpy.empty((frames, 2), numpy.int16) if numpy else bytearray(4 * frames)
        pcm = variation.render(channels=2, rate=rate, bits=16, out=buffer)
        if numpy is not None:
            peak = max(-int(pcm.min()), int(pcm.max())) if frames else 0
            data = pcm
        else:
            data = bytes(pcm)
            peak = max((abs(s) for s in memoryview(data).cast("h")), default=0)
        if out_dir:
            with wave.open(os.path.join(out_dir, "variation_%06d.wav" % seed), "wb") as out:
                out.setnchannels(2)
                out.setsampwidth(2)
                out.setframerate(rate)
                out.writeframes(data)
        results.append((seed, frames, peak))
    return results


def chunks(first, count, size):
    for start in range(first, first + count, size):
        yield start, min(size, first + count - start)


def render_on_cluster(base, args):
    from dask.distributed import Client, LocalCluster

    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.wait_for_workers(args.workers)
        started = time.perf_counter()
        shared = client.scatter(base, broadcast=True)
        futures = [client.submit(render_chunk, shared, first, count, args.rate, args.out,
                                 pure=False)
                   for first, count in chunks(args.first_seed, args.count, args.chunk)]
        results = [row for chunk in client.gather(futures) for row in chunk]
        return results, time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("design", help=".qvnoise or .json design")
    parser.add_argument("--count", type=int, default=5000, help="variations (5000)")
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--chunk", type=int, default=500, help="variations in one task (500)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 2,
                        help="worker processes (one per core)")
    parser.add_argument("--rate", type=int, default=44100)
    parser.add_argument("--out", help="folder for the WAV files (none: peaks only)")
    parser.add_argument("--compare", action="store_true",
                        help="also render in this process alone; print the speed-up")
    args = parser.parse_args()
    if args.count < 1 or args.chunk < 1 or args.workers < 1:
        sys.exit("dask_bank.py: --count, --chunk and --workers must be at least 1")

    try:
        base = murmelnoise.Design.load(args.design)
    except murmelnoise.Error as error:
        sys.exit("dask_bank.py: %s" % error)
    if args.out:
        os.makedirs(args.out, exist_ok=True)

    results, cluster_time = render_on_cluster(base, args)
    frames = sum(row[1] for row in results)
    print("cluster: %d variations (%d frames) on %d workers in %.2f s"
          % (len(results), frames, args.workers, cluster_time))
    if args.compare:
        started = time.perf_counter()
        alone = render_chunk(base, args.first_seed, args.count, args.rate, None)
        one_time = time.perf_counter() - started
        print("one process: %.2f s; speed-up %.2fx" % (one_time, one_time / cluster_time))
        if alone != results:
            sys.exit("dask_bank.py: the cluster's results differ from this process's")
    loudest = max(results, key=lambda row: row[2])
    print("loudest: seed %d, peak %d" % (loudest[0], loudest[2]))


if __name__ == "__main__":
    main()
