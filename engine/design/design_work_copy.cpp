// The editor's working copy: encoding, decoding, and the file written by rename and read only
// as a regular file.
#include "engine/design/design_work_copy.h"

#include <bit>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/sources/safe_file.h"

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'N', 'W', 'O', 'R', 'K', '-'};
constexpr uint32_t kVersion = 1;
// A design that uses an effect is written as version 2: the same words, then the effects.
constexpr uint32_t kEffectsVersion = 2;
constexpr uint32_t kPathLimit = 260; // a path of at most 259 characters, as every path buffer
constexpr size_t kUnitWords = 24;
// Magic, version, shown unit, path length, sample_count, unit count and the units: all but the
// path's bytes.
constexpr size_t kFixedSize = 8 + 5 * 4 + kNoiseEditorUnitCount * kUnitWords * 4;
// Each unit's filter, drive and crush; then the pitch jumps, repeat and flanger.
constexpr size_t kUnitEffectWords = 8;
constexpr size_t kDesignEffectWords = 2 + 2 * kNoiseMaxPitchJumps + 4;
constexpr size_t kEffectsSize = (kNoiseEditorUnitCount * kUnitEffectWords + kDesignEffectWords) * 4;
constexpr size_t kLargestSize = kFixedSize + kEffectsSize + kPathLimit - 1;

// Writes little-endian words into a buffer sized beforehand.
struct Writer {
    uint8_t* at;

    void Put32(uint32_t value) {
        for (int i = 0; i < 4; ++i)
            *at++ = static_cast<uint8_t>(value >> (8 * i));
    }
    void PutBytes(const void* bytes, size_t size) {
        if (size == 0) return;
        std::memcpy(at, bytes, size);
        at += size;
    }
    void PutOscillator(const NoiseOscillator& osc) {
        Put32(static_cast<uint32_t>(osc.type));
        Put32(std::bit_cast<uint32_t>(osc.frequency_hz));
        Put32(std::bit_cast<uint32_t>(osc.volume_pct));
        Put32(std::bit_cast<uint32_t>(osc.offset_pct));
        Put32(static_cast<uint32_t>(osc.reverse));
    }
    void PutFloat(float value) { Put32(std::bit_cast<uint32_t>(value)); }
    void PutInt(int32_t value) { Put32(static_cast<uint32_t>(value)); }
    void PutEffects(const NoiseDesign& design) {
        for (const NoiseUnit& unit : design.units) {
            PutInt(unit.filter.mode);
            PutFloat(unit.filter.cutoff_hz);
            PutFloat(unit.filter.cutoff_end_hz);
            PutInt(unit.filter.sweep_ms);
            PutInt(unit.filter.resonance_pct);
            PutInt(unit.drive_pct);
            PutInt(unit.crush.bits);
            PutInt(unit.crush.rate_hz);
        }
        PutInt(design.pitch_jump_count);
        for (const NoisePitchJump& jump : design.pitch_jumps) {
            PutInt(jump.time_ms);
            PutInt(jump.semitones_tenths);
        }
        PutInt(design.repeat_ms);
        PutFloat(design.flanger.delay_ms);
        PutFloat(design.flanger.delay_end_ms);
        PutInt(design.flanger.feedback_pct);
        PutInt(design.flanger.mix_pct);
    }
};

// Reads little-endian words from a byte range; every read past its end fails.
struct Reader {
    const uint8_t* at;
    size_t left;

    bool Get32(uint32_t* value) {
        if (left < 4) return false;
        *value = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                 (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
        at += 4;
        left -= 4;
        return true;
    }
    bool GetInt(int32_t* value) {
        uint32_t raw = 0;
        if (!Get32(&raw)) return false;
        *value = static_cast<int32_t>(raw);
        return true;
    }
    bool GetFloat(float* value) {
        uint32_t raw = 0;
        if (!Get32(&raw)) return false;
        *value = std::bit_cast<float>(raw);
        return true;
    }
    bool GetOscillator(NoiseOscillator* osc) {
        return GetInt(&osc->type) && GetFloat(&osc->frequency_hz) && GetFloat(&osc->volume_pct) &&
               GetFloat(&osc->offset_pct) && GetInt(&osc->reverse);
    }
    // Kept exactly as written, like the other words; the builder clamps.
    bool GetEffects(NoiseDesign* design) {
        for (NoiseUnit& unit : design->units) {
            if (!GetInt(&unit.filter.mode) || !GetFloat(&unit.filter.cutoff_hz) ||
                !GetFloat(&unit.filter.cutoff_end_hz) || !GetInt(&unit.filter.sweep_ms) ||
                !GetInt(&unit.filter.resonance_pct) || !GetInt(&unit.drive_pct) ||
                !GetInt(&unit.crush.bits) || !GetInt(&unit.crush.rate_hz))
                return false;
        }
        if (!GetInt(&design->pitch_jump_count) || design->pitch_jump_count < 0 ||
            design->pitch_jump_count > kNoiseMaxPitchJumps)
            return false;
        for (NoisePitchJump& jump : design->pitch_jumps) {
            if (!GetInt(&jump.time_ms) || !GetInt(&jump.semitones_tenths)) return false;
        }
        return GetInt(&design->repeat_ms) && GetFloat(&design->flanger.delay_ms) &&
               GetFloat(&design->flanger.delay_end_ms) && GetInt(&design->flanger.feedback_pct) &&
               GetInt(&design->flanger.mix_pct);
    }
};

bool IsEditorDesign(const NoiseDesign& design) {
    if (design.unit_count != kNoiseEditorUnitCount ||
        design.units.size() != static_cast<size_t>(kNoiseEditorUnitCount))
        return false;
    for (const NoiseUnit& unit : design.units) {
        if (unit.points.size() != static_cast<size_t>(kNoiseEditorPointCount) ||
            unit.point_count < 0 || unit.point_count > kNoiseEditorPointCount)
            return false;
    }
    return true;
}

} // namespace

bool DesignWorkCopy_Encode(const DesignState& state, std::vector<uint8_t>* bytes) {
    if (!IsEditorDesign(state.design) || state.shown_unit < 0 ||
        state.shown_unit >= kNoiseEditorUnitCount || state.path.size() >= kPathLimit ||
        state.path.find('\0') != std::string::npos)
        return false;
    const bool effects = NoiseDesign_UsesEffects(state.design);
    bytes->assign(kFixedSize + (effects ? kEffectsSize : 0) + state.path.size(), 0);
    Writer out{bytes->data()};
    out.PutBytes(kMagic, sizeof kMagic);
    out.Put32(effects ? kEffectsVersion : kVersion);
    out.Put32(static_cast<uint32_t>(state.shown_unit));
    out.Put32(static_cast<uint32_t>(state.path.size()));
    out.PutBytes(state.path.data(), state.path.size());
    out.Put32(static_cast<uint32_t>(state.design.sample_count));
    out.Put32(static_cast<uint32_t>(kNoiseEditorUnitCount));
    for (const NoiseUnit& unit : state.design.units) {
        out.Put32(static_cast<uint32_t>(unit.enabled));
        out.Put32(static_cast<uint32_t>(unit.point_count));
        for (const EnvelopePoint& point : unit.points) {
            out.Put32(static_cast<uint32_t>(point.time_ms));
            out.Put32(static_cast<uint32_t>(point.volume_pct));
        }
        out.Put32(static_cast<uint32_t>(unit.pan));
        out.PutOscillator(unit.main_osc);
        out.PutOscillator(unit.freq_osc);
        out.PutOscillator(unit.volume_osc);
    }
    if (effects) out.PutEffects(state.design);
    assert(out.at == bytes->data() + bytes->size());
    return true;
}

bool DesignWorkCopy_Decode(const uint8_t* bytes, size_t size, DesignState* state) {
    if (bytes == nullptr || size < kFixedSize || size > kLargestSize) return false;
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
    Reader in{bytes + sizeof kMagic, size - sizeof kMagic};
    uint32_t version = 0, path_length = 0, unit_count = 0;
    int32_t shown_unit = 0;
    if (!in.Get32(&version) || (version != kVersion && version != kEffectsVersion)) return false;
    if (!in.GetInt(&shown_unit) || shown_unit < 0 || shown_unit >= kNoiseEditorUnitCount)
        return false;
    if (!in.Get32(&path_length) || path_length >= kPathLimit || path_length > in.left) return false;
    std::string path(reinterpret_cast<const char*>(in.at), path_length);
    if (path.find('\0') != std::string::npos) return false;
    in.at += path_length;
    in.left -= path_length;

    DesignState read;
    if (!NoiseDesign_Allocate(&read.design, kNoiseEditorUnitCount, kNoiseEditorPointCount))
        return false;
    if (!in.GetInt(&read.design.sample_count) || !in.Get32(&unit_count) ||
        unit_count != static_cast<uint32_t>(kNoiseEditorUnitCount))
        return false;
    for (NoiseUnit& unit : read.design.units) {
        if (!in.GetInt(&unit.enabled) || !in.GetInt(&unit.point_count) || unit.point_count < 0 ||
            unit.point_count > kNoiseEditorPointCount)
            return false;
        for (EnvelopePoint& point : unit.points) {
            if (!in.GetInt(&point.time_ms) || !in.GetInt(&point.volume_pct)) return false;
        }
        if (!in.GetInt(&unit.pan) || !in.GetOscillator(&unit.main_osc) ||
            !in.GetOscillator(&unit.freq_osc) || !in.GetOscillator(&unit.volume_osc))
            return false;
    }
    if (version == kEffectsVersion && !in.GetEffects(&read.design)) return false;
    // Nothing may follow the last unit (or the effects).
    if (in.left != 0) return false;
    read.shown_unit = shown_unit;
    read.path = std::move(path);
    *state = std::move(read);
    return true;
}

bool DesignWorkCopy_WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        return false;
    }
    // As the other settings files: written whole beside the copy, synced, then put in place of
    // the name itself (a link there is replaced, its target never written).
    return SafeFile_WriteSettingsFile(path, bytes.data(), bytes.size());
}

bool DesignWorkCopy_ReadFile(const char* path, DesignState* state) {
    if (path == nullptr || path[0] == '\0') return false;
    // A link, a pipe or a device counts as no copy: O_NOFOLLOW refuses a link, and O_NONBLOCK
    // keeps the open of a pipe from waiting for a writer before it is seen to be one.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) > kLargestSize) {
        close(fd);
        return false;
    }
    // One byte more than the largest copy: a file that grew since fstat is refused as well.
    std::vector<uint8_t> bytes(kLargestSize + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return DesignWorkCopy_Decode(bytes.data(), got, state);
}
