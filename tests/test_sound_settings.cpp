// Opening the stream from the settings with fallbacks, on the test back-end with a refusal that
// stands in for devices and formats that do not open: which settings are tried in which order,
// which open, and what the user is told.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/output/sound_stream.h"
#include "engine/output/voice_mixer.h"
#include "engine/shell/app_config.h"
#include "engine/shell/sound_settings.h"
#include "tests/support/stream_test_backend.h"

namespace {

// What the test back-end was asked to open, and what it refuses.
std::vector<StreamParams> g_opens;
// Set per case from FallbackCase, and by hand in the message test; they stay in force until SetUp
// clears them for the next test.
bool g_refuse_alsa = false;
bool g_refuse_sdl = false;
int32_t g_refuse_rate = 0; // refused on either device

// Records every open before deciding, so a refused open still shows in g_opens and the tests can
// check the full order of tries. A refused rate is checked first and fails the open on both
// devices whatever the device flags say. With g_refuse_rate at 0, only an open that asks for 0 Hz
// would match it.
bool Refuse(const StreamParams* params) {
    g_opens.push_back(*params);
    if (params->samples_per_second == g_refuse_rate) return true;
    // A nonzero use_direct_sound is the SDL back-end, "direct sound" in the messages; zero is
    // ALSA, "wave mapper".
    return params->use_direct_sound != 0 ? g_refuse_sdl : g_refuse_alsa;
}

// Starts from the defaults, so any field not passed here keeps its default value, the reserved
// ones included. Device 0 opens on ALSA and device 1 on SDL.
AppConfig Config(int32_t device, int32_t rate, int32_t bits, int32_t channels, float seconds) {
    AppConfig config;
    AppConfig_SetDefaults(&config);
    config.device = device;
    config.samples_per_second = rate;
    config.bits_per_sample = bits;
    config.channels = channels;
    config.buffer_seconds = seconds;
    return config;
}

AppConfig Defaults() {
    AppConfig config;
    AppConfig_SetDefaults(&config);
    return config;
}

// "alsa 22050 8 1 1102": one open as the test back-end saw it.
std::string Open(const StreamParams& p) {
    // buffer_frames is the rate times the buffer seconds, cut to a whole frame: 22050 × 0.05 =
    // 1102.5 gives 1102, and 11025 × 0.5 = 5512.5 gives 5512.
    return std::string(p.use_direct_sound != 0 ? "sdl " : "alsa ") +
           std::to_string(p.samples_per_second) + " " + std::to_string(p.bits_per_sample) + " " +
           std::to_string(p.channels) + " " + std::to_string(p.buffer_frames);
}

// SetUp routes the stream to the test back-end with Refuse as its gate and clears both the record
// and the refusals. TearDown releases any open stream before it removes the gate and leaves the
// test back-end.
class SoundSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SoundStream_UseTestBackend(true);
        SoundStream_SetTestRefusal(Refuse);
        g_opens.clear();
        g_refuse_alsa = g_refuse_sdl = false;
        g_refuse_rate = 0;
    }
    void TearDown() override {
        SoundStream_Release();
        SoundStream_SetTestRefusal(nullptr);
        SoundStream_UseTestBackend(false);
    }
    // Keeps the order in which the back-end saw the opens, so a test can compare the sequence of
    // tries and not just the set.
    std::vector<std::string> Opens() const {
        std::vector<std::string> opens;
        for (const StreamParams& p : g_opens)
            opens.push_back(Open(p));
        return opens;
    }
};

// The defaults are SDL at 44100 Hz, 16 bit, stereo, 0.1 s, which is 4410 frames. The other device
// is the same format on ALSA.
const std::string kDefaultOpen = "sdl 44100 16 2 4410";
const std::string kOtherDeviceOpen = "alsa 44100 16 2 4410";

// previous is passed to SoundSettings_Open only when has_previous is set; otherwise the call gets
// nullptr.
struct FallbackCase {
    const char* name;
    AppConfig chosen;
    bool has_previous;
    AppConfig previous;
    bool refuse_alsa, refuse_sdl;
    int32_t refuse_rate;
    SoundSettingsChoice expected;
    std::vector<std::string> opens; // in the order tried
};

TEST_F(SoundSettingsTest, TriesChosenThenPreviousThenDefaultsThenTheOtherDevice) {
    const AppConfig alsa_22050 = Config(0, 22050, 8, 1, 0.05f);
    const AppConfig sdl_11025 = Config(1, 11025, 16, 2, 0.5f);
    const std::string alsa_22050_open = "alsa 22050 8 1 1102";
    const std::string sdl_11025_open = "sdl 11025 16 2 5512";
    const FallbackCase cases[] = {
        {.name = "chosen opens",
         .chosen = alsa_22050,
         .has_previous = false,
         .previous = {},
         .refuse_alsa = false,
         .refuse_sdl = false,
         .refuse_rate = 0,
         .expected = SOUND_SETTINGS_CHOSEN,
         .opens = {alsa_22050_open}},
        {.name = "chosen device fails: defaults",
         .chosen = alsa_22050,
         .has_previous = false,
         .previous = {},
         .refuse_alsa = true,
         .refuse_sdl = false,
         .refuse_rate = 0,
         .expected = SOUND_SETTINGS_DEFAULTS,
         .opens = {alsa_22050_open, kDefaultOpen}},
        {.name = "chosen format fails: defaults",
         .chosen = alsa_22050,
         .has_previous = false,
         .previous = {},
         .refuse_alsa = false,
         .refuse_sdl = false,
         .refuse_rate = 22050,
         .expected = SOUND_SETTINGS_DEFAULTS,
         .opens = {alsa_22050_open, kDefaultOpen}},
        // The chosen settings are the defaults: they are not tried twice.
        {.name = "defaults fail: the other device",
         .chosen = Defaults(),
         .has_previous = false,
         .previous = {},
         .refuse_alsa = false,
         .refuse_sdl = true,
         .refuse_rate = 0,
         .expected = SOUND_SETTINGS_OTHER_DEVICE,
         .opens = {kDefaultOpen, kOtherDeviceOpen}},
        {.name = "nothing opens",
         .chosen = alsa_22050,
         .has_previous = false,
         .previous = {},
         .refuse_alsa = true,
         .refuse_sdl = true,
         .refuse_rate = 0,
         .expected = SOUND_SETTINGS_NONE,
         .opens = {alsa_22050_open, kDefaultOpen, kOtherDeviceOpen}},
        {.name = "Config: new fail, previous kept",
         .chosen = alsa_22050,
         .has_previous = true,
         .previous = sdl_11025,
         .refuse_alsa = true,
         .refuse_sdl = false,
         .refuse_rate = 0,
         .expected = SOUND_SETTINGS_PREVIOUS,
         .opens = {alsa_22050_open, sdl_11025_open}},
        {.name = "Config: new and previous fail",
         .chosen = alsa_22050,
         .has_previous = true,
         .previous = sdl_11025,
         .refuse_alsa = true,
         .refuse_sdl = false,
         .refuse_rate = 11025,
         .expected = SOUND_SETTINGS_DEFAULTS,
         .opens = {alsa_22050_open, sdl_11025_open, kDefaultOpen}},
        // Ok with nothing changed on a device that went away: one try of those settings.
        {.name = "Config: unchanged and failing",
         .chosen = sdl_11025,
         .has_previous = true,
         .previous = sdl_11025,
         .refuse_alsa = false,
         .refuse_sdl = true,
         .refuse_rate = 0,
         .expected = SOUND_SETTINGS_OTHER_DEVICE,
         .opens = {sdl_11025_open, kDefaultOpen, kOtherDeviceOpen}},
        // The previous settings differ from the defaults only in the reserved fields, and the
        // chosen ones are the other device's: nothing is opened twice.
        {.name = "reserved fields do not count",
         .chosen = Config(0, 44100, 16, 2, 0.1f),
         .has_previous = true,
         .previous =
             [] {
                 // The previous record equals the defaults apart from reserved_channels. It is
                 // therefore not tried as a setting of its own, and the other device, already
                 // tried as the chosen one, is not tried again after the defaults fail.
                 AppConfig c = Defaults();
                 c.reserved_channels = 1;
                 return c;
             }(),
         .refuse_alsa = true,
         .refuse_sdl = true,
         .refuse_rate = 0,
         .expected = SOUND_SETTINGS_NONE,
         .opens = {kOtherDeviceOpen, kDefaultOpen}},
        // A damaged previous record is not tried either.
        {.name = "crafted chosen and previous",
         .chosen = Config(1, 44100, 16, 64, 0.1f),
         .has_previous = true,
         .previous = Config(1, 0, 16, 2, 0.1f),
         .refuse_alsa = false,
         .refuse_sdl = false,
         .refuse_rate = 0,
         .expected = SOUND_SETTINGS_DEFAULTS,
         .opens = {kDefaultOpen}},
    };
    // Cases share one SetUp, so the record and the refusals are reset here for each case.
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_opens.clear();
        g_refuse_alsa = c.refuse_alsa;
        g_refuse_sdl = c.refuse_sdl;
        g_refuse_rate = c.refuse_rate;
        const SoundSettingsResult result =
            SoundSettings_Open(c.chosen, c.has_previous ? &c.previous : nullptr, nullptr, 16, 2);
        EXPECT_EQ(result.choice, c.expected);
        EXPECT_EQ(Opens(), c.opens);
        // A stream is open exactly when some setting opened; SOUND_SETTINGS_NONE leaves nothing
        // open.
        EXPECT_EQ(SoundStream_IsOpen(), c.expected != SOUND_SETTINGS_NONE);
        if (c.expected != SOUND_SETTINGS_NONE) {
            // The stream runs with the settings reported as used.
            const StreamParams used = AppConfig_ToStreamParams(&result.used, nullptr);
            EXPECT_EQ(Open(used), c.opens.back());
            // Reads the format back from the running stream, to check that the report matches what
            // actually plays and not only what was asked for.
            int32_t channels = 0, rate = 0, bits = 0, frames = 0;
            ASSERT_TRUE(SoundStream_GetFormat(&channels, &rate, &bits, &frames));
            EXPECT_EQ(channels, used.channels);
            EXPECT_EQ(rate, used.samples_per_second);
            EXPECT_EQ(bits, used.bits_per_sample);
            EXPECT_EQ(frames, used.buffer_frames);
            // Only a chosen result promises the chosen device. The fallbacks report the device
            // they used instead.
            if (c.expected == SOUND_SETTINGS_CHOSEN) {
                EXPECT_EQ(result.used.device, c.chosen.device);
            }
        }
        // Released after each case because, as the stream tests show, a second Initialize fails
        // while a stream is open.
        SoundStream_Release();
    }
}

// A config.bin with values Config cannot choose (damaged, or made by hand) is not opened at all:
// the defaults play, and the first value at fault is named.
TEST_F(SoundSettingsTest, CraftedValuesAreNotOpenedAndAreNamed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        AppConfig config;
        const char* problem;
    } cases[] = {
        {.config = Config(1, 44100, 16, 64, 0.1f), .problem = "64 channels"},
        {.config = Config(1, 44100, 16, 0, 0.1f), .problem = "0 channels"},
        {.config = Config(1, 44100, 16, -2, 0.1f), .problem = "-2 channels"},
        {.config = Config(1, 44100, 12, 2, 0.1f), .problem = "12 bits"},
        {.config = Config(1, 44100, 0, 2, 0.1f), .problem = "0 bits"},
        {.config = Config(1, 0, 16, 2, 0.1f), .problem = "0 Hz"},
        {.config = Config(1, -44100, 16, 2, 0.1f), .problem = "-44100 Hz"},
        {.config = Config(1, 48000, 16, 2, 0.1f), .problem = "48000 Hz"},
        {.config = Config(1, 44100, 16, 2, 0.0f), .problem = "a buffer of 0 s"},
        {.config = Config(1, 44100, 16, 2, -0.1f), .problem = "a buffer of -0.1 s"},
        {.config = Config(1, 44100, 16, 2, nan), .problem = "a buffer of nan s"},
        {.config = Config(1, 44100, 16, 2, inf), .problem = "a buffer of inf s"},
        {.config = Config(1, 44100, 16, 2, 1e30f), .problem = "a buffer of 1e+30 s"},
        {.config = Config(1, 44100, 16, 2, std::nextafter(0.01f, 0.0f)),
         .problem = "a buffer of 0.01 s"},
        {.config = Config(1, 44100, 16, 2, std::nextafter(1.0f, 2.0f)),
         .problem = "a buffer of 1 s"},
        {.config = Config(2, 44100, 16, 2, 0.1f), .problem = "device 2"},
        {.config = Config(-1, 44100, 16, 2, 0.1f), .problem = "device -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        std::string why;
        // Validation names the first value at fault in the same words that later reach the user.
        // The two nextafter cases fall just outside 0.01 s and 1 s and still print as those
        // values, which shows that both buffer limits are inclusive.
        EXPECT_FALSE(SoundSettings_Valid(&c.config, &why));
        EXPECT_EQ(why, c.problem);
        g_opens.clear();
        // An invalid chosen setting is never tried: the only open is the defaults. The result
        // still marks it invalid and carries the problem text for the message.
        const SoundSettingsResult result = SoundSettings_Open(c.config, nullptr, nullptr, 16, 2);
        EXPECT_EQ(result.choice, SOUND_SETTINGS_DEFAULTS);
        EXPECT_FALSE(result.chosen_valid);
        EXPECT_EQ(result.chosen_problem, c.problem);
        EXPECT_EQ(Opens(), std::vector<std::string>{kDefaultOpen});
        SoundStream_Release();
    }
    // Every value Config can choose is valid, the buffer's limits included.
    for (int32_t device : {0, 1})
        for (int32_t rate : {11025, 22050, 44100})
            for (int32_t bits : {8, 16})
                for (int32_t channels : {1, 2})
                    for (float seconds : {0.01f, 0.1f, 1.0f}) {
                        // Covers 2 devices × 3 rates × 2 sizes × 2 channel counts × 3 buffers, 72
                        // settings in all. Passing nullptr for the reason is accepted.
                        const AppConfig config = Config(device, rate, bits, channels, seconds);
                        EXPECT_TRUE(SoundSettings_Valid(&config, nullptr))
                            << device << " " << rate << " " << bits << " " << channels << " "
                            << seconds;
                    }
}

TEST_F(SoundSettingsTest, MessagesNameTheFileAndTheSettingsThatPlay) {
    // ALSA is refused, so the saved ALSA setting fails and the defaults open on SDL.
    g_refuse_alsa = true;
    const AppConfig saved = Config(0, 22050, 8, 1, 0.05f);
    const SoundSettingsResult failed = SoundSettings_Open(saved, nullptr, nullptr, 16, 2);
    ASSERT_EQ(failed.choice, SOUND_SETTINGS_DEFAULTS);
    // The message starts with the file path and a colon and uses CRLF line ends. The buffer is
    // printed with two decimals in the default line (0.10 s) but as given in the saved one (0.05
    // s).
    EXPECT_EQ(SoundSettings_StartMessage("/data/qvn_temp/config.bin", saved, failed),
              "/data/qvn_temp/config.bin:\r\n"
              "the sound output does not open with the saved settings (wave mapper, 22050 Hz, "
              "8 bit, mono, 0.05 s).\r\n"
              "The default settings are used: direct sound, 44100 Hz, 16 bit, stereo, 0.10 s.\r\n"
              "The file is left as it is; Setting - Config chooses other settings.");
    SoundStream_Release();

    // SDL is now refused, so the defaults fail after the invalid setting is skipped, and ALSA
    // plays the default format.
    g_refuse_sdl = true;
    g_refuse_alsa = false;
    const AppConfig crafted = Config(1, 44100, 16, 64, 0.1f);
    const SoundSettingsResult other = SoundSettings_Open(crafted, nullptr, nullptr, 16, 2);
    ASSERT_EQ(other.choice, SOUND_SETTINGS_OTHER_DEVICE);
    // With an empty path the message names plain config.bin.
    EXPECT_EQ(SoundSettings_StartMessage("", crafted, other),
              "config.bin:\r\n"
              "the saved sound settings cannot be used (64 channels).\r\n"
              "The other device is used with the default format: wave mapper, 44100 Hz, 16 bit, "
              "stereo, 0.10 s.\r\n"
              "The file is left as it is; Setting - Config chooses other settings.");
    SoundStream_Release();

    // SDL is still refused from above, so the chosen SDL setting fails and the previous ALSA
    // setting opens.
    const AppConfig previous = Config(0, 11025, 16, 2, 1.0f);
    const AppConfig chosen = Config(1, 44100, 8, 2, 0.25f);
    const SoundSettingsResult kept = SoundSettings_Open(chosen, &previous, nullptr, 16, 2);
    ASSERT_EQ(kept.choice, SOUND_SETTINGS_PREVIOUS);
    // The Config message ends by saying the file is unchanged, not by pointing back to Config as
    // the start message does. This stream stays open until TearDown releases it.
    EXPECT_EQ(SoundSettings_ConfigMessage("/data/qvn_temp/config.bin", chosen, kept),
              "The sound output does not open with direct sound, 44100 Hz, 8 bit, stereo, "
              "0.25 s.\r\n"
              "The previous settings are kept: wave mapper, 11025 Hz, 16 bit, stereo, 1.00 s.\r\n"
              "/data/qvn_temp/config.bin is not changed.");
}

} // namespace
