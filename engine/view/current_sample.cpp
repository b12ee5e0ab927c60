// The current sample: one Voice of one PCM unit, its tone in the stream's format, and the
// play id of its click-to-play.
#include "engine/view/current_sample.h"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "engine/output/voice_mixer.h"
#include "engine/shell/app_version.h"
#include "engine/sources/file_cause.h"
#include "engine/sources/sound_import.h"
#include "engine/sources/sound_save.h"
#include "engine/sources/voice_build.h"

namespace {

constexpr int32_t kCurrentSampleReleaseMs = 100;

Voice g_voice;
int32_t g_play_id = 0;     // 0: nothing plays
uint32_t g_generation = 0; // counts the changes of the sound (see CurrentSample_Generation)
// Plays that were let go into their release: they still read the tones until they end, so a
// stop at once must reach them too before the tones are rebuilt or freed. The mixer holds at
// most 16 plays, so the 16 most recent ids cover every one still sounding.
constexpr size_t kMaxReleasing = 16;
std::vector<int32_t> g_releasing;
// The file the sound was loaded from or last saved to; empty when it belongs to none.
std::string g_file_path;
CurrentSampleFileHandler g_file_handler = nullptr;
void* g_file_handler_context = nullptr;

// Units and tones that both exist, whatever unit_count says.
int32_t HeldCount() {
    int64_t count = g_voice.unit_count;
    if (count > static_cast<int64_t>(g_voice.units.size())) count = g_voice.units.size();
    if (count > static_cast<int64_t>(g_voice.tones.size())) count = g_voice.tones.size();
    return count > 0 ? static_cast<int32_t>(count) : 0;
}

void ReleaseUnitsAndTones() {
    const int32_t count = HeldCount();
    Voice_ReleaseTones(g_voice.tones.data(), count);
    Voice_ReleaseUnits(g_voice.units.data(), count);
}

// Frees the old arrays and makes one initialised PCM unit with the key and tuning that play
// it at its recorded pitch.
bool MakeEmptyPcmUnit() {
    ++g_generation;
    ReleaseUnitsAndTones();
    if (!Voice_AllocateUnits(&g_voice, 1)) {
        g_voice = Voice{};
        return false;
    }
    VoiceUnit_InitializePcm(&g_voice.units[0]);
    g_voice.key = kVoiceDefaultKey;
    g_voice.tuning = 1.0f;
    return true;
}

void SetFile(const char* path) {
    const std::string file = path != nullptr ? path : "";
    if (file == g_file_path) return;
    g_file_path = file;
    if (g_file_handler != nullptr) g_file_handler(g_file_handler_context);
}

} // namespace

void CurrentSample_Initialize() {
    CurrentSample_Stop(true);
    ReleaseUnitsAndTones();
    g_voice = Voice{};
    MakeEmptyPcmUnit();
    SetFile(nullptr);
}

void CurrentSample_Release() {
    ++g_generation;
    CurrentSample_Stop(true);
    ReleaseUnitsAndTones();
    g_voice = Voice{};
    SetFile(nullptr);
}

bool CurrentSample_LoadWav(const char* path, FileError* error) {
    // The file is read aside first: a file that cannot be read leaves the sound as it was.
    PcmBuffer loaded;
    FileError read_error;
    if (path == nullptr || !SoundImport_Read(path, &loaded, &read_error)) {
        if (error != nullptr) *error = std::move(read_error);
        return false;
    }
    // The mixer reads the tones by reference: nothing may play while they are freed.
    CurrentSample_Stop(true);
    if (!MakeEmptyPcmUnit()) {
        if (error != nullptr)
            FileError_Set(error, FileErrorKind::kOutOfMemory, FileCause_Error(ENOMEM, nullptr));
        SetFile(nullptr);
        return false;
    }
    VoiceUnit* unit = &g_voice.units[0];
    unit->pcm = std::move(loaded);
    // A sound of at most 5 ms is marked as a loop.
    if (unit->pcm.body_count <= unit->pcm.samples_per_second / 200)
        unit->voice_flags |= kVoiceFlagLoop;
    else
        unit->voice_flags &= ~kVoiceFlagLoop;
    SetFile(path);
    return true;
}

bool CurrentSample_SaveWav(const char* path, FileError* error) {
    if (!SoundSave_Write(path, CurrentSample_Pcm(), SoundFileType::kWav,
                         AppVersion_WavTag().c_str(), error))
        return false;
    SetFile(path);
    return true;
}

const char* CurrentSample_FilePath() {
    return g_file_path.c_str();
}

void CurrentSample_SetFilePath(const char* path) {
    SetFile(path);
}

void CurrentSample_MarkBuilt() {
    SetFile(nullptr);
}

void CurrentSample_SetFileHandler(CurrentSampleFileHandler handler, void* context) {
    g_file_handler = handler;
    g_file_handler_context = context;
}

void CurrentSample_Rebuild() {
    ++g_generation;
    CurrentSample_Stop(true);
    int32_t channels = 0, rate = 0, bits = 0;
    if (!SoundStream_GetFormat(&channels, &rate, &bits, nullptr)) return;
    // A failed build leaves empty tones: playing then sounds nothing until the next rebuild.
    Voice_BuildTones(&g_voice, channels, rate, bits);
    Voice_ComputeSteps(&g_voice, rate);
}

void CurrentSample_Play() {
    const PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr || pcm->data.empty()) return;
    // A play still held would loop on with no id left to stop it: it goes into its release.
    CurrentSample_Stop(false);
    g_play_id = VoicePlayer_Start(g_voice.tones.data(), HeldCount(), 1, 1.0f,
                                  kCurrentSampleReleaseMs, -1, -1);
}

void CurrentSample_PlayOnce() {
    const PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr || pcm->data.empty()) return;
    const int32_t id = VoicePlayer_Start(g_voice.tones.data(), HeldCount(), 0, 1.0f,
                                         kCurrentSampleReleaseMs, -1, -1);
    // Not the click-to-play: kept with the plays in their release, which end by themselves
    // and which a stop at once still reaches before the tones change.
    if (id > 0) {
        if (g_releasing.size() == kMaxReleasing) g_releasing.erase(g_releasing.begin());
        g_releasing.push_back(id);
    }
}

void CurrentSample_Stop(bool at_once) {
    if (at_once) {
        if (g_play_id != 0) VoicePlayer_Stop(g_play_id, 1);
        for (int32_t id : g_releasing)
            VoicePlayer_Stop(id, 1);
        g_releasing.clear();
        g_play_id = 0;
        return;
    }
    if (g_play_id == 0) return;
    VoicePlayer_Stop(g_play_id, 0);
    if (g_play_id > 0) {
        if (g_releasing.size() == kMaxReleasing) g_releasing.erase(g_releasing.begin());
        g_releasing.push_back(g_play_id);
    }
    g_play_id = 0;
}

PcmBuffer* CurrentSample_Pcm() {
    if (g_voice.unit_count < 1 || g_voice.units.empty()) return nullptr;
    return &g_voice.units[0].pcm;
}

Voice* CurrentSample_Voice() {
    return &g_voice;
}

uint32_t CurrentSample_Generation() {
    return g_generation;
}

int32_t CurrentSample_PlayId() {
    return g_play_id;
}
