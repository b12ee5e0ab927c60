// murmel_plain_build DESIGN.qvnoise OUT.wav: the yardstick for whole-process timings of
// `murmelnoise-cli build` (scripts/time-cli.sh). A plain program as one would first write it:
// the design read with the program's reader, synthesised by the literal frame-by-frame
// transcription of the builder (tests/support/reference_noise_builder.cpp: tables made per
// build, every unit sampled per channel), and written with stdio as stereo 16-bit 44100 Hz
// WAV with the program's tag, so its output equals the tool's byte for byte. Compiled -O2,
// linked as usual (shared C++ runtime).
#include <cstdio>
#include <vector>

#include "engine/design/noise_file.h"
#include "engine/shell/app_version.h"
#include "engine/sources/data_descriptor.h"
#include "engine/sources/pcm_buffer.h"
#include "tests/support/reference_noise_builder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: murmel_plain_build DESIGN.qvnoise OUT.wav\n");
        return 2;
    }
    NoiseDesign design;
    bool newer = false;
    DataDescriptor descriptor;
    const bool loaded = DataDescriptor_OpenFile(&descriptor, argv[1]) &&
                        NoiseFile_Read(&descriptor, &design, &newer);
    DataDescriptor_Close(&descriptor);
    if (!loaded) {
        std::fprintf(stderr, "murmel_plain_build: %s: not a design file\n", argv[1]);
        return 1;
    }
    PcmBuffer pcm;
    pcm.channels = 2;
    pcm.samples_per_second = 44100;
    pcm.bits_per_sample = 16;
    pcm.body_count = design.sample_count > 0 ? design.sample_count : 0;
    if (!ReferenceNoiseBuild(&pcm.data, &design, 2, 44100, 16)) return 1;
    std::vector<uint8_t> bytes;
    if (!PcmBuffer_EncodeWav(&pcm, AppVersion_WavTag().c_str(), &bytes)) return 1;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
