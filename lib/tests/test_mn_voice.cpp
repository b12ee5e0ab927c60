// Voices through the C interface: a voice gives exactly the floats of mn_render of the varied,
// transposed design, whatever the block sizes, in mono and stereo; a restart plays it again;
// rendering allocates nothing; bad arguments are refused with their status.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "mn_test_designs.h"
#include "murmelnoise/murmelnoise.h"

// Counts the allocations of the whole program (the library's too) while `counting` is set.
namespace {
// Atomic, because operator new can be called from any thread of the program.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
} // namespace

// Replaces the global operator new. A request for zero bytes asks malloc for 1, so each call still
// gets its own pointer, and a failure throws std::bad_alloc.
void* operator new(size_t size) {
    if (counting.load()) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The nothrow form counts in the same way and returns null when malloc fails.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (counting.load()) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
// These pair with the malloc calls above and free the memory. The array forms are not replaced;
// their defaults call these.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

// The expected output: a copy of the design, mutated with the seed when one is given, then
// transposed and rendered in full as floats. Only the copy is changed.
std::vector<float> WholeRender(const mn_design* design, int channels, int rate, int semitones,
                               const uint64_t* seed) {
    mn_design* copy = mn_design_copy(design);
    if (seed != nullptr) {
        EXPECT_EQ(mn_design_mutate(copy, *seed), 0);
    }
    EXPECT_EQ(mn_design_transpose(copy, semitones), MN_OK);
    const mn_format format = {channels, rate, 32};
    // mn_render_size gives bytes, so dividing by sizeof(float) gives the number of floats.
    std::vector<float> out(mn_render_size(copy, format) / sizeof(float));
    EXPECT_EQ(mn_render(copy, format, out.data(), out.size() * sizeof(float)), 0);
    mn_design_free(copy);
    return out;
}

// Requests frames in the sizes from blocks, taken in turn: {1, 63, 700} asks for 1, 63, 700, 1 and
// so on. got counts frames, so got × channels floats are kept. A block shorter than requested
// marks the end, after which no frames are left. block holds 4096 stereo frames, the largest
// request in the cases.
std::vector<float> VoiceRender(mn_voice* voice, int channels, const std::vector<size_t>& blocks) {
    std::vector<float> out, block(4096 * 2);
    for (size_t i = 0;; ++i) {
        const size_t want = blocks[i % blocks.size()];
        const size_t got = mn_voice_render(voice, block.data(), want);
        out.insert(out.end(), block.begin(), block.begin() + got * channels);
        if (got < want) break;
    }
    EXPECT_EQ(mn_voice_frames_left(voice), 0u);
    EXPECT_EQ(mn_voice_render(voice, block.data(), 64), 0u);
    return out;
}

} // namespace

TEST(MnVoice, FramesAreThoseOfTheTransposedVariedRender) {
    // vary decides whether seed is passed on, and blocks is the list of request sizes.
    struct Case {
        const char* design = nullptr;
        int channels = 2, rate = 44100, semitones = 0;
        bool vary = false;
        uint64_t seed = 0;
        std::vector<size_t> blocks = {};
    } cases[] = {
        {.design = "rich", .channels = 2, .rate = 44100, .semitones = 0, .blocks = {512}},
        {.design = "rich", .channels = 2, .rate = 48000, .semitones = 7, .blocks = {1, 63, 700}},
        {.design = "rich", .channels = 1, .rate = 22050, .semitones = -13, .blocks = {300}},
        {.design = "random_3",
         .channels = 2,
         .rate = 96000,
         .semitones = 12,
         .vary = true,
         .seed = 5,
         .blocks = {64, 4096}},
        {.design = "clipping",
         .channels = 1,
         .rate = 8000,
         .semitones = 24,
         .vary = true,
         .seed = 0,
         .blocks = {257}},
        {.design = "default", .channels = 2, .rate = 192000, .semitones = -40, .blocks = {1000}},
    };
    std::vector<TestDesign> designs = MnTestDesigns();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.design) + " " + std::to_string(c.rate) + " Hz, " +
                     std::to_string(c.semitones) + " semitones");
        mn_design* design = nullptr;
        // A name that is not in the list leaves design null for the ASSERT below.
        for (const TestDesign& test : designs)
            if (test.name == c.design) design = MnFromNoiseDesign(test.design);
        ASSERT_NE(design, nullptr);
        // The seed pointer is null unless the case varies, the same way WholeRender and
        // mn_voice_new take it.
        const uint64_t* seed = c.vary ? &c.seed : nullptr;
        const std::vector<float> expected =
            WholeRender(design, c.channels, c.rate, c.semitones, seed);
        ASSERT_FALSE(expected.empty());
        // status starts as a failure, so the EXPECT shows that mn_voice_new wrote MN_OK.
        mn_status status = MN_ERROR_BAD_ARGUMENT;
        mn_voice* voice = mn_voice_new(design, c.channels, c.rate, c.semitones, seed, &status);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(status, MN_OK);
        // The voice has its own copy: the design may go.
        mn_design_free(design);
        // frames_left counts frames while expected counts floats, hence the multiplication by
        // channels.
        EXPECT_EQ(mn_voice_frames_left(voice) * c.channels, expected.size());
        const std::vector<float> got = VoiceRender(voice, c.channels, c.blocks);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        // A restart plays the same frames again.
        mn_voice_restart(voice);
        EXPECT_TRUE(VoiceRender(voice, c.channels, {4096}) == expected);
        mn_voice_free(voice);
    }
}

TEST(MnVoice, TransposingChangesThePitchNotTheLength) {
    mn_design* design = mn_design_random(3);
    mn_voice* low = mn_voice_new(design, 2, 48000, 0, nullptr, nullptr);
    mn_voice* high = mn_voice_new(design, 2, 48000, 12, nullptr, nullptr);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    // An octave up keeps the same number of frames but must give different floats.
    EXPECT_EQ(mn_voice_frames_left(low), mn_voice_frames_left(high));
    EXPECT_FALSE(VoiceRender(low, 2, {512}) == VoiceRender(high, 2, {512}));
    mn_voice_free(low);
    mn_voice_free(high);
    mn_design_free(design);
}

TEST(MnVoice, RenderAndRestartAllocateNothing) {
    mn_design* design = mn_design_random(4);
    mn_voice* voice = mn_voice_new(design, 2, 44100, 5, nullptr, nullptr);
    ASSERT_NE(voice, nullptr);
    std::vector<float> block(2 * 1024);
    // Only the render and restart loop is counted; the voice and the block were allocated before
    // it.
    allocations = 0;
    counting = true;
    size_t frames = 0;
    for (int i = 0; i < 3; ++i) {
        // Renders until a call gives 0 frames and then restarts, three times over.
        while (size_t got = mn_voice_render(voice, block.data(), 1024))
            frames += got;
        mn_voice_restart(voice);
    }
    counting = false;
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(allocations.load(), 0);
    mn_voice_free(voice);
    mn_design_free(design);
}

TEST(MnVoice, BadArgumentsAreRefused) {
    mn_design* design = mn_design_new();
    // The first case is a null design. Each other case breaks one argument: the channel count, a
    // rate one past MN_RATE_MIN or MN_RATE_MAX, or semitones of 129 or -129.
    struct Case {
        const mn_design* design = nullptr;
        int channels = 2, rate = 44100, semitones = 0;
    } cases[] = {
        {.design = nullptr, .channels = 2, .rate = 44100},
        {.design = design, .channels = 3, .rate = 44100},
        {.design = design, .channels = 0, .rate = 44100},
        {.design = design, .channels = 2, .rate = MN_RATE_MIN - 1},
        {.design = design, .channels = 2, .rate = MN_RATE_MAX + 1},
        {.design = design, .channels = 2, .rate = 44100, .semitones = 129},
        {.design = design, .channels = 2, .rate = 44100, .semitones = -129},
    };
    for (const Case& c : cases) {
        // status starts at MN_OK, so the EXPECT shows that the refusal was written.
        mn_status status = MN_OK;
        EXPECT_EQ(mn_voice_new(c.design, c.channels, c.rate, c.semitones, nullptr, &status),
                  nullptr);
        EXPECT_EQ(status, MN_ERROR_BAD_ARGUMENT);
    }
    EXPECT_EQ(mn_design_transpose(design, 129), MN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(mn_design_transpose(nullptr, 0), MN_ERROR_BAD_ARGUMENT);
    float out[4];
    // Every voice call accepts a null voice: render and frames_left give 0, and restart and free
    // return without failing.
    EXPECT_EQ(mn_voice_render(nullptr, out, 2), 0u);
    EXPECT_EQ(mn_voice_frames_left(nullptr), 0u);
    mn_voice_restart(nullptr);
    mn_voice_free(nullptr);
    mn_design_free(design);
}
