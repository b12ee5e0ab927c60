// Renders of one design from several threads at once: each gives the bytes a render on its
// own gives (run under ThreadSanitizer by the "thread" stage). The long design has several
// units and asks for a worker (mn_design_set_workers), so its renders also use the builder's
// worker thread; the other renders on the calling threads alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "mn_test_designs.h"
#include "murmelnoise/murmelnoise.h"

namespace {

std::vector<uint8_t> Render(const mn_design* design, mn_format format) {
    std::vector<uint8_t> out(mn_render_size(design, format));
    if (mn_render(design, format, out.data(), out.size()) != 0) out.clear();
    return out;
}

} // namespace

TEST(MnRenderThreads, ConcurrentRendersOfOneDesignGiveTheSameBytes) {
    mn_design* design = mn_design_random(9);
    // Long enough for the builder's two-core path; four units all sounding to the end.
    NoiseDesign long_design;
    for (const TestDesign& test : MnTestDesigns())
        if (test.name == "rich") NoiseDesign_Copy(&long_design, &test.design);
    long_design.sample_count = 100000;
    mn_design* rich = MnFromNoiseDesign(long_design);
    ASSERT_NE(rich, nullptr);
    ASSERT_EQ(mn_design_set_workers(rich, 1), MN_OK);
    const mn_format formats[] = {{2, 44100, 16}, {2, 48000, 32}, {1, 22050, 8}, {2, 96000, 16}};
    std::vector<std::vector<uint8_t>> expected;
    for (const mn_format& f : formats)
        expected.push_back(Render(rich, f));

    constexpr int kThreads = 4;
    std::vector<std::vector<std::vector<uint8_t>>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round)
                for (size_t i = 0; i < std::size(formats); ++i)
                    results[t].push_back(Render((i + t) % 2 ? rich : design, formats[i]));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(results[t].size(), 2 * std::size(formats));
        for (size_t k = 0; k < results[t].size(); ++k) {
            const size_t i = k % std::size(formats);
            const std::vector<uint8_t> own = Render((i + t) % 2 ? rich : design, formats[i]);
            EXPECT_FALSE(own.empty());
            EXPECT_TRUE(results[t][k] == own) << "thread " << t << " render " << k;
            if ((i + t) % 2) {
                EXPECT_TRUE(results[t][k] == expected[i]);
            }
        }
    }
    mn_design_free(design);
    mn_design_free(rich);
}
