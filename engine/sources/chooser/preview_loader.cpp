// The file chooser's preview without Qt: a selected file becomes the preview voice, its
// description goes to the information panel, and its play starts through the mixer.
//
//   Preview_KindOfFile    kind by extension, filtered by the request's kinds
//   Preview_Load          WAV, FLAC or Ogg Vorbis (one PCM unit), voice file (as stored),
//                         design (one noise unit)
//   Preview_Clear         stop at once, free units and tones
#include "engine/sources/chooser/preview_loader.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/design/design_file.h"
#include "engine/output/sound_stream.h"
#include "engine/output/voice_mixer.h"
#include "engine/sources/data_descriptor.h"
#include "engine/sources/file_cause.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/sound_file_info.h"
#include "engine/sources/sound_import.h"
#include "engine/sources/voice_build.h"

namespace {

constexpr int32_t kPreviewReleaseMs = 100;
// A WAV shorter than this is too short to hear once: it loops until the timer releases it.
constexpr double kLoopBelowSeconds = 0.005;

// Units and tones that both exist, whatever unit_count says.
int32_t HeldCount(const Voice* voice) {
    const int64_t count =
        std::min<int64_t>({voice->unit_count, static_cast<int64_t>(voice->units.size()),
                           static_cast<int64_t>(voice->tones.size())});
    return count > 0 ? static_cast<int32_t>(count) : 0;
}

void EmptyVoice(Voice* voice) {
    const int32_t count = HeldCount(voice);
    Voice_ReleaseTones(voice->tones.data(), count);
    Voice_ReleaseUnits(voice->units.data(), count);
    *voice = Voice{};
}

// One unit of the given kind with the key and tuning that play it at its recorded pitch.
bool MakeOneUnitVoice(Voice* voice, VoiceKind kind) {
    if (!Voice_AllocateUnits(voice, 1)) return false;
    if (kind == VOICE_KIND_PCM)
        VoiceUnit_InitializePcm(&voice->units[0]);
    else
        VoiceUnit_InitializeNoise(&voice->units[0]);
    voice->key = kVoiceDefaultKey;
    voice->tuning = 1.0f;
    return true;
}

// Builds the tones for the open stream and starts the play; the panel shows the error when
// the stream is closed or the build fails (the file stays loaded).
void StartPlay(Voice* voice, bool with_envelopes, bool looping, bool release_timer,
               PreviewResult* result) {
    int32_t channels = 0, rate = 0, bits = 0;
    if (!SoundStream_GetFormat(&channels, &rate, &bits, nullptr) ||
        !Voice_BuildTones(voice, channels, rate, bits)) {
        result->panel = PreviewPanel::kError;
        return;
    }
    if (with_envelopes) Voice_BuildEnvelopes(voice, rate);
    Voice_ComputeSteps(voice, rate);
    result->play_id = VoicePlayer_Start(voice->tones.data(), HeldCount(voice), looping ? 1 : 0,
                                        1.0f, kPreviewReleaseMs, -1, -1);
    // -1: every play slot is in use, nothing sounds.
    result->playing = result->play_id != -1;
    result->looping = looping;
    result->start_release_timer = result->playing && release_timer;
}

void PreviewWav(Voice* voice, const char* path, bool fold, PreviewResult* result) {
    if (!MakeOneUnitVoice(voice, VOICE_KIND_PCM)) return;
    const PcmBuffer* pcm = &voice->units[0].pcm;
    FileError error;
    if (!SoundImport_Read(path, &voice->units[0].pcm, &error)) return;
    result->loaded = true;
    result->panel = PreviewPanel::kDescription;
    result->description = SoundFileInfo_WavText(path, pcm);
    const float seconds =
        pcm->samples_per_second > 0
            ? static_cast<float>(pcm->body_count) / static_cast<float>(pcm->samples_per_second)
            : 0.0f;
    const bool looping = static_cast<double>(seconds) < kLoopBelowSeconds;
    // With "Fold" ticked a sound that does not loop plays to its end.
    StartPlay(voice, false, looping, !fold || looping, result);
}

void PreviewVoiceFile(Voice* voice, const char* path, PreviewResult* result) {
    DataDescriptor descriptor;
    bool newer_format = false;
    const bool read = DataDescriptor_OpenFile(&descriptor, path) &&
                      VoiceFile_Read(&descriptor, voice, &newer_format);
    DataDescriptor_Close(&descriptor);
    if (!read) {
        if (newer_format) result->panel = PreviewPanel::kNewFormat;
        return;
    }
    voice->tuning = 1.0f;
    result->loaded = true;
    result->panel = PreviewPanel::kDescription;
    result->description = SoundFileInfo_VoiceText(path, voice->unit_count);
    StartPlay(voice, true, true, true, result);
}

void PreviewDesign(Voice* voice, const char* path, PreviewResult* result) {
    if (!MakeOneUnitVoice(voice, VOICE_KIND_NOISE)) return;
    NoiseDesign* design = &voice->units[0].noise_design;
    // Either kind of design, told by its content (the chooser lists .qvnoise files; the
    // command line plays JSON designs too).
    FileError error;
    if (!DesignFile_Read(path, design, &error)) {
        if (error.kind == FileErrorKind::kNewerVersion) result->panel = PreviewPanel::kNewFormat;
        return;
    }
    result->loaded = true;
    result->panel = PreviewPanel::kDescription;
    result->description = SoundFileInfo_DesignText(path, voice->units[0].noise_design.sample_count);
    StartPlay(voice, true, false, true, result);
}

// Why the panel shows the error: the file (its open cause, or its content), or the sound output.
std::string FailureCause(const char* path, ChooserKind kind, const PreviewResult& result) {
    if (result.loaded) {
        if (!SoundStream_IsOpen()) return "the sound output is not open";
        return "the sound could not be prepared for the sound output";
    }
    const char* content = kind == CHOOSER_WAV     ? kFileCauseNotWav
                          : kind == CHOOSER_VOICE ? kFileCauseNotVoice
                                                  : kFileCauseNotDesign;
    return FileCause_Read(path, content);
}

} // namespace

ChooserKind Preview_KindOfFile(const char* name, ChooserKinds kinds) {
    if (name == nullptr) return CHOOSER_NONE;
    const char* slash = std::strrchr(name, '/');
    const char* dot = std::strrchr(slash != nullptr ? slash : name, '.');
    if (dot == nullptr) return CHOOSER_NONE;
    // FLAC and Ogg Vorbis files are decoded into the same PCM as a WAV file: the same kind.
    if (ChooserKinds_Has(kinds, ChooserKinds::kWav) &&
        (strcasecmp(dot, ".wav") == 0 || strcasecmp(dot, ".flac") == 0 ||
         strcasecmp(dot, ".ogg") == 0 || strcasecmp(dot, ".oga") == 0))
        return CHOOSER_WAV;
    if (ChooserKinds_Has(kinds, ChooserKinds::kVoice) && strcasecmp(dot, ".qvvoice") == 0)
        return CHOOSER_VOICE;
    if (ChooserKinds_Has(kinds, ChooserKinds::kDesign) && strcasecmp(dot, ".qvnoise") == 0)
        return CHOOSER_DESIGN;
    return CHOOSER_NONE;
}

PreviewPanel PreviewPanel_OfError(const FileError& error) {
    return error.kind == FileErrorKind::kNewerVersion ? PreviewPanel::kNewFormat
                                                      : PreviewPanel::kError;
}

PreviewResult Preview_Load(Voice* voice, const char* path, ChooserKind kind, bool fold) {
    PreviewResult result;
    EmptyVoice(voice);
    if (path == nullptr) return result;
    try {
        switch (kind) {
        case CHOOSER_WAV:
            PreviewWav(voice, path, fold, &result);
            break;
        case CHOOSER_VOICE:
            PreviewVoiceFile(voice, path, &result);
            break;
        case CHOOSER_DESIGN:
            PreviewDesign(voice, path, &result);
            break;
        default:
            result.panel = PreviewPanel::kEmpty; // drives and folders are not previewed
            break;
        }
        if (result.panel == PreviewPanel::kError) result.cause = FailureCause(path, kind, result);
    } catch (const std::exception&) { // an allocation for the panel text
        result.panel = PreviewPanel::kError;
        result.description.clear();
    }
    return result;
}

void Preview_Clear(Voice* voice, int32_t* play_id) {
    if (play_id != nullptr) {
        // The mixer reads the tones by reference: the play ends before they are freed.
        VoicePlayer_Stop(*play_id, 1);
        *play_id = -1;
    }
    if (voice != nullptr) EmptyVoice(voice);
}
