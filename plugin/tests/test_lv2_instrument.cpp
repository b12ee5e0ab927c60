// The built LV2 bundle (build/lv2/murmelnoise.lv2) in the small host over lilv
// (lv2_test_host.h): designs set with patch:Set through the worker, MIDI in, blocks out,
// compared with the library's renders; state, the window's messages, bend, sustain and the
// mod wheel.
#include "plugin/tests/lv2_test_host.h"

#include <sys/stat.h>

#include <limits>

#include "engine/design/design_presets.h"
#include "plugin/engine/design_source.h"

namespace {

TEST_F(Lv2Instrument, RootNotePlaysBuildWithinOneStep) {
    NoiseDesign design = ShortHeavy();
    const std::string path = SaveDesign("heavy.qvnoise", design);
    Host host(44100);
    ASSERT_NE(host.instance, nullptr);
    host.Load(path);
    host.NoteOn(0, 69);
    const std::vector<float> pcm = host.RunFrames(22050 + 1000);
    NoiseDesign read;
    FileError error;
    ASSERT_TRUE(DesignFile_Read(path.c_str(), &read, &error));
    std::vector<uint8_t> built;
    ASSERT_TRUE(NoiseBuilder_Build(&built, &read, 2, 44100, 16, false));
    ASSERT_EQ(built.size(), 22050u * 4);
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Past the built bytes the expected value is 0, so the voice must have ended on time and
        // not ring on.
        const int built_value =
            i < built.size() / 2 ? static_cast<int16_t>(built[2 * i] | (built[2 * i + 1] << 8)) : 0;
        ASSERT_NEAR(pcm[i] * 32768.0, built_value, 1.0) << "sample " << i;
    }
    EXPECT_EQ(host.controls["load_error"], 0.0f);
}

// Event frames are per frame, but pcm is interleaved stereo. The note at frame 10 therefore lands
// at index 20, and the one at frame 37 at index 74. Note 76 is seven semitones above 69, so it is
// compared with Render at +7.
TEST_F(Lv2Instrument, NotesStartAtTheirFrameAndSum) {
    // JSON designs play as .qvnoise ones do; a 48000 Hz host renders at 48000 Hz.
    const std::string path = SaveDesign("heavy.json", ShortHeavy());
    Host host(48000);
    host.Load(path);
    host.NoteOn(10, 69);
    host.NoteOn(37, 76, 127);
    const std::vector<float> pcm = host.RunFrames(24000 + 200);
    const std::vector<float> root = Render(path, 48000, 0), fifth = Render(path, 48000, 7);
    std::vector<float> want(pcm.size(), 0.0f);
    for (size_t i = 0; i < root.size(); ++i)
        want[20 + i] += root[i];
    for (size_t i = 0; i < fifth.size(); ++i)
        want[74 + i] += fifth[i];
    for (size_t i = 0; i < pcm.size(); ++i)
        ASSERT_NEAR(pcm[i], want[i], 1e-6) << "sample " << i;
}

// Note 81 is an octave above 69. Each note gets a fresh host so the two renders do not mix.
TEST_F(Lv2Instrument, AnOctaveUpDoublesThePitchAndKeepsTheLength) {
    const std::string path = SaveDesign("sine.qvnoise", SteadySine());
    std::vector<float> at_root, octave_up;
    for (int note : {69, 81}) {
        Host host(44100);
        host.Load(path);
        host.NoteOn(0, note);
        (note == 69 ? at_root : octave_up) = host.RunFrames(44100 + 500);
    }
    ExpectPlayedAt(octave_up, Render(path, 44100, 12), 0, 1e-6f, "octave up");
    // At least 199 crossings in one second means the root is about 100 Hz, so the octave should
    // give about 400.
    EXPECT_NEAR(ZeroCrossings(octave_up), 2 * ZeroCrossings(at_root), 2);
    EXPECT_GE(ZeroCrossings(at_root), 199);
    // Both end at one second.
    EXPECT_NE(at_root[2 * 44100 - 2], 0.0f);
    EXPECT_NE(octave_up[2 * 44100 - 2], 0.0f);
    EXPECT_EQ(at_root[2 * 44100], 0.0f);
    EXPECT_EQ(octave_up[2 * 44100], 0.0f);
}

// In the default one-shot mode, the first block is run and dropped, so the kept output starts
// kBlock frames into the design. That is why the expected render begins at 2 × kBlock. The 700
// blocks run past the one-second design, and a tolerance of 0 shows the note-off changed nothing.
TEST_F(Lv2Instrument, OneShotIgnoresNoteOffAndGateReleasesOver100Ms) {
    const std::string path = SaveDesign("sine.qvnoise", SteadySine());
    const std::vector<float> whole = Render(path, 44100, 0);
    {
        Host host(44100);
        host.Load(path);
        host.NoteOn(0, 69);
        host.Run(nullptr);
        host.NoteOff(3, 69);
        std::vector<float> pcm;
        for (int b = 0; b < 700; ++b)
            host.Run(&pcm);
        ExpectPlayedAt(pcm, std::vector<float>(whole.begin() + 2 * kBlock, whole.end()), 0, 0.0f,
                       "one-shot");
    }
    Host host(44100);
    // Mode 1 is the gate mode that the second half checks. It is set before Load, so the plug-in
    // reads it from the start.
    host.controls["mode"] = 1;
    host.Load(path);
    host.NoteOn(0, 69);
    std::vector<float> pcm;
    host.Run(&pcm);
    host.NoteOff(3, 69);
    for (int b = 0; b < 100; ++b)
        host.Run(&pcm);
    // The note-off falls at frame kBlock + 3, which is 67 with 64-frame blocks. The release is
    // 4410 frames (100 ms at 44100 Hz), and only its last 441 frames (10 ms) fade. For example,
    // the output equals the render exactly up to frame 4036. It then scales linearly to 1/441 at
    // frame 4476 and is zero from frame 4477.
    const size_t off = kBlock + 3, release = 4410, fade = 441;
    for (size_t f = 0; f < off + release - fade; ++f)
        ASSERT_EQ(pcm[2 * f], whole[2 * f]) << "frame " << f << " before the fade";
    for (size_t f = off + release - fade; f < off + release; ++f) {
        ASSERT_LE(std::fabs(pcm[2 * f]), std::fabs(whole[2 * f]) + 1e-7f) << "frame " << f;
        // The factor runs from 1 at the fade's first frame down to 1/441 at its last, so the fade
        // never reaches a full step to zero.
        const float factor = static_cast<float>(off + release - f) / fade;
        ASSERT_NEAR(pcm[2 * f], whole[2 * f] * factor, 1e-3f) << "frame " << f;
    }
    for (size_t f = off + release; f < pcm.size() / 2; ++f)
        ASSERT_EQ(pcm[2 * f], 0.0f) << "frame " << f << " after the release";
}

// Sixteen notes at frame 0 fill every voice in phase. A seventeenth must take the oldest voice by
// fading it, not by cutting it at its level.
TEST_F(Lv2Instrument, TheSeventeenthNoteStealsWithoutAClick) {
    const std::string path = SaveDesign("sine.qvnoise", SteadySine());
    const float own = MaxStep(Render(path, 44100, 0));
    Host host(44100);
    host.Load(path);
    for (int i = 0; i < 16; ++i)
        host.NoteOn(0, 69);
    std::vector<float> pcm;
    host.Run(&pcm);
    host.Run(&pcm);
    // Frame 110 of a 441-frame cycle is the sine's peak: the oldest voice is at full level.
    host.NoteOn(110 - 2 * kBlock, 69);
    for (int b = 0; b < 20; ++b)
        host.Run(&pcm);
    const float peak = *std::max_element(pcm.begin(), pcm.end());
    // Sixteen in-phase voices of level 0.5 peak near 8. A bound of 15 × 0.49 still holds while one
    // of them is fading.
    EXPECT_GT(peak, 15.0f * 0.49f); // 16 voices in phase
    // Sixteen voices move by 16 own steps; the new one adds one and the fading one its fade.
    EXPECT_LE(MaxStep(pcm), 17.0f * own + 0.5f / 220.0f);
    // This keeps the bound meaningful: it must lie below the 0.5 jump a cut voice would cause.
    EXPECT_LT(17.0f * own, 0.5f); // a cut voice would jump by its level, 0.5
}

TEST_F(Lv2Instrument, VariationsRepeatAcrossRunsAndDifferAcrossNotes) {
    const std::string path = SaveDesign("heavy.qvnoise", ShortHeavy());
    // Each play uses a fresh host with the given variation and sounds note 69 three times. Each
    // note runs for 30000 frames, past the 22050-frame design, so every note ends before the next
    // starts.
    auto play = [&](int variation) {
        Host host(44100);
        host.controls["variation"] = static_cast<float>(variation);
        host.Load(path);
        std::vector<std::vector<float>> notes;
        for (int n = 0; n < 3; ++n) {
            host.NoteOn(0, 69);
            notes.push_back(host.RunFrames(30000));
        }
        return notes;
    };
    // Variation 5 twice must give identical notes, variation 6 must differ, and variation 0 must
    // repeat the plain render for every note.
    const auto first = play(5), second = play(5), other = play(6), off = play(0);
    EXPECT_EQ(first, second);
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[1], first[2]);
    EXPECT_NE(first[0], other[0]);
    EXPECT_EQ(off[0], off[1]);
    ExpectPlayedAt(off[0], Render(path, 44100, 0), 0, 0.0f, "variation off");
}

TEST_F(Lv2Instrument, AnUnreadableFileKeepsTheLastGoodDesign) {
    const std::string good = SaveDesign("good.qvnoise", ShortHeavy());
    const std::string broken = (dir_ / "broken.qvnoise").string();
    // The temporary stream writes and closes at the end of the statement, so the file is complete
    // before any load.
    std::ofstream(broken) << "QVNOISE-\x01\x02";
    const std::string junk = (dir_ / "junk.json").string();
    std::ofstream(junk) << "{ \"format\": \"murmelnoise-design\", ";
    // This path is never created, so loading it is the missing-file case.
    const std::string missing = (dir_ / "missing.qvnoise").string();
    const std::vector<float> want = Render(good, 44100, 0);

    StderrCapture log(dir_ / "stderr.txt");
    Host host(44100);
    host.Load(good);
    // After each failed load, load_error is 1 and the log names the path. A note still plays the
    // good design bit for bit.
    for (const std::string& bad : {missing, broken, junk}) {
        host.Load(bad);
        EXPECT_EQ(host.controls["load_error"], 1.0f) << bad;
        EXPECT_NE(log.Text().find(bad + ": "), std::string::npos) << bad << "\n" << log.Text();
        host.NoteOn(0, 69);
        ExpectPlayedAt(host.RunFrames(23000), want, 0, 0.0f, bad);
    }
    EXPECT_NE(log.Text().find("missing.qvnoise: No such file or directory"), std::string::npos);
    // A good load afterwards clears load_error back to 0.
    host.Load(SaveDesign("other.qvnoise", SteadySine()));
    EXPECT_EQ(host.controls["load_error"], 0.0f);
}

TEST_F(Lv2Instrument, ARestoredProjectPlaysWhenTheFileHasMoved) {
    const std::string path = SaveDesign("kept.qvnoise", ShortHeavy());
    const std::vector<float> want = Render(path, 44100, 0);
    SavedState state;
    {
        Host host(44100);
        host.Load(path);
        state.host = &host;
        ASSERT_NE(StateInterface(host), nullptr);
        // Store collects each saved key with its type and value in state.values, keyed by URI. The
        // design key holds the file's path typed as an atom Path.
        ASSERT_EQ(StateInterface(host)->save(lilv_instance_get_handle(host.instance),
                                             SavedState::Store, &state, LV2_STATE_IS_POD,
                                             host.features),
                  LV2_STATE_SUCCESS);
        const auto& design = state.values["urn:murmelnoise:instrument#design"];
        EXPECT_EQ(std::string(design.second.c_str()), path);
        EXPECT_EQ(design.first, LV2_ATOM__Path);
    }
    // Moving the file makes the restore below find nothing at the saved path.
    fs::rename(path, dir_ / "moved.qvnoise");

    StderrCapture log(dir_ / "stderr.txt");
    Host host(44100);
    // Mapping an extra URI first shifts this host's URID numbers, so the restore must go by URI
    // and not reuse the saving host's numbers.
    host.urids.Map("urn:some:other:uri"); // URIDs of another session differ
    state.host = &host;
    ASSERT_EQ(StateInterface(host)->restore(lilv_instance_get_handle(host.instance),
                                            SavedState::Retrieve, &state, 0, host.features),
              LV2_STATE_SUCCESS);
    // One block is run before the checks, so the load that restore started has taken effect by
    // then.
    host.Run(nullptr);
    EXPECT_NE(log.Text().find("kept.qvnoise: No such file or directory"), std::string::npos)
        << log.Text();
    EXPECT_EQ(host.controls["load_error"], 1.0f);
    host.NoteOn(0, 69);
    // The file is gone, yet the saved design plays. This shows the state carries the design's
    // bytes and not just its path.
    ExpectPlayedAt(host.RunFrames(23000), want, 0, 0.0f, "restored");

    // With the file back in place, the file is what plays.
    fs::rename(dir_ / "moved.qvnoise", path);
    // The file is overwritten with a different design. The render then shows whether the file or
    // the kept bytes won.
    SaveDesign("kept.qvnoise", SteadySine());
    Host again(44100);
    state.host = &again;
    ASSERT_EQ(StateInterface(again)->restore(lilv_instance_get_handle(again.instance),
                                             SavedState::Retrieve, &state, 0, again.features),
              LV2_STATE_SUCCESS);
    again.Run(nullptr);
    again.NoteOn(0, 69);
    // 45000 frames cover the one-second sine. Matching the file's render shows a readable file
    // takes precedence over the kept copy.
    ExpectPlayedAt(again.RunFrames(45000), Render(path, 44100, 0), 0, 0.0f, "file back");
    EXPECT_EQ(again.controls["load_error"], 0.0f);
}

// Zero crossings from below to above of the left channel: the frames where they happen.
std::vector<size_t> RisingCrossings(const std::vector<float>& pcm) {
    // i steps over left samples only. A sample of exactly 0 after a negative one counts as the
    // crossing, and the frame is i / 2.
    std::vector<size_t> at;
    for (size_t i = 2; i < pcm.size(); i += 2)
        if (pcm[i - 2] < 0 && pcm[i] >= 0) at.push_back(i / 2);
    return at;
}

// The shortest and longest cycle between rising crossings from frame `from` on.
std::pair<size_t, size_t> CycleRange(const std::vector<float>& pcm, size_t from) {
    // Only cycles that start at or after `from` count. If there are none, the result is {SIZE_MAX,
    // 0}. For example, crossings at frames 100, 541 and 982 with from = 0 give {441, 441}.
    const std::vector<size_t> at = RisingCrossings(pcm);
    size_t shortest = SIZE_MAX, longest = 0;
    for (size_t i = 1; i < at.size(); ++i) {
        if (at[i - 1] < from) continue;
        shortest = std::min(shortest, at[i] - at[i - 1]);
        longest = std::max(longest, at[i] - at[i - 1]);
    }
    return {shortest, longest};
}

TEST_F(Lv2Instrument, AKeptDesignOfAnySizeReachesTheWindowAndTheLogHasOneLine) {
    // Four units, every oscillator moving and every effect stage on, as JSON: larger than the
    // event output below.
    NoiseDesign design = ShortHeavy();
    for (NoiseUnit& unit : design.units) {
        // Every unit gets a filter, drive and crush, and the design-wide stages below are set as
        // well. Together they make the kept JSON larger than one 1024-byte output buffer.
        unit.filter = {NOISE_FILTER_LOWPASS, 3000.0f, 400.0f, 200, 60};
        unit.drive_pct = 30;
        unit.crush = {10, 22050};
    }
    design.pitch_jump_count = 2;
    design.pitch_jumps[0] = {50, 70};
    design.pitch_jumps[1] = {120, 50};
    design.repeat_ms = 180;
    design.flanger = {1.0f, 6.0f, 50, 40};
    const std::string path = SaveDesign("four_units.json", design);
    SavedState state;
    {
        Host host(44100);
        host.Load(path);
        state.host = &host;
        ASSERT_EQ(StateInterface(host)->save(lilv_instance_get_handle(host.instance),
                                             SavedState::Store, &state, LV2_STATE_IS_POD,
                                             host.features),
                  LV2_STATE_SUCCESS);
    }
    const std::string kept = state.values["urn:distrho:design_data"].second.c_str();
    // A kept copy over 3000 bytes cannot fit in one 1024-byte event output, so it must be sent in
    // several messages.
    ASSERT_GT(kept.size(), 3000u);
    // The kept copy: the file's path, a newline, then the file's bytes in base64.
    ASSERT_NE(kept.find('\n'), std::string::npos);
    std::string decoded;
    // The bytes after the first newline must decode, and the decoded JSON must still contain the
    // flanger.
    ASSERT_TRUE(Base64_Decode(kept.substr(kept.find('\n') + 1), &decoded));
    EXPECT_NE(decoded.find("\"flanger\""), std::string::npos) << "the effects are kept";
    // With the file removed, the restore can only play the kept copy.
    fs::remove(path);

    StderrCapture log(dir_ / "stderr.txt");
    Host host(44100);
    // Capping the event output at 1024 bytes forces the kept copy to reach the window in pieces.
    host.events_out_capacity = 1024;
    state.host = &host;
    ASSERT_EQ(StateInterface(host)->restore(lilv_instance_get_handle(host.instance),
                                            SavedState::Retrieve, &state, 0, host.features),
              LV2_STATE_SUCCESS);
    // 200 blocks give the piecewise sends time to finish. After that no partial value may remain
    // in window_parts.
    for (int b = 0; b < 200; ++b)
        host.Run(nullptr);
    EXPECT_EQ(host.window["design"], path);
    EXPECT_EQ(host.window["design_data"], kept);
    EXPECT_TRUE(host.window_parts.empty());
    const int sent = host.window_messages;
    EXPECT_GT(sent, 3); // in pieces
    // A window that opens gets every value again, once.
    host.window.clear();
    // This message, with an empty value, asks for every value again. The count must exactly
    // double, so each value is sent once more and none is duplicated.
    host.FromWindow("__dpf_ui_data__", "");
    for (int b = 0; b < 200; ++b)
        host.Run(nullptr);
    EXPECT_EQ(host.window["design_data"], kept);
    EXPECT_EQ(host.window_messages, 2 * sent);
    // The kept copy plays, and the log has the one line about the missing file.
    host.NoteOn(0, 69);
    const std::vector<float> pcm = host.RunFrames(23000);
    const std::string text = log.Text();
    // Exactly one newline means a single log line for the missing file, despite the restore and
    // the resend.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("four_units.json: No such file or directory"), std::string::npos) << text;
    EXPECT_GT(MaxStep(pcm), 0.0f);
}

TEST_F(Lv2Instrument, APipeAsTheDesignIsRefusedAtOnceAndNothingWaits) {
    const std::string good = SaveDesign("good.qvnoise", ShortHeavy());
    const std::string fifo = (dir_ / "pipe.qvnoise").string();
    // 0600 gives the pipe read and write access for the owner only.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    StderrCapture log(dir_ / "stderr.txt");
    Host host(44100);
    host.Load(good);
    // The pipe is refused at once with "not a regular file", and the good design stays loaded.
    host.Load(fifo); // the worker runs on this thread: a blocking open would never return
    EXPECT_EQ(host.controls["load_error"], 1.0f);
    EXPECT_NE(log.Text().find(fifo + ": not a regular file"), std::string::npos) << log.Text();
    // The project still saves, with the pipe's path and the good design's bytes.
    SavedState state;
    state.host = &host;
    ASSERT_EQ(StateInterface(host)->save(lilv_instance_get_handle(host.instance), SavedState::Store,
                                         &state, LV2_STATE_IS_POD, host.features),
              LV2_STATE_SUCCESS);
    EXPECT_EQ(std::string(state.values["urn:murmelnoise:instrument#design"].second.c_str()), fifo);
    // rfind(x, 0) == 0 tests for a prefix. The kept copy still starts with the good file's path
    // and a newline, while the design key holds the pipe's path.
    EXPECT_EQ(state.values["urn:distrho:design_data"].second.rfind(good + "\n", 0), 0u);
    host.NoteOn(0, 69);
    ExpectPlayedAt(host.RunFrames(23000), Render(good, 44100, 0), 0, 0.0f, "after the pipe");
}

TEST_F(Lv2Instrument, PlaysAt384kHzAndRefusesRatesItCannotPlay) {
    const std::string path = SaveDesign("sine.qvnoise", SteadySine());
    Host host(384000);
    ASSERT_NE(host.instance, nullptr);
    host.Load(path);
    host.NoteOn(0, 69);
    // 384000 frames is one second at this rate, so the 100 Hz sine should give about 200
    // crossings.
    const std::vector<float> pcm = host.RunFrames(384000 + 1000);
    EXPECT_NEAR(ZeroCrossings(pcm), 200, 2); // 100 Hz for one second
    // Frame 383990 still sounds, and frame 384000, the first after one second, is silent.
    EXPECT_NE(pcm[2 * 383990], 0.0f);
    EXPECT_EQ(pcm[2 * 384000], 0.0f);
    // 400000 is above and 7999 is just below the accepted 8000..384000 Hz. At 0 the instance is
    // refused as well.
    for (double rate : {400000.0, 7999.0, 0.0}) {
        StderrCapture log(dir_ / "stderr.txt");
        Host refused(rate);
        EXPECT_EQ(refused.instance, nullptr) << rate;
        EXPECT_NE(log.Text().find("outside 8000..384000 Hz"), std::string::npos) << log.Text();
    }
}

TEST_F(Lv2Instrument, ControlValuesOutOfRangeAreLimited) {
    const std::string path = SaveDesign("sine.qvnoise", SteadySine());
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Infinities, NaN and huge values go into every control before the load. A full upward bend is
    // added too, so every limit is exercised at once.
    for (float value : {inf, -inf, nan, 1e10f, -1e10f, 3e9f}) {
        Host host(44100);
        for (const char* symbol : {"root", "mode", "gain", "variation", "bend_range"})
            host.controls[symbol] = value;
        host.Load(path);
        host.NoteOn(0, 69);
        host.Bend(10, 8191);
        const std::vector<float> pcm = host.RunFrames(4410);
        // 4.0 is a loose bound. The check is that no control value can make the output overflow or
        // turn non-finite.
        for (float x : pcm)
            ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 4.0f) << value;
    }
}

TEST_F(Lv2Instrument, PitchBendMovesSoundingNotesWithinItsRangeWithoutAClick) {
    const std::string path = SaveDesign("sine.qvnoise", SteadySine());
    const float own = MaxStep(Render(path, 44100, 0)); // the sine's steepest step
    struct Case {
        int range, bend;
        double ratio;
    };
    // Each ratio is 2^(range × bend / 12) at full deflection. For example, range 2 up gives
    // 2^(2/12) = 1.122462, range 24 up gives 4, and range 0 gives 1 whatever the bend.
    for (const Case& c : {Case{12, 8191, 2.0}, Case{12, -8192, 0.5}, Case{2, 8191, 1.122462},
                          Case{24, 8191, 4.0}, Case{0, 8191, 1.0}}) {
        Host host(44100);
        host.controls["bend_range"] = static_cast<float>(c.range);
        host.Load(path);
        host.NoteOn(0, 69);
        std::vector<float> pcm;
        for (int b = 0; b < 100; ++b)
            host.Run(&pcm);
        host.Bend(0, c.bend); // at 6400 frames, a jump of the wheel
        while (pcm.size() < 2 * 44100)
            host.Run(&pcm);
        // With a range of 0, the bend must leave the output bit for bit as the plain render.
        if (c.range == 0) ExpectPlayedAt(pcm, Render(path, 44100, 0), 0, 0.0f, "range 0");
        // Cutting at 44000 frames drops the end of the design, so its ending cannot count as a
        // step or a short cycle.
        pcm.resize(2 * 44000); // the design ends at one second, at full level
        const std::string what = "range " + std::to_string(c.range);
        // After the glide, cycles are 441 frames / ratio long.
        const auto [shortest, longest] = CycleRange(pcm, 12000);
        // For example, a ratio of 2 gives 220.5-frame cycles and a ratio of 0.5 gives 882.
        EXPECT_NEAR(shortest, 441.0 / c.ratio, 1.5) << what;
        EXPECT_NEAR(longest, 441.0 / c.ratio, 1.5) << what;
        // The wave goes on without a jump: no step beyond the steepest of the bent sine, whose
        // table is read without interpolation, so a frame moves over up to ceil(ratio)
        // entries. A cut or a phase jump would step by up to the level, 0.5.
        EXPECT_LE(MaxStep(pcm), own * std::ceil(std::max(1.0, c.ratio)) * 1.01 + 1e-4) << what;
    }
}

TEST_F(Lv2Instrument, SustainHoldsGateNotesUntilThePedalIsReleased) {
    const std::string path = SaveDesign("sine.qvnoise", SteadySine());
    const std::vector<float> whole = Render(path, 44100, 0);
    Host host(44100);
    host.controls["mode"] = 1;
    host.Load(path);
    // Controller 64 is the sustain pedal. It is pressed before the note, so the note-off at frame
    // 20 is held.
    host.Controller(0, 64, 127);
    host.NoteOn(0, 69);
    host.NoteOff(20, 69);
    std::vector<float> pcm;
    for (int b = 0; b < 300; ++b) // 19200 frames, far beyond the 4410 of a release
        host.Run(&pcm);
    // Held by the pedal, the gate note must equal the plain render exactly, long after a release
    // would have ended.
    ExpectPlayedAt(pcm, std::vector<float>(whole.begin(), whole.begin() + pcm.size()), 0, 0.0f,
                   "held by the pedal");
    host.Controller(5, 64, 0);
    for (int b = 0; b < 100; ++b)
        host.Run(&pcm);
    // The pedal goes up at frame 5 of block 301, which is frame 19205. It still sounds 500 frames
    // before the release ends and is silent from frame up + 4410.
    const size_t up = 300 * kBlock + 5, release = 4410;
    EXPECT_NE(pcm[2 * (up + release - 500)], 0.0f);
    for (size_t f = up + release; f < pcm.size() / 2; ++f)
        ASSERT_EQ(pcm[2 * f], 0.0f) << "frame " << f << " after the release";
    // One-shot notes are not affected: they play to their end either way.
}

TEST_F(Lv2Instrument, TheModWheelAddsVibratoWithoutAClick) {
    const std::string path = SaveDesign("sine.qvnoise", SteadySine());
    std::vector<float> plain = Render(path, 44100, 0);
    plain.resize(2 * 44000);
    Host host(44100);
    host.Load(path);
    host.NoteOn(0, 69);
    // Controller 1 is the mod wheel, here at full. It is set at frame 0 together with the note.
    host.Controller(0, 1, 127);
    const std::vector<float> pcm = host.RunFrames(44000); // the design ends at one second
    // Half a semitone either way: cycles from 441 / 2^(0.5/12) to 441 * 2^(0.5/12) frames.
    const auto [shortest, longest] = CycleRange(pcm, 4410);
    EXPECT_LT(shortest, 431u);
    EXPECT_GT(longest, 451u);
    EXPECT_GT(shortest, 425u);
    EXPECT_LT(longest, 457u);
    // The vibrato swings both ways, so the mean pitch stays at 100 Hz and the crossing count near
    // 200.
    EXPECT_NEAR(ZeroCrossings(pcm), 200, 4);
    // No jump: a frame moves over at most two table entries (see the bend test).
    EXPECT_LE(MaxStep(pcm), MaxStep(plain) * 2.02f + 1e-4f);
    // The plain render checks that the CycleRange measure itself gives 441 ± 1 without vibrato.
    const auto [plain_shortest, plain_longest] = CycleRange(plain, 4410);
    EXPECT_GE(plain_shortest, 440u);
    EXPECT_LE(plain_longest, 442u);
}

TEST_F(Lv2Instrument, EveryFactoryPresetIsAnLv2PresetThatPlaysItsDesign) {
    LilvNode* preset_class = lilv_new_uri(Host::world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri(Host::world, LILV_NS_RDFS "label");
    // This lists every resource the plug-in links to as a preset. There must be exactly one for
    // each factory design preset.
    LilvNodes* presets = lilv_plugin_get_related(Host::plugin, preset_class);
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(lilv_nodes_size(presets), static_cast<unsigned>(kDesignPresetCount));
    std::map<std::string, const LilvNode*> by_label;
    LILV_FOREACH(nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(Host::world, preset);
        LilvNodes* labels = lilv_world_find_nodes(Host::world, preset, label, nullptr);
        ASSERT_NE(labels, nullptr);
        // The presets are keyed by their first rdfs:label. The node pointers are borrowed from
        // `presets`, which is freed only at the end.
        by_label[lilv_node_as_string(lilv_nodes_get_first(labels))] = preset;
        lilv_nodes_free(labels);
    }
    for (const DesignPreset& p : kDesignPresets) {
        SCOPED_TRACE(p.name);
        ASSERT_EQ(by_label.count(p.name), 1u);
        Host host(44100);
        // A fresh host for each preset maps the state's URIs with its own map. The LilvState is
        // freed right after restore.
        LilvState* state = lilv_state_new_from_world(Host::world, &host.map, by_label[p.name]);
        ASSERT_NE(state, nullptr);
        lilv_state_restore(state, host.instance, nullptr, nullptr, 0, host.features);
        lilv_state_free(state);
        host.NoteOn(0, 69);
        // The preset's file, as the library renders it, at the root note.
        const std::string path = std::string(MURMEL_PRESET_DIR "/") + p.file_name;
        const std::vector<float> want = Render(path, 44100, 0);
        // 100 extra frames check that the preset's note ends with its file.
        const std::vector<float> got = host.RunFrames(want.size() / 2 + 100);
        ExpectPlayedAt(got, want, 0, 0.0f, p.name);
        // A window that opens shows it by its file name.
        for (int b = 0; b < 4; ++b)
            host.Run(nullptr);
        // The kept copy starts with the bare file name and a newline, not a full path.
        EXPECT_EQ(host.window["design_data"].rfind(std::string(p.file_name) + "\n", 0), 0u);
    }
    lilv_nodes_free(presets);
    lilv_node_free(label);
    lilv_node_free(preset_class);
}

} // namespace
