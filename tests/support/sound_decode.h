// Decoding what the exporter wrote with libsndfile itself, for the export tests (which link
// libsndfile; the programs only load it at run time).
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testfiles {

// The whole file decoded as 16-bit samples; info receives the file's format. An unreadable
// file is a test failure and gives no samples.
inline std::vector<short> DecodeSamples(const std::string& path, SF_INFO* info) {
    *info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, info);
    if (file == nullptr) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return {};
    }
    std::vector<short> samples(static_cast<size_t>(info->frames * info->channels));
    EXPECT_EQ(sf_readf_short(file, samples.data(), info->frames), info->frames);
    sf_close(file);
    return samples;
}

// Decoded samples in the PCM buffer's byte layout for `bits` (8-bit unsigned, 16-bit LE).
inline std::vector<uint8_t> ToPcmBytes(const std::vector<short>& samples, int32_t bits) {
    std::vector<uint8_t> bytes;
    for (short sample : samples) {
        if (bits == 8) {
            bytes.push_back(static_cast<uint8_t>((sample >> 8) + 128));
        } else {
            bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
            bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
        }
    }
    return bytes;
}

// The file in PCM byte layout for `bits`; info (when not null) receives the file's format.
inline std::vector<uint8_t> DecodeToPcmBytes(const std::string& path, int32_t bits,
                                             SF_INFO* info = nullptr) {
    SF_INFO own;
    return ToPcmBytes(DecodeSamples(path, info != nullptr ? info : &own), bits);
}

} // namespace testfiles
