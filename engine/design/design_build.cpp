// The build of a design into a PcmBuffer.
#include "engine/design/design_build.h"

#include "engine/design/noise_builder.h"

bool DesignBuild_Pcm(NoiseDesign* design, const BuildQuality& quality, PcmBuffer* pcm,
                     bool use_second_core) {
    pcm->channels = quality.channels;
    pcm->samples_per_second = quality.samples_per_second;
    pcm->bits_per_sample = quality.bits_per_sample;
    pcm->head_count = 0;
    pcm->tail_count = 0;
    pcm->body_count = NoiseBuilder_FrameCount(design->sample_count, quality.samples_per_second);
    if (NoiseBuilder_Build(&pcm->data, design, quality.channels, quality.samples_per_second,
                           quality.bits_per_sample, use_second_core))
        return true;
    // No sound: no data and no frames.
    PcmBuffer_Release(pcm);
    pcm->body_count = 0;
    return false;
}
