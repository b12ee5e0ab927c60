#!/usr/bin/python3
"""Side-by-side spectrograms of a match's target and the matched design's sound.

usage: draw_match_pairs.py TARGET.wav MATCH.wav NAME DISTANCE_DB OUT.png

Both sounds are mixed to mono and shown from 0 to 11025 Hz (the match analyses at 22050 Hz)
on the same time axis, which ends just after the later one falls silent. Needs numpy and
matplotlib (apt-get install python3-numpy python3-matplotlib).
"""
import sys
import wave

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402


def read_mono(path):
    with wave.open(path, "rb") as f:
        rate, channels, width = f.getframerate(), f.getnchannels(), f.getsampwidth()
        data = f.readframes(f.getnframes())
    kinds = {1: np.uint8, 2: np.int16, 4: np.int32}
    if width not in kinds:
        sys.exit(f"{path}: {8 * width}-bit samples are not read here")
    samples = np.frombuffer(data, dtype=kinds[width]).astype(np.float64)
    if width == 1:
        samples -= 128.0
    samples /= float(2 ** (8 * width - 1))
    return samples.reshape(-1, channels).mean(axis=1), rate


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__.strip().splitlines()[2])
    target, match, name, distance, out = sys.argv[1:]
    sounds = [read_mono(target), read_mono(match)]
    # The time axis ends a little after the later of the two sounds' last audible sample.
    longest = 0.0
    for samples, rate in sounds:
        audible = np.nonzero(np.abs(samples) > 1e-4)[0]
        end = (audible[-1] + 1 if len(audible) else len(samples)) / rate
        longest = max(longest, end * 1.05)
    fig, axes = plt.subplots(1, 2, figsize=(8, 2.8), sharey=True)
    titles = [f"target: {name}", f"match ({float(distance):.2f} dB)"]
    for ax, (samples, rate), title in zip(axes, sounds, titles):
        # Silence (windows of zeros, and the time after the shorter sound's end, which the
        # distance takes as silent) is black.
        ax.set_facecolor("black")
        with np.errstate(divide="ignore"):
            ax.specgram(samples, NFFT=512, Fs=rate, noverlap=384, cmap="magma", vmin=-120)
        ax.set_xlim(0, longest)
        ax.set_ylim(0, 11025)
        ax.set_title(title, fontsize=10)
        ax.set_xlabel("s")
    axes[0].set_ylabel("Hz")
    fig.tight_layout()
    fig.savefig(out, dpi=100)


if __name__ == "__main__":
    main()
