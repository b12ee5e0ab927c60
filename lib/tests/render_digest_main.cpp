// Prints one line per design and format: a 64-bit FNV-1a digest of the render, from the
// builder (its three rates, 8 and 16 bits) and from the render at any rate (those formats
// and others, floats included). scripts/check-clang-render.sh builds this program a second time
// with clang -O3 and compares the two outputs line for line.
//
//   mn_render_digest DIR...   (the .qvnoise corpora; a folder named noise_build has a format
//                              byte before each design)
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/design/design_random.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"

namespace {

uint64_t Digest(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ULL;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ULL;
    }
    return h;
}

void Report(const std::string& name, const NoiseDesign& source) {
    struct Format {
        int channels, rate, bits;
    };
    static const Format kFormats[] = {
        {1, 11025, 8},  {2, 11025, 16}, {1, 22050, 16}, {2, 22050, 8},  {1, 44100, 16},
        {2, 44100, 16}, {2, 44100, 8},  {1, 8000, 16},  {2, 48000, 32}, {1, 48000, 16},
        {2, 96000, 32}, {1, 192000, 8}, {2, 44100, 32}, {1, 32000, 32}};
    for (const Format& f : kFormats) {
        NoiseDesign design;
        NoiseDesign_Copy(&design, &source);
        NoiseDesign_Clamp(&design);
        if (f.bits != 32 && 44100 % f.rate == 0) {
            std::vector<uint8_t> built;
            NoiseDesign copy;
            NoiseDesign_Copy(&copy, &design);
            const bool ok = NoiseBuilder_Build(&built, &copy, f.channels, f.rate, f.bits);
            std::printf("%s build %d/%d/%d %d %016" PRIx64 "\n", name.c_str(), f.channels, f.rate,
                        f.bits, ok, Digest(built));
        }
        const int64_t frames = NoiseBuilder_RenderFrames(design.sample_count, f.rate);
        std::vector<uint8_t> out(static_cast<size_t>(frames) * f.channels * f.bits / 8);
        const bool ok = NoiseBuilder_Render(design, f.channels, f.rate, f.bits, out.data());
        std::printf("%s render %d/%d/%d %d %016" PRIx64 "\n", name.c_str(), f.channels, f.rate,
                    f.bits, ok, Digest(out));
    }
}

bool ReadDesign(const std::vector<uint8_t>& bytes, size_t skip, NoiseDesign* design) {
    if (bytes.size() <= skip) return false;
    DataDescriptor descriptor;
    bool newer = false;
    bool ok = DataDescriptor_OpenBlock(&descriptor, bytes.data() + skip,
                                       static_cast<int32_t>(bytes.size() - skip));
    ok = ok && NoiseFile_Read(&descriptor, design, &newer);
    DataDescriptor_Close(&descriptor);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    NoiseDesign start;
    NoiseDesign_Allocate(&start, 4, 3);
    NoiseDesign_SetDefaults(&start);
    Report("default", start);
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        DesignRandom random;
        DesignRandom_Seed(&random, seed);
        NoiseDesign design;
        DesignRandom_Randomize(&random, &design);
        Report("random_" + std::to_string(seed), design);
    }
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path dir(argv[i]);
        const size_t skip = dir.filename() == "noise_build" ? 1 : 0;
        std::vector<std::filesystem::path> paths;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.is_regular_file()) paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
            NoiseDesign design;
            if (!ReadDesign(bytes, skip, &design)) continue;
            // Long designs are cut: the comparison is of arithmetic, not of length.
            if (design.sample_count > 60000) design.sample_count %= 60000;
            Report(dir.filename().string() + "/" + path.filename().string(), design);
        }
    }
    return 0;
}
