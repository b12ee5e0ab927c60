// Voice model: unit allocation, the PCM and noise unit initialisers, release, and the reader
// of voice files (.qvvoice).
//
//   Voice_AllocateUnits / VoiceUnit_InitializePcm / VoiceUnit_InitializeNoise
//   Voice_ReleaseUnits
//   VoiceFile_Read      header, then each unit: six var-ints, wave block, envelope block
//
// Every count in a voice file is checked against the bytes that are left before anything is
// allocated for it, so a forged count fails the read instead of asking for gigabytes.
#include "engine/sources/voice.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <new>

namespace {

constexpr char kVoiceMagic[8] = {'Q', 'V', 'V', 'O', 'I', 'C', 'E', '-'};

// Smallest encoded size of one item, used to refuse counts the data cannot hold.
constexpr int64_t kMinUnitBytes = 6;            // six var-ints of at least one byte each
constexpr int64_t kMinCoordinatePointBytes = 2; // x byte + y byte
constexpr int64_t kMinVarIntPairBytes = 2;      // two var-ints (overtone or envelope point)

// Where the source cannot tell how many bytes are left (a pipe), counts are held to these
// ceilings so a forged header still cannot ask for an unbounded allocation.
constexpr int64_t kUnknownSizeMaxUnits = 1 << 16;
constexpr int64_t kUnknownSizeMaxPoints = 1 << 20;

void ClearUnitEnvelope(VoiceUnit* unit) {
    unit->envelope_rate = 0;
    unit->envelope_head_count = 0;
    unit->envelope_body_count = 0;
    unit->envelope_tail_count = 0;
    std::vector<VoicePoint>().swap(unit->envelope_points);
}

void InitializeUnit(VoiceUnit* unit, int32_t kind) {
    unit->basic_key = kVoiceDefaultKey;
    unit->volume = 128;
    unit->pan = 64;
    unit->tuning = 1.0f;
    unit->voice_flags = kVoiceFlagSmooth;
    unit->data_flags = kDataFlagWave;
    unit->kind = kind;
    ClearUnitEnvelope(unit);
    NoiseDesign_Release(&unit->noise_design);
}

// True when `count` items of at least `min_bytes` each can still be in the data.
bool CountFits(DataDescriptor* descriptor, int64_t count, int64_t min_bytes,
               int64_t unknown_ceiling) {
    if (count < 0) return false;
    int64_t remaining = DataDescriptor_Remaining(descriptor);
    if (remaining < 0) return count <= unknown_ceiling;
    return count <= remaining / min_bytes;
}

bool ReadInt32(DataDescriptor* descriptor, int32_t* value) {
    uint32_t raw = 0;
    if (!VarInt_Read(descriptor, &raw)) return false;
    *value = static_cast<int32_t>(raw);
    return true;
}

bool ReadUInt32Le(DataDescriptor* descriptor, uint32_t* value) {
    uint8_t bytes[4];
    if (!DataDescriptor_Read(bytes, 1, 4, descriptor)) return false;
    *value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
             (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool AllocatePoints(std::vector<VoicePoint>* points, int64_t count) {
    try {
        points->assign(static_cast<size_t>(count), VoicePoint{0, 0});
    } catch (const std::exception&) {
        std::vector<VoicePoint>().swap(*points);
        return false;
    }
    return true;
}

// Wave data block: kind, then coordinate or overtone points. Only kinds 0 and 1 carry wave
// data in a voice file; any other kind fails as a plain error.
bool ReadWaveBlock(DataDescriptor* descriptor, VoiceUnit* unit) {
    int32_t kind = 0;
    if (!ReadInt32(descriptor, &kind)) return false;
    unit->kind = kind;
    int32_t count = 0;
    if (kind == VOICE_KIND_COORDINATE) {
        int32_t resolution = 0;
        if (!ReadInt32(descriptor, &count) || !ReadInt32(descriptor, &resolution)) return false;
        unit->wave_resolution = resolution;
        if (!CountFits(descriptor, count, kMinCoordinatePointBytes, kUnknownSizeMaxPoints))
            return false;
        if (!AllocatePoints(&unit->wave_points, count)) return false;
        unit->wave_point_count = count;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t bytes[2];
            if (!DataDescriptor_Read(bytes, 1, 2, descriptor)) return false;
            unit->wave_points[i].x = bytes[0];                      // position 0..255
            unit->wave_points[i].y = static_cast<int8_t>(bytes[1]); // level -128..127
        }
        return true;
    }
    if (kind == VOICE_KIND_OVERTONE) {
        if (!ReadInt32(descriptor, &count)) return false;
        if (!CountFits(descriptor, count, kMinVarIntPairBytes, kUnknownSizeMaxPoints)) return false;
        if (!AllocatePoints(&unit->wave_points, count)) return false;
        unit->wave_point_count = count;
        for (int32_t i = 0; i < count; ++i) {
            if (!ReadInt32(descriptor, &unit->wave_points[i].x) ||
                !ReadInt32(descriptor, &unit->wave_points[i].y))
                return false;
        }
        return true;
    }
    return false;
}

// Envelope block: rate and counts, then head + body + tail points. A readable file has no
// body points and exactly one tail (release) point; anything else is a plain error.
bool ReadEnvelopeBlock(DataDescriptor* descriptor, VoiceUnit* unit) {
    int32_t rate = 0, head = 0, body = 0, tail = 0;
    if (!ReadInt32(descriptor, &rate) || !ReadInt32(descriptor, &head) ||
        !ReadInt32(descriptor, &body) || !ReadInt32(descriptor, &tail))
        return false;
    if (body != 0 || tail != 1 || head < 0) return false;
    unit->envelope_rate = rate;
    int64_t total = static_cast<int64_t>(head) + body + tail;
    if (!CountFits(descriptor, total, kMinVarIntPairBytes, kUnknownSizeMaxPoints)) return false;
    if (!AllocatePoints(&unit->envelope_points, total)) return false;
    unit->envelope_head_count = head;
    unit->envelope_body_count = body;
    unit->envelope_tail_count = tail;
    for (int64_t i = 0; i < total; ++i) {
        if (!ReadInt32(descriptor, &unit->envelope_points[i].x) ||
            !ReadInt32(descriptor, &unit->envelope_points[i].y))
            return false;
    }
    return true;
}

bool ReadUnit(DataDescriptor* descriptor, VoiceUnit* unit, VoiceTone* tone, bool* newer_format) {
    int32_t tuning_bits = 0;
    if (!ReadInt32(descriptor, &unit->basic_key) || !ReadInt32(descriptor, &unit->volume) ||
        !ReadInt32(descriptor, &unit->pan) || !ReadInt32(descriptor, &tuning_bits) ||
        !VarInt_Read(descriptor, &unit->voice_flags) || !VarInt_Read(descriptor, &unit->data_flags))
        return false;
    std::memcpy(&unit->tuning, &tuning_bits, sizeof unit->tuning);
    if ((unit->voice_flags & ~(kVoiceFlagLoop | kVoiceFlagSmooth | kVoiceFlagBeatFit)) != 0 ||
        (unit->data_flags & ~(kDataFlagWave | kDataFlagEnvelope)) != 0) {
        *newer_format = true;
        return false;
    }
    if ((unit->data_flags & kDataFlagWave) != 0 && !ReadWaveBlock(descriptor, unit)) return false;
    if ((unit->data_flags & kDataFlagEnvelope) != 0 && !ReadEnvelopeBlock(descriptor, unit))
        return false;
    // The tone's envelope table gets one entry per envelope point; the envelope build fills it.
    int64_t total = static_cast<int64_t>(unit->envelope_head_count) + unit->envelope_body_count +
                    unit->envelope_tail_count;
    if (total > 0) {
        try {
            tone->envelope_points.assign(static_cast<size_t>(total), ToneEnvelopePoint{0, 0});
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace {
std::atomic<ToneLifetimeCheck> g_tone_lifetime_check{nullptr};
} // namespace

void Voice_SetToneLifetimeCheck(ToneLifetimeCheck check) {
    g_tone_lifetime_check.store(check);
}

void Voice_CheckToneLifetime(const VoiceTone* tones, int32_t count, const char* operation) {
#ifdef MURMEL_TONE_GUARD
    const ToneLifetimeCheck check = g_tone_lifetime_check.load();
    if (check != nullptr && tones != nullptr && count > 0) check(tones, count, operation);
#else
    (void)tones;
    (void)count;
    (void)operation;
#endif
}

bool Voice_AllocateUnits(Voice* voice, int32_t count) {
    if (voice == nullptr) return false;
    Voice_CheckToneLifetime(voice->tones.data(), static_cast<int32_t>(voice->tones.size()),
                            "Voice_AllocateUnits");
    std::vector<VoiceUnit>().swap(voice->units);
    std::vector<VoiceTone>().swap(voice->tones);
    voice->unit_count = 0;
    if (count < 0) return false;
    try {
        voice->units.resize(static_cast<size_t>(count));
        voice->tones.resize(static_cast<size_t>(count));
    } catch (const std::exception&) {
        std::vector<VoiceUnit>().swap(voice->units);
        std::vector<VoiceTone>().swap(voice->tones);
        return false;
    }
    voice->unit_count = count;
    return true;
}

void VoiceUnit_InitializePcm(VoiceUnit* unit) {
    InitializeUnit(unit, VOICE_KIND_PCM);
}

void VoiceUnit_InitializeNoise(VoiceUnit* unit) {
    InitializeUnit(unit, VOICE_KIND_NOISE);
}

void Voice_ReleaseUnits(VoiceUnit* units, int32_t count) {
    if (units == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        VoiceUnit* unit = &units[i];
        NoiseDesign_Release(&unit->noise_design);
        std::vector<VoicePoint>().swap(unit->envelope_points);
        std::vector<uint8_t>().swap(unit->pcm.data);
        std::vector<VoicePoint>().swap(unit->wave_points);
        unit->envelope_head_count = 0;
        unit->envelope_body_count = 0;
        unit->envelope_tail_count = 0;
        unit->pcm.head_count = 0;
        unit->pcm.body_count = 0;
        unit->pcm.tail_count = 0;
        unit->wave_point_count = 0;
        unit->wave_resolution = 0;
    }
}

bool VoiceFile_Read(DataDescriptor* descriptor, Voice* voice, bool* newer_format) {
    bool ignored_newer = false;
    if (newer_format == nullptr) newer_format = &ignored_newer;
    if (descriptor == nullptr || voice == nullptr) return false;

    int32_t held = static_cast<int32_t>(voice->units.size());
    Voice_ReleaseUnits(voice->units.data(), voice->unit_count < held ? voice->unit_count : held);

    char magic[8];
    uint32_t version = 0, body_size = 0;
    if (!DataDescriptor_Read(magic, 1, 8, descriptor) || !ReadUInt32Le(descriptor, &version))
        return false;
    if (std::memcmp(magic, kVoiceMagic, sizeof magic) != 0) return false;
    // The body size is never trusted: every count below is checked against the real data.
    if (!ReadUInt32Le(descriptor, &body_size)) return false;
    if (static_cast<int32_t>(version) > kVoiceFileVersion) {
        *newer_format = true;
        return false;
    }

    uint32_t key = 0, reserved1 = 0, reserved2 = 0, unit_count = 0;
    if (!VarInt_Read(descriptor, &key) || !VarInt_Read(descriptor, &reserved1) ||
        !VarInt_Read(descriptor, &reserved2) || !VarInt_Read(descriptor, &unit_count))
        return false;
    if (reserved1 != 0 || reserved2 != 0) {
        *newer_format = true;
        return false;
    }
    voice->key = static_cast<int32_t>(key);
    int32_t count = static_cast<int32_t>(unit_count);
    if (!CountFits(descriptor, count, kMinUnitBytes, kUnknownSizeMaxUnits)) return false;
    if (!Voice_AllocateUnits(voice, count)) return false;

    for (int32_t i = 0; i < count; ++i) {
        if (!ReadUnit(descriptor, &voice->units[i], &voice->tones[i], newer_format)) return false;
    }
    return true;
}
