// Targets of the sound match: reading, mixing to mono and resampling (see match_target.h).
#include "engine/match/match_target.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "engine/match/match_distance.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/sound_import.h"

namespace {

// Clears the target before recording the error, so a failed call never leaves samples or a length
// from an earlier success; returning false lets each check end with return Fail(...).
bool Fail(FileError* error, FileErrorKind kind, const std::string& detail, MatchTarget* target) {
    target->samples.clear();
    target->design_samples = 0;
    FileError_Set(error, kind, detail);
    return false;
}

// The reader's error stands as it is.
bool Drop(MatchTarget* target) {
    // The same reset as Fail, so the target is empty after every failed call, whichever step
    // failed.
    target->samples.clear();
    target->design_samples = 0;
    return false;
}

// One decimal place for the refusal text: 12.34 seconds becomes "12.3".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// Too short or too long for a design, from the frame count and the rate.
bool CheckLength(int64_t frames, int32_t rate, FileError* error, MatchTarget* target) {
    // Scaling to 44100 Hz lets one pair of limits serve every rate: 480000 frames at 48000 Hz give
    // 441000, exactly kMatchMaxSamples, and pass because only a larger count is refused; 440
    // frames at 44100 Hz fall below kMatchMinSamples.
    const double samples_44k = static_cast<double>(frames) * 44100.0 / rate;
    if (samples_44k < kMatchMinSamples)
        return Fail(error, FileErrorKind::kMalformed,
                    "too short to match (" + std::to_string(frames) +
                        (frames == 1 ? " sample" : " samples") + "; at least 10 ms)",
                    target);
    if (samples_44k > kMatchMaxSamples)
        return Fail(error, FileErrorKind::kTooLarge,
                    Seconds(frames / static_cast<double>(rate)) +
                        " seconds long; sounds of at most 10 seconds are matched (refused, "
                        "not cut)",
                    target);
    return true;
}

} // namespace

bool MatchTarget_FromSamples(const float* samples, int64_t frames, int32_t channels, int32_t rate,
                             MatchTarget* target, FileError* error) {
    FileError_Clear(error);
    // Checked before CheckLength, which divides by the rate, so a zero or negative rate never
    // reaches the division.
    if (channels < 1 || channels > 8 || rate < 1000 || rate > 192000)
        return Fail(error, FileErrorKind::kMalformed,
                    "unsupported format (" + std::to_string(channels) + " channels, " +
                        std::to_string(rate) + " Hz)",
                    target);
    if (!CheckLength(frames, rate, error, target)) return false;
    std::vector<float> mono;
    try {
        mono.resize(static_cast<size_t>(frames));
    } catch (const std::bad_alloc&) {
        return Fail(error, FileErrorKind::kOutOfMemory, "", target);
    }
    float peak = 0.0f;
    // Averages each frame's interleaved channels: a stereo frame of 0.5 and -0.3 gives 0.1. The
    // peak is taken after mixing, so channels in opposite phase cancel and can make the sound
    // count as silent.
    for (int64_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int32_t c = 0; c < channels; ++c)
            sum += samples[f * channels + c];
        mono[f] = sum / channels;
        peak = std::max(peak, std::fabs(mono[f]));
    }
    if (!(peak >= kMatchSilence))
        return Fail(error, FileErrorKind::kMalformed, "silent: there is nothing to match", target);
    const double ratio = static_cast<double>(kMatchRate) / rate;
    const int64_t out_frames = static_cast<int64_t>(std::floor(frames * ratio));
    try {
        // At least one zeroed sample, so the output pointer handed to libsamplerate is valid and
        // the target is never empty on success.
        target->samples.assign(static_cast<size_t>(std::max<int64_t>(out_frames, 1)), 0.0f);
    } catch (const std::bad_alloc&) {
        return Fail(error, FileErrorKind::kOutOfMemory, "", target);
    }
    if (rate == kMatchRate) {
        std::copy(mono.begin(), mono.begin() + out_frames, target->samples.begin());
    } else {
        SRC_DATA data{};
        data.data_in = mono.data();
        data.input_frames = static_cast<long>(frames);
        data.data_out = target->samples.data();
        data.output_frames = static_cast<long>(target->samples.size());
        data.src_ratio = ratio;
        // One channel with libsamplerate's best sinc converter; output_frames is only the room
        // available, and output_frames_gen, which may be smaller, sets the final length in the
        // resize below.
        const int status = src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
        if (status != 0)
            return Fail(error, FileErrorKind::kMalformed,
                        std::string("cannot be resampled: ") + src_strerror(status), target);
        target->samples.resize(static_cast<size_t>(std::max<long>(data.output_frames_gen, 1)));
    }
    // Taken from the source frames and rate, not the resampled count, and capped at
    // kMatchMaxSamples: 480000 frames at 48000 Hz give 441000.
    target->design_samples = static_cast<int32_t>(std::min<double>(
        kMatchMaxSamples, std::floor(static_cast<double>(frames) * 44100.0 / rate)));
    return true;
}

bool MatchTarget_Read(const char* path, MatchTarget* target, FileError* error) {
    FileError_Clear(error);
    PcmBuffer pcm;
    // The length from the header first: a long file is refused before it is decoded.
    if (!SoundImport_ReadHeader(path, &pcm, error)) return Drop(target);
    // Only the header's body count is known here; CheckLength sets the error and clears the target
    // itself, so no Drop is needed.
    if (!CheckLength(pcm.body_count, pcm.samples_per_second, error, target)) return false;
    if (!SoundImport_Read(path, &pcm, error)) return Drop(target);
    // The decoded length also counts head and tail frames, and FromSamples checks the length again
    // on this total.
    const int64_t frames = pcm.head_count + pcm.body_count + pcm.tail_count;
    std::vector<float> floats;
    try {
        floats.resize(static_cast<size_t>(frames) * pcm.channels);
    } catch (const std::bad_alloc&) {
        return Fail(error, FileErrorKind::kOutOfMemory, "", target);
    }
    // 8-bit data is unsigned around 128 (0 gives -1.0, 255 about 0.992); otherwise two
    // little-endian bytes form a signed 16-bit value, so 0x00 0x80 gives -32768 and -1.0.
    for (size_t i = 0; i < floats.size(); ++i) {
        if (pcm.bits_per_sample == 8) {
            floats[i] = (pcm.data[i] - 128) / 128.0f;
        } else {
            const int16_t v = static_cast<int16_t>(pcm.data[2 * i] | (pcm.data[2 * i + 1] << 8));
            floats[i] = v / 32768.0f;
        }
    }
    return MatchTarget_FromSamples(floats.data(), frames, pcm.channels, pcm.samples_per_second,
                                   target, error);
}
