// Sound matching through the library: the same JSON for one and two threads, a start design
// and a cancel by the progress callback or by the cancel flag keep a design, and the targets
// refused name their file or say "samples".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "murmelnoise/murmelnoise.h"

namespace {

// Makes a 330 Hz sine that fades linearly from amplitude to 0 over the frames, the same on every
// channel and interleaved frame by frame; at f = frames / 2 the envelope is half the amplitude.
std::vector<float> Tone(int rate, int channels, int frames, double amplitude) {
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(f) * channels + c] =
                static_cast<float>(amplitude * (1.0 - static_cast<double>(f) / frames) *
                                   std::sin(2.0 * M_PI * 330.0 * f / rate));
    return out;
}

// Gives the design's JSON text, or an empty string when the library returns null; the string is
// released after it is copied.
std::string Json(const mn_design* design) {
    char* text = mn_design_to_json(design);
    std::string json = text != nullptr ? text : "";
    mn_string_free(text);
    return json;
}

// 150 evaluations with seed 5 must give the same design on one thread and on two; json[threads -
// 1] keeps each result.
TEST(MnMatch, GivesTheSameDesignOnOneAndTwoThreadsAndStartsFromAGivenDesign) {
    const std::vector<float> tone = Tone(48000, 2, 9600, 0.6);
    std::string json[2];
    for (int threads : {1, 2}) {
        mn_match_options options;
        mn_match_options_init(&options);
        options.evaluations = 150;
        options.seconds = 0.0;
        options.seed = 5;
        options.threads = threads;
        double distance = -1.0;
        char err[256] = "";
        mn_design* design = mn_match(tone.data(), 9600, 2, 48000, &options, nullptr, nullptr,
                                     &distance, err, sizeof err);
        ASSERT_NE(design, nullptr) << err;
        EXPECT_GT(distance, 0.0);
        json[threads - 1] = Json(design);
        if (threads == 2) {
            // Searched around the design found, the result is at least as near.
            options.start = design;
            double again = -1.0;
            mn_design* refined = mn_match(tone.data(), 9600, 2, 48000, &options, nullptr, nullptr,
                                          &again, err, sizeof err);
            ASSERT_NE(refined, nullptr) << err;
            EXPECT_LE(again, distance);
            mn_design_free(refined);
        }
        mn_design_free(design);
    }
    EXPECT_FALSE(json[0].empty());
    EXPECT_EQ(json[0], json[1]);
}

// With 600 seconds allowed, the search runs until it is cancelled. The callback either returns 1
// to stop it, or sets the cancel flag and returns 0. Either way a design with a positive distance
// and a positive sample count must come back.
TEST(MnMatch, CancelByCallbackOrFlagKeepsTheBestDesignSoFar) {
    const std::vector<float> tone = Tone(22050, 1, 22050, 0.5);
    for (bool by_flag : {false, true}) {
        SCOPED_TRACE(by_flag);
        struct State {
            int flag = 0;
            int calls = 0;
            bool by_flag = false;
        } state;
        state.by_flag = by_flag;
        mn_match_options options;
        mn_match_options_init(&options);
        options.seconds = 600.0;
        // options.cancel points at state.flag, so state must outlive the mn_match call, as it does
        // here.
        options.cancel = &state.flag;
        auto progress = [](const mn_match_progress* p, void* user) -> int {
            State* s = static_cast<State*>(user);
            EXPECT_GE(p->evaluations, 0);
            ++s->calls;
            if (s->by_flag) {
                // An atomic store, because the search reads the flag through options.cancel while
                // it runs.
                __atomic_store_n(&s->flag, 1, __ATOMIC_RELAXED);
                return 0;
            }
            return 1;
        };
        double distance = -1.0;
        char err[256] = "";
        mn_design* design = mn_match(tone.data(), 22050, 1, 22050, &options, progress, &state,
                                     &distance, err, sizeof err);
        ASSERT_NE(design, nullptr) << err;
        EXPECT_GT(state.calls, 0);
        EXPECT_GT(distance, 0.0);
        EXPECT_GT(mn_design_sample_count(design), 0);
        mn_design_free(design);
    }
}

// Each case breaks one input: silence, a single frame, 0 channels, a 500 Hz rate, or null samples.
// The error must begin with the given words, which rfind at position 0 checks.
TEST(MnMatch, RefusesTargetsItCannotMatch) {
    // One second of zeros at 44100 Hz, which must be refused as silent.
    const std::vector<float> silence(44100, 0.0f);
    const std::vector<float> tone = Tone(44100, 1, 100, 0.5);
    struct Case {
        const float* samples;
        size_t frames;
        int channels, rate;
        const char* words;
    } const cases[] = {
        {silence.data(), 44100, 1, 44100, "samples: silent"},
        {tone.data(), 1, 1, 44100, "samples: too short to match (1 sample"},
        {tone.data(), 100, 0, 44100, "samples: unsupported format"},
        {tone.data(), 100, 1, 500, "samples: unsupported format"},
        {nullptr, 100, 1, 44100, "samples: NULL"},
    };
    mn_match_options options;
    mn_match_options_init(&options);
    options.evaluations = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        char err[256] = "";
        EXPECT_EQ(mn_match(c.samples, c.frames, c.channels, c.rate, &options, nullptr, nullptr,
                           nullptr, err, sizeof err),
                  nullptr);
        EXPECT_EQ(std::string(err).rfind(c.words, 0), 0u) << err;
    }
    char err[256] = "";
    EXPECT_EQ(
        mn_match_file("/nonexistent/a.wav", &options, nullptr, nullptr, nullptr, err, sizeof err),
        nullptr);
    // A missing WAV file gives its path and the system's message, with no "samples" prefix.
    EXPECT_EQ(std::string(err), "/nonexistent/a.wav: No such file or directory");
}

} // namespace
