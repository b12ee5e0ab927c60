// Fuzz target: the voice file reader over a memory block; every voice it accepts is also
// built (44100 Hz stereo 16-bit), given envelopes and steps, and released.
#include <cstddef>
#include <cstdint>

#include "engine/design/noise_builder.h"
#include "engine/sources/data_descriptor.h"
#include "engine/sources/voice.h"
#include "engine/sources/voice_build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 20) return 0;
    DataDescriptor descriptor;
    if (!DataDescriptor_OpenBlock(&descriptor, data, static_cast<int32_t>(size))) return 0;
    Voice voice;
    bool newer_format = false;
    if (VoiceFile_Read(&descriptor, &voice, &newer_format)) {
        voice.tuning = 1.0f;
        if (Voice_BuildTones(&voice, 2, 44100, 16)) {
            Voice_BuildEnvelopes(&voice, 44100);
            Voice_ComputeSteps(&voice, 44100);
        }
    }
    DataDescriptor_Close(&descriptor);
    Voice_ReleaseTones(voice.tones.data(), voice.unit_count);
    Voice_ReleaseUnits(voice.units.data(), voice.unit_count);
    return 0;
}
