/*
 * Builds the sets of designs that the library tests loop over: fixed ones made in code or read
 * from the rich .qvnoise file, seeded random ones, and every design in the fuzz corpora that the
 * .qvnoise reader accepts. Corpus files are read whole by MnReadFile and parsed by
 * ReadDesignBytes, which opens a data descriptor over the bytes after a skip and closes it
 * whatever the result. MnFromNoiseDesign hands an engine design to the library by writing its JSON
 * and reading that text back.
 */
#include "mn_test_designs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/design/design_json.h"
#include "engine/design/design_random.h"
#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"

namespace {

// Returns false when nothing is left after the skip, so with skip 1 a one-byte file is refused
// before any descriptor is opened; the reader's newer flag is not passed on.
bool ReadDesignBytes(const std::vector<unsigned char>& bytes, size_t skip, NoiseDesign* design) {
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

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<unsigned char> MnReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

std::vector<TestDesign> MnTestDesigns() {
    std::vector<TestDesign> designs;
    TestDesign start{"default", {}};
    NoiseDesign_Allocate(&start.design, 4, 3);
    NoiseDesign_SetDefaults(&start.design);
    designs.push_back(std::move(start));

    TestDesign rich{"rich", {}};
    ReadDesignBytes(MnReadFile(std::string(MN_TEST_DATA_DIR) + "/rich.qvnoise"), 0, &rich.design);
    designs.push_back(std::move(rich));

    // Four in-phase units at full scale: sums beyond 16 bits, clipped.
    TestDesign loud{"clipping", {}};
    NoiseDesign_Allocate(&loud.design, 4, 3);
    NoiseDesign_SetDefaults(&loud.design);
    loud.design.sample_count = 9000;
    for (NoiseUnit& unit : loud.design.units) {
        unit.enabled = 1;
        // Every unit gets the same oscillator, so all four stay in phase and their samples add up.
        unit.main_osc = {NOISE_WAVE_RECT2, 300.0f, 200.0f, 0.0f, 0};
        unit.points[0] = {0, 100};
        unit.points[1] = {200, 100};
    }
    designs.push_back(std::move(loud));

    // Each seed from 1 to 6 gives its own design, named random_1 to random_6.
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        TestDesign random{"random_" + std::to_string(seed), {}};
        DesignRandom generator;
        DesignRandom_Seed(&generator, seed);
        DesignRandom_Randomize(&generator, &random.design);
        designs.push_back(std::move(random));
    }
    return designs;
}

std::vector<TestDesign> MnCorpusDesigns(int max_samples) {
    std::vector<TestDesign> designs;
    // noise_build inputs start with a format byte; noise_file inputs are plain files.
    for (const char* corpus : {"noise_file", "noise_build"}) {
        const size_t skip = std::string(corpus) == "noise_build" ? 1 : 0;
        std::vector<std::filesystem::path> paths;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(MN_TEST_FUZZ_DIR) + "/" + corpus))
            if (entry.is_regular_file()) paths.push_back(entry.path());
        // Sorted so the order of the designs does not depend on the directory's listing order.
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            TestDesign test{std::string(corpus) + "/" + path.filename().string(), {}};
            if (!ReadDesignBytes(MnReadFile(path.string()), skip, &test.design)) continue;
            // Longer designs are wrapped, not capped: with max_samples 60000, 100000 becomes 40000
            // and 120000 becomes 0.
            if (test.design.sample_count > max_samples) test.design.sample_count %= max_samples;
            designs.push_back(std::move(test));
        }
    }
    return designs;
}

mn_design* MnFromNoiseDesign(const NoiseDesign& design) {
    std::string text;
    if (!DesignJson_Write(design, &text)) return nullptr;
    // Returns null when the JSON cannot be written or read back; no error text is asked for.
    return mn_design_from_json(text.c_str(), nullptr, 0);
}
