// Fuzz target: reading FLAC and Ogg Vorbis files (libsndfile's decoders behind the program's
// bounds). The first input byte picks the type (even: FLAC, odd: Ogg Vorbis); the rest is
// written to a temporary file of that extension and read. A sound that loads has the layout
// the WAV reader gives, and its header-only read agrees on the format.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/sources/pcm_buffer.h"
#include "engine/sources/sound_import.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const bool flac = (data[0] & 1) == 0;
    std::string path = std::string(P_tmpdir) + "/fuzz_sound_import." + std::to_string(getpid()) +
                       (flac ? ".flac" : ".ogg");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    const bool written = std::fwrite(data + 1, 1, size - 1, file) == size - 1;
    if (std::fclose(file) != 0 || !written) {
        std::remove(path.c_str());
        return 0;
    }
    PcmBuffer pcm;
    FileError error;
    const bool loaded = SoundImport_Read(path.c_str(), &pcm, &error);
    const std::string cause = FileError_Text(error);
    PcmBuffer header;
    FileError header_error;
    const bool described = SoundImport_ReadHeader(path.c_str(), &header, &header_error);
    std::remove(path.c_str());
    if (!loaded) {
        Check(pcm.data.empty());
        Check(!cause.empty());
        return 0;
    }
    Check(described);
    Check(pcm.channels == 1 || pcm.channels == 2);
    Check(pcm.bits_per_sample == 8 || pcm.bits_per_sample == 16);
    Check(pcm.samples_per_second > 0);
    Check(pcm.head_count == 0 && pcm.tail_count == 0 && pcm.body_count >= 0);
    Check(static_cast<int32_t>(pcm.data.size()) == PcmBuffer_ByteSize(&pcm));
    Check(header.channels == pcm.channels && header.bits_per_sample == pcm.bits_per_sample &&
          header.samples_per_second == pcm.samples_per_second);
    Check(header.body_count <= pcm.body_count);
    return 0;
}
