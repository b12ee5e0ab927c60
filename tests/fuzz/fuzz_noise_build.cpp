// Fuzz target: differential test of the noise builder. The first byte picks the output format,
// the rest is read as a design file; every design the reader accepts is built by the fast
// builder and by the plain reference synthesiser, and the bytes must be identical.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"
#include "tests/support/reference_noise_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t format = data[0];
    DataDescriptor descriptor;
    if (!DataDescriptor_OpenBlock(&descriptor, data + 1, static_cast<int32_t>(size - 1))) return 0;
    NoiseDesign design;
    bool newer_format = false;
    const bool loaded = NoiseFile_Read(&descriptor, &design, &newer_format);
    DataDescriptor_Close(&descriptor);
    if (!loaded) return 0;

    // Short sounds keep each run fast; the long two-core path is covered by the unit tests.
    if (design.sample_count > 4000) design.sample_count %= 4000;
    const int32_t channels = 1 + (format & 1);
    const int32_t bits = (format & 2) ? 16 : 8;
    const int32_t rates[3] = {11025, 22050, 44100};
    const int32_t rate = rates[(format >> 2) % 3];

    NoiseDesign reference_design;
    if (!NoiseDesign_Copy(&reference_design, &design)) std::abort();
    std::vector<uint8_t> fast, reference;
    if (!NoiseBuilder_Build(&fast, &design, channels, rate, bits)) std::abort();
    if (!ReferenceNoiseBuild(&reference, &reference_design, channels, rate, bits)) std::abort();
    if (fast != reference) std::abort();
    return 0;
}
