// The chooser's preview without Qt: file kinds, panel texts, the play started through the
// mixer (test back-end) with the loop and Fold rules, and failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "engine/output/voice_mixer.h"
#include "engine/sources/chooser/preview_loader.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/sound_export.h"
#include "tests/support/stream_capture.h"
#include "tests/support/stream_test_backend.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

// Appends the name to the folder given by MURMEL_TEST_DATA_DIR with a slash between them, so the
// macro must expand to a string literal and "x.qvvoice" becomes that folder followed by
// "/x.qvvoice".
std::string Fixture(const char* name) {
    return std::string(MURMEL_TEST_DATA_DIR) + "/" + name;
}

// Anything beyond the mixer's idle offset of 0 / 256.
bool Sounds(const std::vector<int16_t>& samples) {
    // The loop returns true at the first sample that is neither 0 nor 256, so {0, 256, 0} counts
    // as silence and {0, 10000} as sound; an empty vector also counts as silence.
    for (int16_t s : samples)
        if (s != 0 && s != 256) return true;
    return false;
}

// The table shows the rule from both sides: a kind is reported only when the request's set
// includes it. Case does not matter ("A.WAV", "b.QvNoise"), and FLAC, OGG and OGA fall under the
// WAV kind. Only the last path component's extension counts, so "a.wav.bak", a folder named
// "sounds.wav" and a bare "wav" give CHOOSER_NONE, as "a.mp3" does even with every kind allowed.
TEST(PreviewKind, ByExtensionWhenTheRequestListsIt) {
    const struct {
        const char* name;
        ChooserKinds kinds;
        ChooserKind kind;
    } cases[] = {
        {.name = "a.wav", .kinds = ChooserKinds::kWav, .kind = CHOOSER_WAV},
        {.name = "/x/A.WAV", .kinds = ChooserKinds::kWav, .kind = CHOOSER_WAV},
        {.name = "a.flac", .kinds = ChooserKinds::kWav, .kind = CHOOSER_WAV},
        {.name = "a.OGG", .kinds = ChooserKinds::kWav, .kind = CHOOSER_WAV},
        {.name = "a.oga", .kinds = ChooserKinds::kWav, .kind = CHOOSER_WAV},
        {.name = "a.flac",
         .kinds = ChooserKinds::kDesign | ChooserKinds::kVoice,
         .kind = CHOOSER_NONE},
        {.name = "a.mp3", .kinds = kChooserKindsAll, .kind = CHOOSER_NONE},
        {.name = "a.wav", .kinds = ChooserKinds::kDesign, .kind = CHOOSER_NONE},
        {.name = "b.qvnoise", .kinds = ChooserKinds::kDesign, .kind = CHOOSER_DESIGN},
        {.name = "b.QvNoise", .kinds = kChooserKindsAll, .kind = CHOOSER_DESIGN},
        {.name = "c.qvvoice", .kinds = ChooserKinds::kVoice, .kind = CHOOSER_VOICE},
        {.name = "c.qvvoice",
         .kinds = ChooserKinds::kWav | ChooserKinds::kDesign,
         .kind = CHOOSER_NONE},
        {.name = "a.wav.bak", .kinds = kChooserKindsAll, .kind = CHOOSER_NONE},
        {.name = "/sounds.wav/readme", .kinds = kChooserKindsAll, .kind = CHOOSER_NONE},
        {.name = "wav", .kinds = kChooserKindsAll, .kind = CHOOSER_NONE},
    };
    for (const auto& c : cases) {
        // Labels each case with its name so a failed expectation shows which row broke.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Preview_KindOfFile(c.name, c.kinds), c.kind);
    }
}

// Each test gets a fresh stream of 2 channels, 44100 Hz and 16 bits on the test back-end, and an
// ASSERT failure in SetUp stops the test before its body runs. TearDown works in reverse: it
// clears the preview, releases the stream, then turns the test back-end off, so the next test
// starts with no voice and no open stream.
class PreviewTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(OpenTestStream(2, 44100, 16)); }
    void TearDown() override {
        Preview_Clear(&voice_, &play_id_);
        SoundStream_Release();
        SoundStream_UseTestBackend(false);
    }

    std::string WriteWav(const char* name, int32_t channels, int32_t rate, int32_t bits,
                         int32_t frames) {
        PcmBuffer pcm;
        EXPECT_TRUE(PcmBuffer_CreateSilent(&pcm, channels, rate, bits, frames));
        // Stepping by two with i + 1 < size keeps each byte pair inside the buffer even when the
        // byte count is odd, as an 8-bit mono file with an odd frame count gives. A zero-frame
        // buffer skips the loop and is written as an empty WAV.
        for (size_t i = 0; i + 1 < pcm.data.size(); i += 2) {
            pcm.data[i] = 0x10; // 16-bit 10000, 8-bit 0x10 / 0x27: loud either way
            pcm.data[i + 1] = 0x27;
        }
        // The file goes into the fixture's temporary folder under the given name, and that name
        // comes back in the panel text.
        const std::string path = dir_.File(name);
        EXPECT_TRUE(PcmBuffer_WriteWav(path.c_str(), &pcm, "qvNoise v0712 "));
        return path;
    }

    // Clears any earlier preview first, so every Load starts from an empty voice with no play
    // running. The returned id is kept in play_id_ so that a later Clear or TearDown can stop it.
    PreviewResult Load(const std::string& path, ChooserKind kind, bool fold) {
        Preview_Clear(&voice_, &play_id_);
        PreviewResult result = Preview_Load(&voice_, path.c_str(), kind, fold);
        play_id_ = result.play_id;
        return result;
    }

    // Holds the written files for the whole test.
    TempDir dir_;
    // Receives the units Preview_Load builds; tests inspect it directly.
    Voice voice_;
    // -1 stands for no play; the Clear test expects it to go back to -1.
    int32_t play_id_ = -1;
};

// 88200 frames at 44100 Hz give the "2.00 sec" in the panel. The text is the file name, then
// channel word, rate, bits and seconds with two decimals, joined by "\r\n ". The same file is
// previewed once without Fold and once with it.
TEST_F(PreviewTest, StereoWavPanelAndPlay) {
    const std::string path = WriteWav("two seconds.wav", 2, 44100, 16, 88200);
    for (bool fold : {false, true}) {
        SCOPED_TRACE(fold ? "Fold" : "no Fold");
        PreviewResult r = Load(path, CHOOSER_WAV, fold);
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(r.panel, PreviewPanel::kDescription);
        EXPECT_EQ(r.description, "two seconds.wav\r\n stereo\r\n 44100 Hz\r\n 16 bps\r\n 2.00 sec");
        EXPECT_TRUE(r.playing);
        EXPECT_GT(r.play_id, 0);
        EXPECT_FALSE(r.looping);
        // Without Fold the preview is released after half a second; with it, it plays on.
        EXPECT_EQ(r.start_release_timer, !fold);
        // Fill16 takes its count in frames, as the release test's 4410 frames for 100 ms show. One
        // value beyond the mixer's idle values proves the preview reached the output.
        EXPECT_TRUE(Sounds(Fill16(512)));
        // Whatever the Fold setting, the loaded voice must hold one unit with exactly this key, a
        // tuning of 1.0 and a first tone step of 1.0.
        ASSERT_EQ(voice_.unit_count, 1);
        EXPECT_EQ(voice_.key, 0x4500);
        EXPECT_EQ(voice_.tuning, 1.0f);
        EXPECT_EQ(voice_.tones[0].step, 1.0f);
    }
    // 11025 frames at 11025 Hz make 1.00 sec. The upper-case ".WAV" is still a WAV, and the name
    // is shown as typed.
    PreviewResult mono = Load(WriteWav("m.WAV", 1, 11025, 8, 11025), CHOOSER_WAV, false);
    EXPECT_EQ(mono.panel, PreviewPanel::kDescription);
    EXPECT_EQ(mono.description, "m.WAV\r\n mono\r\n 11025 Hz\r\n 8 bps\r\n 1.00 sec");
}

// A FLAC or Ogg Vorbis file previews as the WAV it was exported from: the same panel text,
// the same play rules.
TEST_F(PreviewTest, FlacAndOggVorbisPreviewAsWavFilesDo) {
    // The WAV is written and read back so that both exports carry the same 22050 frames at 22050
    // Hz, which is the 1.00 sec in the expected text.
    const std::string wav = WriteWav("one second.wav", 2, 22050, 16, 22050);
    PcmBuffer pcm;
    ASSERT_TRUE(PcmBuffer_ReadWav(wav.c_str(), &pcm));
    for (const auto& [name, type] : {std::pair{"one second.flac", SoundFileType::kFlac},
                                     std::pair{"one second.ogg", SoundFileType::kOggVorbis}}) {
        SCOPED_TRACE(name);
        const std::string path = dir_.File(name);
        ASSERT_TRUE(SoundExport_Save(path.c_str(), &pcm, type, "t", nullptr));
        for (bool fold : {false, true}) {
            // The kind comes from Preview_KindOfFile with only kWav allowed, so this also checks
            // that .flac and .ogg map to CHOOSER_WAV before loading.
            PreviewResult r =
                Load(path, Preview_KindOfFile(path.c_str(), ChooserKinds::kWav), fold);
            EXPECT_TRUE(r.loaded);
            EXPECT_EQ(r.panel, PreviewPanel::kDescription);
            EXPECT_EQ(r.description,
                      std::string(name) + "\r\n stereo\r\n 22050 Hz\r\n 16 bps\r\n 1.00 sec");
            EXPECT_TRUE(r.playing);
            EXPECT_FALSE(r.looping);
            EXPECT_EQ(r.start_release_timer, !fold);
            EXPECT_TRUE(Sounds(Fill16(512)));
        }
    }
    // The file holds only the four-byte FLAC marker and nothing after it. It must fail with the
    // error panel and never start playing, even though its name and kind say WAV.
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("bad.flac"), {'f', 'L', 'a', 'C'}));
    PreviewResult bad = Load(dir_.File("bad.flac"), CHOOSER_WAV, false);
    EXPECT_FALSE(bad.loaded);
    EXPECT_EQ(bad.panel, PreviewPanel::kError);
    EXPECT_FALSE(bad.playing);
}

TEST_F(PreviewTest, ShortWavLoopsAndIsReleasedByTheTimer) {
    // 100 frames, 2.3 ms: loops, and the timer runs even with Fold.
    PreviewResult r = Load(WriteWav("click.wav", 1, 44100, 16, 100), CHOOSER_WAV, true);
    EXPECT_TRUE(r.loaded);
    EXPECT_TRUE(r.looping);
    EXPECT_TRUE(r.start_release_timer);
    // Discards 1000 frames, ten times the file's length, so the next check can only sound if the
    // preview loops.
    Fill16(1000);
    EXPECT_TRUE(Sounds(Fill16(256))); // still sounding far past its 100 frames
    // The timer's tick: a release of 100 ms (4410 frames), then silence.
    VoicePlayer_Stop(r.play_id, 0);
    // Lets the 4410 frames of release run out before checking for silence.
    Fill16(4410);
    EXPECT_FALSE(Sounds(Fill16(256)));
}

// Against the 100-frame test, this fixes the loop rule from the other side: 441 frames is long
// enough not to loop. With Fold that means one pass with no timer, so the output sounds within the
// first 441 frames and is idle in the 256 after them.
TEST_F(PreviewTest, LongWavWithFoldPlaysToItsEnd) {
    // 441 frames (10 ms) does not loop: with Fold it plays once through, no timer.
    PreviewResult r = Load(WriteWav("ten ms.wav", 2, 44100, 16, 441), CHOOSER_WAV, true);
    EXPECT_FALSE(r.looping);
    EXPECT_FALSE(r.start_release_timer);
    EXPECT_TRUE(Sounds(Fill16(441)));
    EXPECT_FALSE(Sounds(Fill16(256)));
}

// A file with zero frames still counts as loaded and playing, with "0.00 sec" in the panel, but
// adds nothing above the idle values.
TEST_F(PreviewTest, EmptyWavPreviewsAsSilence) {
    PreviewResult r = Load(WriteWav("empty.wav", 2, 22050, 8, 0), CHOOSER_WAV, false);
    EXPECT_TRUE(r.loaded);
    EXPECT_EQ(r.panel, PreviewPanel::kDescription);
    EXPECT_EQ(r.description, "empty.wav\r\n stereo\r\n 22050 Hz\r\n 8 bps\r\n 0.00 sec");
    EXPECT_TRUE(r.playing);
    EXPECT_FALSE(Sounds(Fill16(256)));
}

// Unlike the WAV text, a voice file's panel has no space after the line break. It loops and asks
// for the timer even with Fold on. The first 2048 frames are discarded so that only sound well
// after the start is checked.
TEST_F(PreviewTest, VoiceFile) {
    PreviewResult r = Load(Fixture("voice_coordinate.qvvoice"), CHOOSER_VOICE, true);
    EXPECT_TRUE(r.loaded);
    EXPECT_EQ(r.panel, PreviewPanel::kDescription);
    EXPECT_EQ(r.description, "voice_coordinate.qvvoice\r\n1 voice");
    EXPECT_TRUE(r.playing);
    EXPECT_TRUE(r.looping);
    EXPECT_TRUE(r.start_release_timer);
    EXPECT_EQ(voice_.tuning, 1.0f);
    Fill16(2048);
    EXPECT_TRUE(Sounds(Fill16(2048)));
}

// A design plays once yet still starts the timer with Fold on. Its 0.50 sec shows up as 22050 body
// frames, half of the stream's 44100 Hz, in the single noise unit.
TEST_F(PreviewTest, DesignFilePlaysOnceWithTheTimer) {
    PreviewResult r = Load(Fixture("qvnoise_half_second.qvnoise"), CHOOSER_DESIGN, true);
    EXPECT_TRUE(r.loaded);
    EXPECT_EQ(r.panel, PreviewPanel::kDescription);
    EXPECT_EQ(r.description, "qvnoise_half_second.qvnoise\r\n0.50 sec");
    EXPECT_TRUE(r.playing);
    EXPECT_FALSE(r.looping);
    EXPECT_TRUE(r.start_release_timer);
    ASSERT_EQ(voice_.unit_count, 1);
    EXPECT_EQ(voice_.units[0].kind, VOICE_KIND_NOISE);
    EXPECT_EQ(voice_.tones[0].body_frames, 22050);
}

TEST_F(PreviewTest, FilesThatDoNotLoad) {
    std::vector<uint8_t> voice = testfiles::ReadFile(Fixture("voice_coordinate.qvvoice"));
    // The byte offset 8 and the 30-byte cut below only make sense for this exact fixture, so its
    // size is pinned first.
    ASSERT_EQ(voice.size(), 45u);
    std::vector<uint8_t> newer = voice;
    newer[8] = 0xD0; // version 20060112
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("newer.qvvoice"), newer));
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("truncated.qvvoice"),
                                     std::vector<uint8_t>(voice.begin(), voice.begin() + 30)));
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("bad.wav"), {'R', 'I', 'F', 'F'}));
    const struct {
        std::string path;
        ChooserKind kind;
        PreviewPanel panel;
        const char* cause; // beside kError only
    } cases[] = {
        {.path = dir_.File("newer.qvvoice"),
         .kind = CHOOSER_VOICE,
         .panel = PreviewPanel::kNewFormat,
         .cause = ""},
        {.path = dir_.File("truncated.qvvoice"),
         .kind = CHOOSER_VOICE,
         .panel = PreviewPanel::kError,
         .cause = "not a voice file, or damaged"},
        {.path = Fixture("qvnoise_newer.qvnoise"),
         .kind = CHOOSER_DESIGN,
         .panel = PreviewPanel::kNewFormat,
         .cause = ""},
        {.path = Fixture("qvnoise_truncated.qvnoise"),
         .kind = CHOOSER_DESIGN,
         .panel = PreviewPanel::kError,
         .cause = "not a design file, or damaged"},
        {.path = dir_.File("bad.wav"),
         .kind = CHOOSER_WAV,
         .panel = PreviewPanel::kError,
         .cause = "not a PCM WAV file of 1 or 2 channels, 8 or 16 bits and 1000 Hz or more"},
        {.path = dir_.File("missing.wav"),
         .kind = CHOOSER_WAV,
         .panel = PreviewPanel::kError,
         .cause = "No such file or directory"},
        {.path = dir_.File("missing.qvvoice"),
         .kind = CHOOSER_VOICE,
         .panel = PreviewPanel::kError,
         .cause = "No such file or directory"},
        {.path = dir_.path(),
         .kind = CHOOSER_DESIGN,
         .panel = PreviewPanel::kError,
         .cause = "Is a directory"},
    };
    // In every case the file does not load, nothing plays and no timer is asked for. A newer
    // format gets its own panel with an empty cause, while other failures get the error panel:
    // format rules for damaged files and the system's message for a missing file or folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PreviewResult r = Load(c.path, c.kind, false);
        EXPECT_FALSE(r.loaded);
        EXPECT_EQ(r.panel, c.panel);
        EXPECT_EQ(r.cause, c.cause);
        EXPECT_FALSE(r.playing);
        EXPECT_FALSE(r.start_release_timer);
    }
    // Because Load clears before each attempt and no attempt starts a play, the output stays idle
    // after the whole table.
    EXPECT_FALSE(Sounds(Fill16(256)));
}

TEST_F(PreviewTest, ClosedStreamShowsErrorButTheFileIsLoaded) {
    // Releases the stream before any load to show that a missing output is reported apart from the
    // file: each file loads, but the panel is the error with this cause, and nothing plays and no
    // timer starts.
    SoundStream_Release();
    for (auto [path, kind] : {std::pair{WriteWav("a.wav", 1, 44100, 16, 4410), CHOOSER_WAV},
                              std::pair{Fixture("voice_coordinate.qvvoice"), CHOOSER_VOICE},
                              std::pair{Fixture("qvnoise_half_second.qvnoise"), CHOOSER_DESIGN}}) {
        SCOPED_TRACE(path);
        PreviewResult r = Load(path, kind, false);
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(r.panel, PreviewPanel::kError);
        EXPECT_EQ(r.cause, "the sound output is not open");
        EXPECT_FALSE(r.playing);
        EXPECT_FALSE(r.start_release_timer);
    }
}

// Clear takes effect within the next 256 frames, with no release tail as the timer's stop has. It
// also sets the id back to -1 and leaves the voice with no units.
TEST_F(PreviewTest, ClearStopsAtOnceAndEmptiesTheVoice) {
    PreviewResult r = Load(WriteWav("a.wav", 2, 44100, 16, 44100), CHOOSER_WAV, true);
    ASSERT_TRUE(r.playing);
    EXPECT_TRUE(Sounds(Fill16(256)));
    Preview_Clear(&voice_, &play_id_);
    EXPECT_EQ(play_id_, -1);
    EXPECT_EQ(voice_.unit_count, 0);
    EXPECT_TRUE(voice_.units.empty());
    EXPECT_FALSE(Sounds(Fill16(256)));
}

} // namespace
