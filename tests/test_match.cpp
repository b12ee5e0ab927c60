// The sound match: the distance's properties, the search's renders and space, its determinism
// across thread counts, that it finds a one-unit design, cancel, and the targets it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/design/design_file.h"
#include "engine/design/design_random.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "engine/match/match_distance.h"
#include "engine/match/match_search.h"
#include "engine/match/match_space.h"
#include "engine/match/match_target.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/sound_export.h"
#include "tests/support/test_files.h"

namespace {

// Samples at the match rate, `kMatchRate`, so the tone can be compared directly with a target's
// samples.
std::vector<float> Sine(double hz, int32_t count, double amplitude = 0.5) {
    std::vector<float> out(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / kMatchRate));
    return out;
}

// Takes each buffer's length from its vector, so sounds of different lengths are compared as they
// stand.
double Distance(const std::vector<float>& a, const std::vector<float>& b) {
    return Match_SoundDistance(a.data(), static_cast<int32_t>(a.size()), b.data(),
                               static_cast<int32_t>(b.size()));
}

// A 16-bit WAV of `frames` frames of a 440 Hz tone (or silence) at `rate`.
bool WriteTone(const std::string& path, int32_t rate, int32_t channels, int32_t frames,
               double amplitude = 0.5) {
    // The buffer starts silent at the given rate, depth and length, and is then filled frame by
    // frame; an amplitude of 0 keeps it silent.
    PcmBuffer pcm;
    if (!PcmBuffer_CreateSilent(&pcm, channels, rate, 16, frames)) return false;
    for (int32_t f = 0; f < frames; ++f) {
        const int16_t v =
            static_cast<int16_t>(amplitude * 32767 * std::sin(2.0 * M_PI * 440 * f / rate));
        for (int32_t c = 0; c < channels; ++c) {
            // Samples are interleaved, two bytes each: in stereo, frame 3 channel 1 starts at byte
            // (3·2 + 1)·2 = 14, with the low byte first.
            const size_t at = (static_cast<size_t>(f) * channels + c) * 2;
            pcm.data[at] = static_cast<uint8_t>(v & 0xff);
            pcm.data[at + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
        }
    }
    return PcmBuffer_WriteWav(path.c_str(), &pcm, "t");
}

// The design of one sine unit at `hz`, 0.3 s, with a short attack and a decay.
void OneUnitDesign(NoiseDesign* design, float hz) {
    // All `kMatchUnits` units are allocated, but only unit 0 is enabled and shaped; the others
    // keep their allocated state.
    ASSERT_TRUE(NoiseDesign_Allocate(design, kMatchUnits, kNoiseEditorPointCount));
    // 13230 samples is 0.3 s at 44100 Hz.
    design->sample_count = 13230;
    NoiseUnit& unit = design->units[0];
    unit.enabled = 1;
    unit.point_count = 3;
    // The volume goes from 100 % to 60 % and down to 0, which gives the attack and decay.
    unit.points[0] = {10, 100};
    unit.points[1] = {100, 60};
    unit.points[2] = {190, 0};
    unit.main_osc = {NOISE_WAVE_SINE, hz, 100.0f, 0.0f, 0};
}

// Uses EXPECT rather than ASSERT so a helper returning a value still compiles; on a refusal the
// failure is recorded and the target is returned as it is.
MatchTarget TargetOf(const NoiseDesign& design) {
    MatchTarget target;
    EXPECT_TRUE(MatchTarget_FromDesign(design, &target));
    return target;
}

// The design is saved to a file in the temporary directory and read back, so two designs can be
// compared byte for byte in their saved form.
std::vector<uint8_t> DesignBytes(NoiseDesign* design, const testfiles::TempDir& dir,
                                 const std::string& name) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(NoiseFile_Save(path.c_str(), design));
    return testfiles::ReadFile(path);
}

// Three sounds of different lengths: a 440 Hz sine, a quieter and shorter 660 Hz sine, and 15000
// seeded random values in [−0.5, 0.5].
TEST(MatchDistance, IsZeroForIdenticalSoundsAndSymmetric) {
    const std::vector<float> a = Sine(440, 22050);
    const std::vector<float> b = Sine(660, 11025, 0.2);
    std::vector<float> noise(15000);
    DesignRandom random;
    DesignRandom_Seed(&random, 3);
    for (float& v : noise)
        v = static_cast<float>(DesignRandom_Int(&random, -1000, 1000)) / 2000.0f;
    // The cast gives the non-const `&noise` the same pointer type as `&a` and `&b`, so the braced
    // list has a single element type.
    for (const std::vector<float>* s : {&a, &b, static_cast<const std::vector<float>*>(&noise)})
        EXPECT_EQ(Distance(*s, *s), 0.0);
    const std::pair<const std::vector<float>*, const std::vector<float>*> pairs[] = {
        {&a, &b}, {&a, &noise}, {&b, &noise}};
    for (const auto& [x, y] : pairs) {
        const double d = Distance(*x, *y);
        EXPECT_GT(d, 1.0);
        // The distance must be exactly the same whichever sound comes first.
        EXPECT_EQ(d, Distance(*y, *x));
    }
}

// Each of the three sweeps starts `last` at zero again, and each distance must exceed the one
// before: more detuning, a shorter sound and a quieter sound each move farther from the base.
TEST(MatchDistance, GrowsWithDetuningLengthAndLevel) {
    const std::vector<float> base = Sine(440, 22050);
    double last = 0.0;
    for (double ratio : {1.01, 1.03, 1.1, 1.3, 2.0}) {
        SCOPED_TRACE(ratio);
        const double d = Distance(base, Sine(440 * ratio, 22050));
        EXPECT_GT(d, last);
        last = d;
    }
    last = 0.0;
    for (int32_t count : {20000, 15000, 8000, 2000}) {
        SCOPED_TRACE(count);
        const double d = Distance(base, Sine(440, count));
        EXPECT_GT(d, last);
        last = d;
    }
    last = 0.0;
    for (double amplitude : {0.4, 0.2, 0.05}) {
        SCOPED_TRACE(amplitude);
        const double d = Distance(base, Sine(440, 22050, amplitude));
        EXPECT_GT(d, last);
        last = d;
    }
}

// `got` starts at 7.0 everywhere, so any sample that Match_Render leaves unwritten makes the
// vectors differ; equality is exact, not within a tolerance.
TEST(MatchRender, GivesTheBuildersSamplesWithoutItsAllocation) {
    DesignRandom random;
    DesignRandom_Seed(&random, 11);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        NoiseDesign design;
        ASSERT_TRUE(DesignRandom_Randomize(&random, &design));
        NoiseDesign_Clamp(&design);
        const int64_t frames = NoiseBuilder_RenderFrames(design.sample_count, kMatchRate);
        std::vector<float> expected(static_cast<size_t>(frames)), got(expected.size(), 7.0f);
        ASSERT_TRUE(NoiseBuilder_Render(design, 1, kMatchRate, 32, expected.data(), false));
        EXPECT_EQ(Match_Render(design, got.data()), frames);
        EXPECT_EQ(got, expected);
    }
}

// Every effect stage at once, on random designs: the search's path (unit states plus delay lines
// allocated once) gives the builder's samples, and keeps giving them when its flanger is reused.
TEST(MatchRender, GivesTheBuildersSamplesWithEveryEffectThroughReusedDelayLines) {
    // One flanger state serves all eight designs, so anything left in its delay lines from one
    // render would show up as a mismatch in the next.
    DesignRandom random;
    DesignRandom_Seed(&random, 23);
    NoiseFlangerState flanger;
    ASSERT_TRUE(NoiseFlangerState_Allocate(&flanger));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        NoiseDesign design;
        ASSERT_TRUE(DesignRandom_Randomize(&random, &design));
        for (NoiseUnit& unit : design.units) {
            // The settings vary with `i`: filter modes 1 to 3 in turn, a sweep on odd `i` only,
            // and a crush rate of 0 on even `i`.
            unit.filter.mode = 1 + i % 3;
            unit.filter.cutoff_hz = 300.0f + 400.0f * i;
            unit.filter.cutoff_end_hz = 5000.0f;
            unit.filter.sweep_ms = 200 * (i % 2);
            unit.filter.resonance_pct = 10 * i;
            unit.drive_pct = 20 + 5 * i;
            unit.crush.bits = 4 + i;
            unit.crush.rate_hz = i % 2 == 0 ? 0 : 3000 + 1000 * i;
        }
        design.pitch_jump_count = 2;
        design.pitch_jumps[0] = {50, 70};
        design.pitch_jumps[1] = {120, -120};
        design.repeat_ms = i % 2 == 0 ? 0 : 90;
        design.flanger = {1.0f + i, 8.0f, -60 + 15 * i, 50};
        // Clamping comes after the edits, so both render paths see the same design with every
        // value in bounds.
        NoiseDesign_Clamp(&design);
        const int64_t frames = NoiseBuilder_RenderFrames(design.sample_count, kMatchRate);
        std::vector<float> expected(static_cast<size_t>(frames)), got(expected.size(), 7.0f);
        ASSERT_TRUE(NoiseBuilder_Render(design, 1, kMatchRate, 32, expected.data(), false));
        EXPECT_EQ(Match_Render(design, got.data(), &flanger), frames);
        EXPECT_EQ(got, expected);
    }
}

// Decoding a point, encoding the design and decoding again must give back the same audible
// settings; the point's values are drawn in [0, 1] in steps of 1e-6.
TEST(MatchSpace, DecodedDesignsSurviveEncodingAndOwnFunctionsAreAccurate) {
    NoiseDesign first, second;
    ASSERT_TRUE(NoiseDesign_Allocate(&first, kMatchUnits, kNoiseEditorPointCount));
    ASSERT_TRUE(NoiseDesign_Allocate(&second, kMatchUnits, kNoiseEditorPointCount));
    DesignRandom random;
    DesignRandom_Seed(&random, 5);
    std::vector<double> x(kMatchParamCount), y(kMatchParamCount);
    testfiles::TempDir dir;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        for (double& v : x)
            v = DesignRandom_Int(&random, 0, 1000000) / 1000000.0;
        MatchSpace_Decode(x.data(), 30000, 45000, &first);
        MatchSpace_Encode(first, 30000, y.data());
        MatchSpace_Decode(y.data(), 30000, 45000, &second);
        // Only the units that sound are compared by their file; the frequencies may differ in
        // the last float bit after the log and exp.
        EXPECT_EQ(first.sample_count, second.sample_count);
        for (int32_t u = 0; u < kMatchUnits; ++u) {
            EXPECT_EQ(first.units[u].enabled, second.units[u].enabled);
            EXPECT_EQ(first.units[u].main_osc.type, second.units[u].main_osc.type);
            EXPECT_NEAR(first.units[u].main_osc.frequency_hz, second.units[u].main_osc.frequency_hz,
                        first.units[u].main_osc.frequency_hz * 1e-5);
            EXPECT_EQ(first.units[u].volume_osc.type, second.units[u].volume_osc.type);
            EXPECT_EQ(first.units[u].points[1].volume_pct, second.units[u].points[1].volume_pct);
            EXPECT_EQ(first.units[u].filter.mode, second.units[u].filter.mode);
            EXPECT_EQ(first.units[u].drive_pct, second.units[u].drive_pct);
            EXPECT_EQ(first.units[u].crush.bits, second.units[u].crush.bits);
            // Only whether the crush rate is on is compared, not its value.
            EXPECT_EQ(first.units[u].crush.rate_hz != 0, second.units[u].crush.rate_hz != 0);
            // A stage that is off keeps a fresh unit's values (no newer file version for it).
            if (first.units[u].filter.mode == NOISE_FILTER_OFF) {
                EXPECT_EQ(first.units[u].filter.cutoff_hz, NoiseFilter{}.cutoff_hz);
            }
        }
        EXPECT_EQ(first.pitch_jump_count, second.pitch_jump_count);
        for (int32_t j = 0; j < first.pitch_jump_count; ++j)
            EXPECT_EQ(first.pitch_jumps[j].semitones_tenths,
                      second.pitch_jumps[j].semitones_tenths);
        EXPECT_EQ(first.repeat_ms > 0, second.repeat_ms > 0);
        EXPECT_EQ(first.flanger.delay_ms > 0.0f, second.flanger.delay_ms > 0.0f);
        EXPECT_EQ(first.flanger.mix_pct, second.flanger.mix_pct);
        // A flanger without delay must also carry no mix.
        if (first.flanger.delay_ms == 0.0f) {
            EXPECT_EQ(first.flanger.mix_pct, 0);
        }
    }
    // A design without stages encodes them off, and its point decodes without them again.
    NoiseDesign plain;
    ASSERT_TRUE(DesignRandom_Randomize(&random, &plain));
    NoiseDesign_Clamp(&plain);
    for (NoiseUnit& unit : plain.units) {
        unit.filter = NoiseFilter{};
        unit.drive_pct = 0;
        unit.crush = NoiseCrush{};
    }
    plain.pitch_jump_count = 0;
    plain.repeat_ms = 0;
    plain.flanger = NoiseFlanger{};
    MatchSpace_Encode(plain, plain.sample_count, x.data());
    MatchSpace_Decode(x.data(), plain.sample_count, plain.sample_count * 2, &first);
    EXPECT_FALSE(NoiseDesign_UsesEffects(first));
    // The values run from 1e-300 to 1e12; the log must agree with std::log2 to 1e-9 absolute, and
    // the exp must come back to each value within 1e-12 of it.
    for (double v : {1e-300, 1e-8, 0.3, 1.0, 1.5, 2.0, 1000.0, 1e12}) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(Match_Log2(v), std::log2(v), 1e-9);
        EXPECT_NEAR(Match_Exp2(std::log2(v)), v, v * 1e-12);
    }
}

TEST(MatchSearch, TheSameSeedAndBudgetGiveTheSameDesignOnOneAndTwoThreads) {
    NoiseDesign source;
    DesignRandom random;
    DesignRandom_Seed(&random, 21);
    ASSERT_TRUE(DesignRandom_Randomize(&random, &source));
    NoiseDesign_Clamp(&source);
    // Limiting the source to 20000 samples keeps every render of the search short.
    if (source.sample_count > 20000) source.sample_count = 20000;
    const MatchTarget target = TargetOf(source);
    testfiles::TempDir dir;
    // 300: several generations of the halving, the last one cut short; 1500: every step of
    // the search (screening, halving, sweeps and polish).
    for (int64_t budget : {300, 1500}) {
        SCOPED_TRACE(budget);
        std::vector<uint8_t> bytes[2];
        double distance[2] = {};
        for (int32_t threads : {1, 2}) {
            MatchOptions options;
            options.evaluations = budget;
            options.seed = 9;
            options.threads = threads;
            MatchResult result;
            std::string error;
            ASSERT_TRUE(Match_Run(target, options, nullptr, nullptr, nullptr, &result, &error))
                << error;
            EXPECT_EQ(result.evaluations, budget);
            EXPECT_FALSE(result.cancelled);
            bytes[threads - 1] = DesignBytes(
                &result.design, dir, std::to_string(budget) + "_" + std::to_string(threads));
            distance[threads - 1] = result.distance;
        }
        // One and two threads must give the same saved file bytes and the same distance, bit for
        // bit.
        EXPECT_EQ(bytes[0], bytes[1]);
        EXPECT_EQ(distance[0], distance[1]);
        // What is saved is what was measured: the .qvnoise file read back sounds exactly as
        // far from the target as the search said.
        NoiseDesign saved;
        FileError error;
        ASSERT_TRUE(DesignFile_ReadBytes(bytes[0].data(), bytes[0].size(), &saved, &error));
        // The saved bytes are read back, rendered into a target again and measured, and that
        // distance must equal the search's own to the last bit.
        EXPECT_EQ(Distance(target.samples, TargetOf(saved).samples), distance[0]);
    }
}

// A one-unit sine is found to below 3 dB within 3000 evaluations (the same sine 15 % sharp is
// farther than that), and the distance reported is the result's.
TEST(MatchSearch, FindsAOneUnitDesign) {
    NoiseDesign source;
    // 523 Hz against 600 Hz is about 14.7 % sharp, and that sine must lie farther than 3, so a
    // result below 3 has the pitch right.
    OneUnitDesign(&source, 523.0f);
    const MatchTarget target = TargetOf(source);
    MatchOptions options;
    options.evaluations = 3000;
    options.seed = 1;
    MatchResult result;
    std::string error;
    ASSERT_TRUE(Match_Run(target, options, nullptr, nullptr, nullptr, &result, &error)) << error;
    EXPECT_LT(result.distance, 3.0);
    NoiseDesign detuned;
    OneUnitDesign(&detuned, 600.0f);
    EXPECT_GT(Distance(target.samples, TargetOf(detuned).samples), 3.0);
    const MatchTarget found = TargetOf(result.design);
    // Rendering the result's design again must give the distance the search reported, within 1e-9.
    EXPECT_NEAR(Distance(target.samples, found.samples), result.distance, 1e-9);
}

// Tones low and high are found as well: the screening tunes drawn designs to the target's
// strongest partial, so 3000 evaluations reach below 3 dB (each tone 15 % sharp is farther).
TEST(MatchSearch, FindsOneUnitTonesLowAndHigh) {
    // A 1.15 factor makes the sharp tones 126.5 Hz and 2875 Hz.
    for (float hz : {110.0f, 2500.0f}) {
        SCOPED_TRACE(hz);
        NoiseDesign source;
        OneUnitDesign(&source, hz);
        const MatchTarget target = TargetOf(source);
        NoiseDesign sharp;
        OneUnitDesign(&sharp, hz * 1.15f);
        EXPECT_GT(Distance(target.samples, TargetOf(sharp).samples), 3.0);
        MatchOptions options;
        options.evaluations = 3000;
        options.seed = 3;
        MatchResult result;
        std::string error;
        ASSERT_TRUE(Match_Run(target, options, nullptr, nullptr, nullptr, &result, &error))
            << error;
        EXPECT_LT(result.distance, 3.0);
    }
}

// The progress callback cancels: the search stops long before its budget and keeps the best
// design so far; a cancel from another thread does the same.
TEST(MatchSearch, CancelKeepsTheBestDesignSoFar) {
    NoiseDesign source;
    OneUnitDesign(&source, 300.0f);
    const MatchTarget target = TargetOf(source);
    for (bool from_thread : {false, true}) {
        SCOPED_TRACE(from_thread);
        // Shared between the progress callback and the cancelling thread through `user`, so its
        // counters are atomic.
        struct State {
            std::atomic<bool> cancel{false};
            std::atomic<int> reports{0};
            bool from_thread = false;
        } state;
        state.from_thread = from_thread;
        std::thread canceller;
        if (from_thread) {
            // The thread spins until the first report, so the cancel arrives only after the search
            // has started reporting.
            canceller = std::thread([&] {
                while (state.reports.load() == 0)
                    std::this_thread::yield();
                state.cancel.store(true);
            });
        }
        MatchOptions options;
        // A budget of 1e8 is far beyond what runs here, so stopping early can come only from the
        // cancel.
        options.evaluations = 100000000;
        MatchResult result;
        std::string error;
        auto progress = [](const MatchProgress& p, void* user) {
            State* s = static_cast<State*>(user);
            EXPECT_NE(p.best, nullptr);
            // fetch_add returns the count before the increment, so only the first report sets the
            // cancel, and only when no thread does.
            if (s->reports.fetch_add(1) == 0 && !s->from_thread) s->cancel.store(true);
        };
        // A cancelled search still returns true and fills the result with the best design so far.
        ASSERT_TRUE(Match_Run(target, options, &state.cancel, progress, &state, &result, &error));
        if (canceller.joinable()) canceller.join();
        EXPECT_TRUE(result.cancelled);
        EXPECT_GT(result.evaluations, 0);
        EXPECT_LT(result.evaluations, options.evaluations);
        // A distance below 1e9 shows that a measured design was kept.
        EXPECT_LT(result.distance, 1e9);
        // The kept design has the full `kMatchUnits` units.
        EXPECT_EQ(result.design.unit_count, kMatchUnits);
    }
}

TEST(MatchTarget, ReadsSoundsOfAnyRateChannelsAndTypeAndRefusesWhatCannotBeMatched) {
    testfiles::TempDir dir;
    // Five WAVs: 1 s mono at 8 kHz, 0.5 s stereo at 44100 Hz, 1 s of silence, a single frame, and
    // 600 s at 1000 Hz; the FLAC and Ogg copies come from the stereo one.
    ASSERT_TRUE(WriteTone(dir.File("8k_mono.wav"), 8000, 1, 8000));
    ASSERT_TRUE(WriteTone(dir.File("stereo.wav"), 44100, 2, 22050));
    ASSERT_TRUE(WriteTone(dir.File("silence.wav"), 44100, 1, 44100, 0.0));
    ASSERT_TRUE(WriteTone(dir.File("one.wav"), 44100, 1, 1));
    ASSERT_TRUE(WriteTone(dir.File("ten_minutes.wav"), 1000, 1, 600 * 1000));
    PcmBuffer pcm;
    ASSERT_TRUE(PcmBuffer_ReadWav(dir.File("stereo.wav").c_str(), &pcm));
    ASSERT_TRUE(
        SoundExport_Save(dir.File("tone.flac").c_str(), &pcm, SoundFileType::kFlac, "t", nullptr));
    ASSERT_TRUE(SoundExport_Save(dir.File("tone.ogg").c_str(), &pcm, SoundFileType::kOggVorbis, "t",
                                 nullptr));
    ASSERT_TRUE(testfiles::WriteFile(dir.File("text.wav"), {'h', 'e', 'l', 'l', 'o'}));
    // A FIFO with a sound file's name but no regular file behind it.
    ASSERT_EQ(mkfifo(dir.File("fifo.wav").c_str(), 0600), 0);

    struct Case {
        const char* name;
        int32_t design_samples; // 0: refused
        FileErrorKind kind;
        const char* words; // in the reason
    } const cases[] = {
        {"8k_mono.wav", 44100, FileErrorKind::kNone, ""},
        {"stereo.wav", 22050, FileErrorKind::kNone, ""},
        {"tone.flac", 22050, FileErrorKind::kNone, ""},
        {"tone.ogg", 22050, FileErrorKind::kNone, ""},
        {"silence.wav", 0, FileErrorKind::kMalformed, "silent"},
        {"one.wav", 0, FileErrorKind::kMalformed, "too short to match (1 sample"},
        {"ten_minutes.wav", 0, FileErrorKind::kTooLarge, "600.0 seconds long"},
        {"text.wav", 0, FileErrorKind::kMalformed, ""},
        {"fifo.wav", 0, FileErrorKind::kNotRegularFile, ""},
        {"missing.wav", 0, FileErrorKind::kCannotOpen, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchTarget target;
        FileError error;
        const bool ok = MatchTarget_Read(dir.File(c.name).c_str(), &target, &error);
        // A case is meant to succeed exactly when it gives a positive design length.
        EXPECT_EQ(ok, c.design_samples > 0);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_NE(FileError_Text(error).find(c.words), std::string::npos) << FileError_Text(error);
        if (ok) {
            // One second of 8 kHz sound becomes 44100 design samples, and half a second at 44100
            // Hz becomes 22050, whatever the channels or file type.
            EXPECT_EQ(target.design_samples, c.design_samples);
            // The target holds about half as many samples as its design length, within two
            // samples.
            EXPECT_NEAR(static_cast<double>(target.samples.size()), c.design_samples / 2.0, 2.0);
            // The tone survives the conversions: it is near a clean 440 Hz sine.
            const std::vector<float> tone = Sine(440, static_cast<int32_t>(target.samples.size()));
            // Each readable file must stay within 3 of a clean 440 Hz sine at the match rate,
            // through resampling, channel mixing and lossy compression.
            EXPECT_LT(Distance(target.samples, tone), 3.0);
        } else {
            // A refused target is left without samples.
            EXPECT_TRUE(target.samples.empty());
        }
    }
}

} // namespace
