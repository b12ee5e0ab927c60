// Designs for the library's tests: the editor's starting design, the rich design file, seeded
// random designs, a design that clips, and every design of the fuzz corpora.
#pragma once

#include <string>
#include <vector>

#include "engine/design/noise_design.h"
#include "murmelnoise/murmelnoise.h"

struct TestDesign {
    std::string name;
    NoiseDesign design;
};

// The fixed designs (default, rich, clipping, random seeds 1 to 6).
std::vector<TestDesign> MnTestDesigns();
// Every design that the corpora of tests/fuzz hold and the reader accepts, lengths cut to
// at most `max_samples`.
std::vector<TestDesign> MnCorpusDesigns(int max_samples);
// The design in the library's own type (through its JSON form).
mn_design* MnFromNoiseDesign(const NoiseDesign& design);
std::vector<unsigned char> MnReadFile(const std::string& path);
