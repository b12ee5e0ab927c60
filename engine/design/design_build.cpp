// The build of a design into a PcmBuffer.
#include "engine/design/design_build.h"

#include <new>

#include "engine/design/noise_builder.h"

namespace {

// The editor's qualities, which NoiseBuilder_Build makes (into a buffer it keeps from build to
// build); every other rate and depth goes through NoiseBuilder_Render, whose bytes at these
// qualities are the same.
bool IsEditorQuality(const BuildQuality& quality) {
    const int32_t rate = quality.samples_per_second;
    return (rate == 11025 || rate == 22050 || rate == 44100) &&
           (quality.bits_per_sample == 8 || quality.bits_per_sample == 16);
}

bool RenderAnyQuality(const NoiseDesign& design, const BuildQuality& quality, PcmBuffer* pcm,
                      bool use_second_core) {
    const int32_t channels = quality.channels;
    const int32_t rate = quality.samples_per_second;
    const int32_t bits = quality.bits_per_sample;
    if (channels != 1 && channels != 2) return false;
    if (bits != 8 && bits != 16 && bits != 32) return false;
    if (rate < kNoiseRenderRateMin || rate > kNoiseRenderRateMax) return false;
    // At most 441000 * 192000 / 44100 frames of the clamped design.
    const int64_t frames = NoiseBuilder_RenderFrames(design.sample_count, rate);
    if (frames > INT32_MAX / (channels * bits)) return false;
    try {
        pcm->data.assign(static_cast<size_t>(frames * channels * bits / 8), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    pcm->body_count = static_cast<int32_t>(frames);
    return NoiseBuilder_Render(design, channels, rate, bits, pcm->data.data(), use_second_core);
}

} // namespace

bool DesignBuild_Pcm(NoiseDesign* design, const BuildQuality& quality, PcmBuffer* pcm,
                     bool use_second_core) {
    pcm->channels = quality.channels;
    pcm->samples_per_second = quality.samples_per_second;
    pcm->bits_per_sample = quality.bits_per_sample;
    pcm->head_count = 0;
    pcm->tail_count = 0;
    // The length is clamped before the frames are counted, so that a design longer than the
    // longest sound gives the longest sound and a buffer whose counts describe its data.
    NoiseDesign_Clamp(design);
    if (IsEditorQuality(quality)) {
        pcm->body_count = NoiseBuilder_FrameCount(design->sample_count, quality.samples_per_second);
        if (NoiseBuilder_Build(&pcm->data, design, quality.channels, quality.samples_per_second,
                               quality.bits_per_sample, use_second_core))
            return true;
    } else if (RenderAnyQuality(*design, quality, pcm, use_second_core)) {
        return true;
    }
    // No sound: no data and no frames.
    PcmBuffer_Release(pcm);
    pcm->body_count = 0;
    return false;
}
