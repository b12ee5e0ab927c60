// Fuzz target: the WAV reader, on the input held in memory. A sound that loads is encoded
// again and read back equal, then copied and run through the channel, bit and rate
// conversions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/sources/pcm_buffer.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// Rate conversion can multiply the size by up to the ratio of the rates; keep the fuzzer
// within its memory limit.
bool SmallAfterRate(const PcmBuffer& b, int32_t rate) {
    if (b.samples_per_second <= 0) return false;
    const double bytes =
        static_cast<double>(PcmBuffer_ByteSize(&b)) * 2.0 * rate / b.samples_per_second;
    return bytes < 16.0 * 1024 * 1024;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    PcmBuffer pcm;
    if (!PcmBuffer_ReadWavMemory(data, size, &pcm)) {
        Check(pcm.data.empty());
        return 0;
    }
    Check(pcm.channels == 1 || pcm.channels == 2);
    Check(pcm.bits_per_sample == 8 || pcm.bits_per_sample == 16);
    Check(pcm.head_count == 0 && pcm.tail_count == 0 && pcm.body_count >= 0);
    Check(pcm.data.size() >= static_cast<size_t>(PcmBuffer_ByteSize(&pcm)));

    // Written and read again, the sound keeps its format and its whole frames.
    std::vector<uint8_t> encoded;
    Check(PcmBuffer_EncodeWav(&pcm, "qvNoise v0712 ", &encoded));
    PcmBuffer again;
    Check(PcmBuffer_ReadWavMemory(encoded.data(), encoded.size(), &again));
    Check(again.channels == pcm.channels && again.bits_per_sample == pcm.bits_per_sample &&
          again.samples_per_second == pcm.samples_per_second && again.body_count == pcm.body_count);
    Check(static_cast<int32_t>(again.data.size()) == PcmBuffer_ByteSize(&pcm));
    for (size_t i = 0; i < again.data.size(); ++i)
        Check(again.data[i] == pcm.data[i]);

    PcmBuffer copy;
    if (PcmBuffer_Copy(&copy, &pcm)) {
        const int32_t other_channels = copy.channels == 1 ? 2 : 1;
        const int32_t other_bits = copy.bits_per_sample == 8 ? 16 : 8;
        // A sound of no frames converts too: there is nothing to convert.
        Check(PcmBuffer_ConvertChannels(&copy, other_channels));
        Check(static_cast<int32_t>(copy.data.size()) == PcmBuffer_ByteSize(&copy));
        Check(PcmBuffer_ConvertBits(&copy, other_bits));
        Check(static_cast<int32_t>(copy.data.size()) == PcmBuffer_ByteSize(&copy));
        for (int32_t rate : {11025, 22050, 44100}) {
            if (!SmallAfterRate(copy, rate)) break;
            Check(PcmBuffer_ConvertRate(&copy, rate));
            Check(copy.samples_per_second == rate);
            Check(static_cast<int32_t>(copy.data.size()) >= PcmBuffer_ByteSize(&copy));
        }
    }
    return 0;
}
