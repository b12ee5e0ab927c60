"""Sound matching: the design that sounds most like a recording, over libmurmelnoise's mn_match.

    import murmelnoise
    result = murmelnoise.match("door.wav", evaluations=20000, seed=1)
    result.design.save("door.qvnoise")
    print(result.distance)                      # dB; 0 would be the same sound

    from dask.distributed import Client, LocalCluster
    client = Client(LocalCluster(n_workers=4, threads_per_worker=1))
    result = murmelnoise.match("door.wav", evaluations=20000, client=client)
    results = murmelnoise.match_many(["a.wav", "b.wav"], evaluations=5000, client=client)

A target is a sound file (WAV, FLAC or Ogg Vorbis, at most ten seconds) or a pair
(samples, rate): samples a sequence of floats (mono) or of equal-length sequences (one per
frame), such as a numpy array shaped (frames, channels).

With a dask.distributed client the evaluation budget is split over `tasks` searches (default:
one per worker thread of the cluster), each with a seed of its own, run as tasks on the
cluster; the best of them is the result. The same budget, seed and number of tasks give the
same design on any cluster. A target file must be readable where the workers run.
"""

import ctypes
import os
from collections import namedtuple

from . import Design, Error, _lib

__all__ = ["MatchResult", "match", "match_many"]

MatchResult = namedtuple("MatchResult", ["design", "distance"])
MatchResult.__doc__ = "A matched design and its distance (dB) to the target."

_ERR_SIZE = 512


class _Options(ctypes.Structure):
    _fields_ = [
        ("evaluations", ctypes.c_longlong),
        ("seconds", ctypes.c_double),
        ("seed", ctypes.c_ulonglong),
        ("threads", ctypes.c_int),
        ("start", ctypes.c_void_p),
        ("cancel", ctypes.POINTER(ctypes.c_int)),
    ]


class _Progress(ctypes.Structure):
    _fields_ = [
        ("evaluations", ctypes.c_longlong),
        ("best_distance", ctypes.c_double),
        ("elapsed_seconds", ctypes.c_double),
        ("remaining_seconds", ctypes.c_double),
    ]


_PROGRESS_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_Progress), ctypes.c_void_p)
_lib.mn_match_options_init.restype = None
_lib.mn_match_options_init.argtypes = [ctypes.POINTER(_Options)]
_lib.mn_match.restype = ctypes.c_void_p
_lib.mn_match.argtypes = [ctypes.POINTER(ctypes.c_float), ctypes.c_size_t, ctypes.c_int,
                          ctypes.c_int, ctypes.POINTER(_Options), _PROGRESS_FN, ctypes.c_void_p,
                          ctypes.POINTER(ctypes.c_double), ctypes.c_char_p, ctypes.c_size_t]
_lib.mn_match_file.restype = ctypes.c_void_p
_lib.mn_match_file.argtypes = [ctypes.c_char_p, ctypes.POINTER(_Options), _PROGRESS_FN,
                               ctypes.c_void_p, ctypes.POINTER(ctypes.c_double), ctypes.c_char_p,
                               ctypes.c_size_t]


def _target_of(target):
    """A path as bytes, or (flat float array, frames, channels, rate)."""
    if isinstance(target, (str, bytes, os.PathLike)):
        return os.fsencode(target)
    try:
        samples, rate = target
    except (TypeError, ValueError):
        raise TypeError("a target is a file name or a pair (samples, rate)") from None
    rows = [list(frame) if hasattr(frame, "__len__") else [frame] for frame in samples]
    channels = len(rows[0]) if rows else 1
    if any(len(row) != channels for row in rows):
        raise ValueError("every frame of the samples needs the same number of channels")
    flat = (ctypes.c_float * (len(rows) * channels))(*[float(v) for row in rows for v in row])
    return (flat, len(rows), channels, int(rate))


def _run(target, evaluations, seconds, seed, threads, start, progress):
    """One search in this process: (design JSON text, distance)."""
    options = _Options()
    _lib.mn_match_options_init(ctypes.byref(options))
    options.evaluations = int(evaluations or 0)
    options.seconds = float(seconds or 0.0)
    if options.evaluations == 0 and options.seconds == 0.0:
        options.seconds = 20.0
    options.seed = int(seed) & 0xFFFFFFFFFFFFFFFF
    options.threads = int(threads or 0)
    if start is not None:
        options.start = start._handle

    def report(pointer, _user):
        p = pointer.contents
        try:
            return 1 if progress(p.evaluations, p.best_distance, p.elapsed_seconds,
                                 p.remaining_seconds) else 0
        except Exception:  # an exception cannot cross C; it cancels the search
            return 1

    callback = _PROGRESS_FN(report) if progress is not None else _PROGRESS_FN()
    distance = ctypes.c_double(0.0)
    err = ctypes.create_string_buffer(_ERR_SIZE)
    source = _target_of(target)
    if isinstance(source, bytes):
        handle = _lib.mn_match_file(source, ctypes.byref(options), callback, None,
                                    ctypes.byref(distance), err, _ERR_SIZE)
    else:
        flat, frames, channels, rate = source
        handle = _lib.mn_match(flat, frames, channels, rate, ctypes.byref(options), callback, None,
                               ctypes.byref(distance), err, _ERR_SIZE)
    if not handle:
        raise Error(err.value.decode("utf-8", "replace"))
    # The design crosses as its JSON text (plain values travel to and from a cluster).
    text = _lib.mn_design_to_json(handle)
    _lib.mn_design_free(handle)
    if not text:
        raise MemoryError("out of memory")
    try:
        return ctypes.string_at(text).decode("utf-8"), distance.value
    finally:
        _lib.mn_string_free(text)


def _task(target, evaluations, seconds, seed, start_json):
    """A search as a cluster task, on one thread; plain values in and out."""
    start = Design.from_json(start_json) if start_json is not None else None
    return _run(target, evaluations, seconds, seed, 1, start, None)


def _task_seed(seed, index):
    return (int(seed) * 1000003 + index) & 0xFFFFFFFFFFFFFFFF


def _cluster_threads(client):
    return max(1, sum(client.nthreads().values()))


def match(target, evaluations=None, seed=1, client=None, seconds=None, threads=0, start=None,
          progress=None, tasks=None):
    """The design that sounds most like `target`, as a MatchResult(design, distance).

    evaluations: designs tried (the result is then the same on every machine); seconds: time
    budget (20 s without either). threads: worker threads here (0: every core). start: a
    Design searched around first. progress(evaluations, best_distance, elapsed, remaining) is
    called about every 50 ms here (not on a cluster); a true result cancels and keeps the best
    design so far. With a dask.distributed `client`, the budget is split over `tasks`
    searches on the cluster (default: one per worker thread).
    """
    if client is None:
        text, distance = _run(target, evaluations, seconds, seed, threads, start, progress)
        return MatchResult(Design.from_json(text), distance)
    count = int(tasks) if tasks else _cluster_threads(client)
    start_json = start.to_json() if start is not None else None
    futures = []
    for i in range(count):
        share = None
        if evaluations:
            share = int(evaluations) // count + (1 if i < int(evaluations) % count else 0)
            if share == 0:
                continue
        futures.append(client.submit(_task, target, share, seconds, _task_seed(seed, i),
                                     start_json, pure=False))
    results = client.gather(futures)
    # The first of equal distances wins, as in one search.
    text, distance = min(results, key=lambda r: r[1])
    return MatchResult(Design.from_json(text), distance)


def match_many(paths, evaluations=None, seed=1, client=None, seconds=None, start=None):
    """match() for every target in `paths`, as a list of MatchResult in the same order. With a
    dask.distributed client each target is one task on the cluster (one thread each);
    without, they are matched one after the other on every core here."""
    paths = list(paths)
    if client is None:
        return [match(p, evaluations=evaluations, seed=seed, seconds=seconds, start=start)
                for p in paths]
    start_json = start.to_json() if start is not None else None
    futures = [client.submit(_task, p, evaluations, seconds, seed, start_json, pure=False)
               for p in paths]
    return [MatchResult(Design.from_json(text), distance)
            for text, distance in client.gather(futures)]
