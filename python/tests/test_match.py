"""Sound matching from Python: the same design on one and two threads, a progress callback
that cancels, the errors, and the work spread over a dask.distributed cluster giving what the
same searches give here."""

import math
import os
import wave

import pytest

import murmelnoise
from murmelnoise import Error


def tone(frames=6000, rate=22050):
    return [0.5 * (1 - i / frames) * math.sin(2 * math.pi * 440 * i / rate)
            for i in range(frames)], rate


def write_tone(path, frames=6000, rate=22050):
    samples, _ = tone(frames, rate)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"".join(int(v * 32767).to_bytes(2, "little", signed=True)
                                 for v in samples))


def test_the_same_budget_and_seed_give_the_same_design_on_one_and_two_threads():
    one = murmelnoise.match(tone(), evaluations=120, seed=2, threads=1)
    two = murmelnoise.match(tone(), evaluations=120, seed=2, threads=2)
    assert one.design.to_json() == two.design.to_json()
    assert one.distance == two.distance > 0


def test_stereo_frames_and_a_start_design():
    samples, rate = tone()
    stereo = [(v, 0.5 * v) for v in samples]
    first = murmelnoise.match((stereo, rate), evaluations=60, seed=1)
    again = murmelnoise.match((stereo, rate), evaluations=60, seed=1, start=first.design)
    assert again.distance <= first.distance


def test_a_true_progress_result_cancels_and_keeps_the_best_design():
    calls = []
    result = murmelnoise.match(tone(), seconds=600,
                               progress=lambda *values: calls.append(values) or True)
    assert calls and calls[0][0] >= 0
    assert result.distance > 0 and result.design.sample_count > 0


def test_errors_name_the_file_or_the_samples(tmp_path):
    with pytest.raises(Error, match="missing.wav: No such file or directory"):
        murmelnoise.match(str(tmp_path / "missing.wav"), evaluations=10)
    with pytest.raises(Error, match="samples: silent"):
        murmelnoise.match(([0.0] * 5000, 22050), evaluations=10)
    with pytest.raises(TypeError):
        murmelnoise.match(42)


def test_a_cluster_runs_the_same_searches_as_here(tmp_path):
    distributed = pytest.importorskip("dask.distributed")
    paths = []
    for frames in (5000, 7000):
        path = str(tmp_path / ("t%d.wav" % frames))
        write_tone(path, frames)
        paths.append(path)
    with distributed.LocalCluster(n_workers=1, threads_per_worker=2, processes=False,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        spread = murmelnoise.match(paths[0], evaluations=100, seed=3, client=client, tasks=2)
        many = murmelnoise.match_many(paths, evaluations=50, seed=4, client=client)
    # Two tasks of 50 evaluations with seeds of their own; the better one is the result.
    here = [murmelnoise.match(paths[0], evaluations=50, seed=3 * 1000003 + i, threads=1)
            for i in range(2)]
    best = min(here, key=lambda r: r.distance)
    assert spread.distance == best.distance
    assert spread.design.to_json() == best.design.to_json()
    for path, result in zip(paths, many):
        alone = murmelnoise.match(path, evaluations=50, seed=4, threads=1)
        assert result.design.to_json() == alone.design.to_json()
