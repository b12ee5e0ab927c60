// The .qvnoise design file: writer, reader, safe save and load into the editor's design.
//
// Layout: "QVNOISE-", version (uint32), sample_count (var-int), unit record count (int8),
// then one record per enabled unit: flags, envelope, pan byte, oscillator records, and (flag
// 0x80, version 20261217 only) the unit's effect record; in version 20261217 the design record
// follows the last unit. doc/library.md "Design file layout" gives every byte.
#include "engine/design/noise_file.h"

#include <algorithm>

#include "engine/design/design_file.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "engine/sources/safe_file.h"

namespace {

// Eight bytes with no terminator; they are written and compared with an explicit length of 8.
constexpr char kMagic[8] = {'Q', 'V', 'N', 'O', 'I', 'S', 'E', '-'};
// Matches the count byte after sample_count; the reader reports more records than this as a newer
// format.
constexpr int32_t kMaxUnitRecords = 4;
constexpr int32_t kMaxPoints = 3;

// Flag bits of a unit record, and the record's parts follow in ascending bit order. Bits 0x01 and
// 0x02 are not known, so a record that sets them is reported as a newer format.
constexpr uint32_t kFlagEnvelope = 0x04;
constexpr uint32_t kFlagPan = 0x08;
constexpr uint32_t kFlagMainOsc = 0x10;
constexpr uint32_t kFlagFreqOsc = 0x20;
constexpr uint32_t kFlagVolumeOsc = 0x40;
constexpr uint32_t kFlagEffects = 0x80; // effects version only
constexpr uint32_t kKnownFlags =
    kFlagEnvelope | kFlagPan | kFlagMainOsc | kFlagFreqOsc | kFlagVolumeOsc;

bool WriteBytes(std::FILE* file, const void* bytes, size_t size) {
    return std::fwrite(bytes, 1, size, file) == size;
}

// Negative values go out as their two's-complement bit pattern, so -1 is passed on as 0xFFFFFFFF,
// and ReadSigned's cast back recovers -1.
bool WriteSigned(std::FILE* file, int32_t value) {
    return VarInt_Write(static_cast<uint32_t>(value), file, nullptr);
}

// The field order must match ReadOscillator: type, reverse as 0 or 1, then frequency, volume and
// offset in tenths, so 440 Hz is stored as 4400.
bool WriteOscillator(std::FILE* file, const NoiseOscillator& osc) {
    return WriteSigned(file, osc.type) && WriteSigned(file, osc.reverse != 0 ? 1 : 0) &&
           WriteSigned(file, NoiseFile_Tenths(osc.frequency_hz)) &&
           WriteSigned(file, NoiseFile_Tenths(osc.volume_pct)) &&
           WriteSigned(file, NoiseFile_Tenths(osc.offset_pct));
}

// Points actually written: point_count limited to the points the unit holds.
int32_t WrittenPointCount(const NoiseUnit& unit) {
    // A point_count of 5 on a unit holding 3 points writes 3, and a negative count writes none.
    int32_t count = unit.point_count;
    if (count < 0) count = 0;
    if (static_cast<size_t>(count) > unit.points.size())
        count = static_cast<int32_t>(unit.points.size());
    return count;
}

// Effect record: filter mode, cutoff and end cutoff (tenths of Hz), sweep_ms, resonance_pct,
// drive_pct, crush bits, crush rate_hz; each a var-int.
bool WriteUnitEffects(std::FILE* file, const NoiseUnit& unit) {
    return WriteSigned(file, unit.filter.mode) &&
           WriteSigned(file, NoiseFile_Tenths(unit.filter.cutoff_hz)) &&
           WriteSigned(file, NoiseFile_Tenths(unit.filter.cutoff_end_hz)) &&
           WriteSigned(file, unit.filter.sweep_ms) &&
           WriteSigned(file, unit.filter.resonance_pct) && WriteSigned(file, unit.drive_pct) &&
           WriteSigned(file, unit.crush.bits) && WriteSigned(file, unit.crush.rate_hz);
}

// Design record: pitch jump count, each jump's time_ms and tenths of a semitone, repeat_ms,
// flanger delay and end delay (tenths of ms), feedback_pct, mix_pct; each a var-int.
bool WriteDesignEffects(std::FILE* file, const NoiseDesign& design) {
    // Only the first count jumps are written. Unused slots are dropped and read back as zeros,
    // because the reader starts from a released design.
    const int32_t count = std::clamp<int32_t>(design.pitch_jump_count, 0, kNoiseMaxPitchJumps);
    if (!WriteSigned(file, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!WriteSigned(file, design.pitch_jumps[i].time_ms) ||
            !WriteSigned(file, design.pitch_jumps[i].semitones_tenths))
            return false;
    }
    const NoiseFlanger& f = design.flanger;
    return WriteSigned(file, design.repeat_ms) && WriteSigned(file, NoiseFile_Tenths(f.delay_ms)) &&
           WriteSigned(file, NoiseFile_Tenths(f.delay_end_ms)) &&
           WriteSigned(file, f.feedback_pct) && WriteSigned(file, f.mix_pct);
}

// The envelope flag is always set, even for zero points. Pan and oscillators are flagged only when
// they differ from zero or none, so an oscillator of type none loses its other fields. Effects are
// flagged only in the effects version, and only when the unit differs from a fresh one.
bool WriteUnit(std::FILE* file, const NoiseUnit& unit, bool effects_version) {
    uint32_t flags = kFlagEnvelope;
    if (effects_version && NoiseUnit_HasEffects(unit)) flags |= kFlagEffects;
    if (unit.pan != 0) flags |= kFlagPan;
    if (unit.main_osc.type != NOISE_WAVE_NONE) flags |= kFlagMainOsc;
    if (unit.freq_osc.type != NOISE_WAVE_NONE) flags |= kFlagFreqOsc;
    if (unit.volume_osc.type != NOISE_WAVE_NONE) flags |= kFlagVolumeOsc;
    if (!VarInt_Write(flags, file, nullptr)) return false;
    const int32_t point_count = WrittenPointCount(unit);
    if (!WriteSigned(file, point_count)) return false;
    for (int32_t i = 0; i < point_count; ++i) {
        if (!WriteSigned(file, unit.points[i].time_ms) ||
            !WriteSigned(file, unit.points[i].volume_pct))
            return false;
    }
    if (flags & kFlagPan) {
        // Only the low byte is kept: -100 becomes 0x9C, and ReadUnit reads it as a signed byte,
        // which gives -100 again.
        const uint8_t pan = static_cast<uint8_t>(unit.pan & 0xFF);
        if (!WriteBytes(file, &pan, 1)) return false;
    }
    if ((flags & kFlagMainOsc) && !WriteOscillator(file, unit.main_osc)) return false;
    if ((flags & kFlagFreqOsc) && !WriteOscillator(file, unit.freq_osc)) return false;
    if ((flags & kFlagVolumeOsc) && !WriteOscillator(file, unit.volume_osc)) return false;
    if ((flags & kFlagEffects) && !WriteUnitEffects(file, unit)) return false;
    return true;
}

bool ReadSigned(DataDescriptor* descriptor, int32_t* value) {
    uint32_t raw = 0;
    if (!VarInt_Read(descriptor, &raw)) return false;
    *value = static_cast<int32_t>(raw);
    return true;
}

// Reverses NoiseFile_Tenths, so a stored 4400 yields 440.0.
bool ReadTenths(DataDescriptor* descriptor, float* value) {
    int32_t tenths = 0;
    if (!ReadSigned(descriptor, &tenths)) return false;
    *value = NoiseFile_TenthsValue(tenths);
    return true;
}

bool ReadOscillator(DataDescriptor* descriptor, NoiseOscillator* osc) {
    int32_t reverse = 0;
    if (!ReadSigned(descriptor, &osc->type) || !ReadSigned(descriptor, &reverse) ||
        !ReadTenths(descriptor, &osc->frequency_hz) || !ReadTenths(descriptor, &osc->volume_pct) ||
        !ReadTenths(descriptor, &osc->offset_pct))
        return false;
    osc->reverse = reverse != 0 ? 1 : 0;
    return true;
}

bool ReadUnitEffects(DataDescriptor* descriptor, NoiseUnit* unit) {
    return ReadSigned(descriptor, &unit->filter.mode) &&
           ReadTenths(descriptor, &unit->filter.cutoff_hz) &&
           ReadTenths(descriptor, &unit->filter.cutoff_end_hz) &&
           ReadSigned(descriptor, &unit->filter.sweep_ms) &&
           ReadSigned(descriptor, &unit->filter.resonance_pct) &&
           ReadSigned(descriptor, &unit->drive_pct) && ReadSigned(descriptor, &unit->crush.bits) &&
           ReadSigned(descriptor, &unit->crush.rate_hz);
}

// A count above kNoiseMaxPitchJumps is reported as a newer format, and a negative count is treated
// as damaged data; both fail. Fields are read in the order WriteDesignEffects writes them.
bool ReadDesignEffects(DataDescriptor* descriptor, NoiseDesign* design, bool* newer_format) {
    int32_t count = 0;
    if (!ReadSigned(descriptor, &count)) return false;
    if (count > kNoiseMaxPitchJumps) {
        *newer_format = true;
        return false;
    }
    if (count < 0) return false;
    design->pitch_jump_count = count;
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadSigned(descriptor, &design->pitch_jumps[i].time_ms) ||
            !ReadSigned(descriptor, &design->pitch_jumps[i].semitones_tenths))
            return false;
    }
    NoiseFlanger& f = design->flanger;
    return ReadSigned(descriptor, &design->repeat_ms) && ReadTenths(descriptor, &f.delay_ms) &&
           ReadTenths(descriptor, &f.delay_end_ms) && ReadSigned(descriptor, &f.feedback_pct) &&
           ReadSigned(descriptor, &f.mix_pct);
}

bool ReadUnit(DataDescriptor* descriptor, NoiseUnit* unit, bool effects_version,
              bool* newer_format) {
    // Only enabled units are written, so every record read becomes an enabled unit.
    unit->enabled = 1;
    uint32_t flags = 0;
    if (!VarInt_Read(descriptor, &flags)) return false;
    // Any bit outside the known set fails with newer_format, including the effects bit in a file
    // without the effects version.
    const uint32_t known = effects_version ? kKnownFlags | kFlagEffects : kKnownFlags;
    if (flags & ~known) {
        *newer_format = true;
        return false;
    }
    if (flags & kFlagEnvelope) {
        int32_t point_count = 0;
        if (!ReadSigned(descriptor, &point_count)) return false;
        // More than kMaxPoints points means a newer format; a negative count means damaged data.
        if (point_count > kMaxPoints) {
            *newer_format = true;
            return false;
        }
        if (point_count < 0) return false;
        // Each point takes at least two bytes; refuse a count the data cannot hold.
        const int64_t remaining = DataDescriptor_Remaining(descriptor);
        // A negative remaining count skips this test. With 2 points and 3 bytes left, 3 < 4 fails
        // here before the vector is sized.
        if (remaining >= 0 && remaining < 2 * static_cast<int64_t>(point_count)) return false;
        // Capacity equals the stored count. Without the envelope flag, the unit keeps the empty
        // vector from Allocate.
        unit->points.assign(static_cast<size_t>(point_count), EnvelopePoint{0, 0});
        unit->point_count = point_count;
        for (EnvelopePoint& point : unit->points) {
            if (!ReadSigned(descriptor, &point.time_ms) ||
                !ReadSigned(descriptor, &point.volume_pct))
                return false;
        }
    }
    if (flags & kFlagPan) {
        int8_t pan = 0;
        if (!DataDescriptor_Read(&pan, 1, 1, descriptor)) return false;
        unit->pan = pan;
    }
    if ((flags & kFlagMainOsc) && !ReadOscillator(descriptor, &unit->main_osc)) return false;
    if ((flags & kFlagFreqOsc) && !ReadOscillator(descriptor, &unit->freq_osc)) return false;
    if ((flags & kFlagVolumeOsc) && !ReadOscillator(descriptor, &unit->volume_osc)) return false;
    if ((flags & kFlagEffects) && !ReadUnitEffects(descriptor, unit)) return false;
    return true;
}

// Any failure returns false and leaves partial data behind; NoiseFile_Read releases it.
bool ReadDesign(DataDescriptor* descriptor, NoiseDesign* design, bool* newer_format) {
    char magic[8];
    if (!DataDescriptor_Read(magic, 1, 8, descriptor)) return false;
    if (std::memcmp(magic, kMagic, 8) != 0) return false;
    uint8_t version_bytes[4];
    if (!DataDescriptor_Read(version_bytes, 1, 4, descriptor)) return false;
    // Little-endian, matching the bytes NoiseFile_Write produces.
    const uint32_t version = static_cast<uint32_t>(version_bytes[0]) |
                             (static_cast<uint32_t>(version_bytes[1]) << 8) |
                             (static_cast<uint32_t>(version_bytes[2]) << 16) |
                             (static_cast<uint32_t>(version_bytes[3]) << 24);
    // Versions up to 20051028 are the layout without effects; 20261217 adds them.
    if (version > kNoiseFileEffectsVersion ||
        (version > kNoiseFileVersion && version != kNoiseFileEffectsVersion)) {
        *newer_format = true;
        return false;
    }
    // Only the exact effects version accepts the effects flag and reads the trailing design
    // record.
    const bool effects_version = version == kNoiseFileEffectsVersion;
    int32_t sample_count = 0;
    // sample_count is taken as stored; no range is applied while reading.
    if (!ReadSigned(descriptor, &sample_count)) return false;
    int8_t unit_count = 0;
    if (!DataDescriptor_Read(&unit_count, 1, 1, descriptor)) return false;
    // A negative signed count means damaged data, and a count above four means a newer format.
    if (unit_count < 0) return false;
    if (unit_count > kMaxUnitRecords) {
        *newer_format = true;
        return false;
    }
    // Units start without points; a record's envelope brings exactly the points it holds.
    if (!NoiseDesign_Allocate(design, unit_count, 0)) return false;
    design->sample_count = sample_count;
    for (NoiseUnit& unit : design->units) {
        if (!ReadUnit(descriptor, &unit, effects_version, newer_format)) return false;
    }
    if (effects_version && !ReadDesignEffects(descriptor, design, newer_format)) return false;
    return true;
}

} // namespace

// NaN becomes 0. Other values round to the nearest tenth, halves away from zero, and saturate at
// the int32 limits: 12.34 gives 123, and 1e10 gives 2147483647.
int32_t NoiseFile_Tenths(double value) {
    if (std::isnan(value)) return 0;
    const double tenths = std::round(value * 10.0);
    if (tenths >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (tenths <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(tenths);
}

float NoiseFile_TenthsValue(int32_t tenths) {
    return static_cast<float>(tenths / 10.0);
}

// Gives the value that a save and reload would produce, so 440.04 becomes 440.0.
float NoiseFile_Storable(double value) {
    return NoiseFile_TenthsValue(NoiseFile_Tenths(value));
}

// Matches what NoiseFile_Write emits: disabled units are not written, so their effect fields never
// force the effects version, but design-level effects always do.
bool NoiseFile_NeedsEffectsVersion(const NoiseDesign& design) {
    if (NoiseDesign_HasDesignEffects(design)) return true;
    for (const NoiseUnit& unit : design.units) {
        if (unit.enabled && NoiseUnit_HasEffects(unit)) return true;
    }
    return false;
}

// More than four enabled units fails before any byte is written. The version number is chosen from
// the content, so a design without effects is written with kNoiseFileVersion.
bool NoiseFile_Write(std::FILE* file, const NoiseDesign* design) {
    if (file == nullptr) return false;
    int32_t enabled_count = 0;
    for (const NoiseUnit& unit : design->units)
        if (unit.enabled) ++enabled_count;
    // The count field holds at most four records; more cannot be written readably.
    if (enabled_count > kMaxUnitRecords) return false;

    const bool effects_version = NoiseFile_NeedsEffectsVersion(*design);
    const uint32_t number = effects_version ? kNoiseFileEffectsVersion : kNoiseFileVersion;
    uint8_t version[4];
    for (int i = 0; i < 4; ++i)
        version[i] = static_cast<uint8_t>(number >> (8 * i));
    if (!WriteBytes(file, kMagic, sizeof kMagic) || !WriteBytes(file, version, sizeof version))
        return false;
    if (!WriteSigned(file, design->sample_count)) return false;
    // Disabled units are left out of this count and skipped below, so the count byte matches the
    // records that follow.
    const uint8_t count = static_cast<uint8_t>(enabled_count);
    if (!WriteBytes(file, &count, 1)) return false;
    for (const NoiseUnit& unit : design->units) {
        if (unit.enabled && !WriteUnit(file, unit, effects_version)) return false;
    }
    return !effects_version || WriteDesignEffects(file, *design);
}

// A std::bad_alloc from the read, such as from the envelope assignment in ReadUnit, becomes a
// false result. newer_format may be null and is only ever set to true, never cleared, so the
// caller must initialize it. On failure the design is released to empty.
bool NoiseFile_Read(DataDescriptor* descriptor, NoiseDesign* design, bool* newer_format) {
    bool newer = false;
    bool ok = false;
    try {
        ok = ReadDesign(descriptor, design, &newer);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (newer && newer_format != nullptr) *newer_format = true;
    if (!ok) NoiseDesign_Release(design);
    return ok;
}

// The caller's design is clamped in place, but only once the file has opened, so it changes even
// when the write then fails. A failed write aborts the safe file; otherwise the commit's result is
// returned.
bool NoiseFile_Save(const char* path, NoiseDesign* design) {
    SafeFile safe;
    if (!SafeFile_Open(&safe, path)) return false;
    NoiseDesign_Clamp(design);
    if (!NoiseFile_Write(safe.file, design)) {
        SafeFile_Abort(&safe);
        return false;
    }
    return SafeFile_Commit(&safe);
}

// Loading goes through DesignFile_ReadIntoEditor rather than NoiseFile_Read. newer_format is set
// only for that call's newer-version error and is otherwise left untouched.
bool NoiseFile_Load(const char* path, NoiseDesign* editor_design, bool* newer_format) {
    FileError error;
    if (DesignFile_ReadIntoEditor(path, editor_design, &error)) return true;
    if (error.kind == FileErrorKind::kNewerVersion && newer_format != nullptr) *newer_format = true;
    return false;
}
