// Fuzz target: the design file reader over a memory block. A design it accepts is clamped,
// written to a temporary file and read back; the second reading must match the clamped
// design, effect stages included, within what the tenths encoding keeps.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A stored value comes back truncated to tenths: never larger, less than a tenth smaller.
void CheckOscillator(const NoiseOscillator& written, const NoiseOscillator& read) {
    if (written.type == NOISE_WAVE_NONE) {
        // "none" oscillators are not stored and come back zero-filled.
        Check(read.type == 0 && read.frequency_hz == 0.0f && read.volume_pct == 0.0f &&
              read.offset_pct == 0.0f && read.reverse == 0);
        return;
    }
    Check(read.type == written.type);
    Check(read.reverse == (written.reverse != 0 ? 1 : 0));
    const float pairs[3][2] = {{written.frequency_hz, read.frequency_hz},
                               {written.volume_pct, read.volume_pct},
                               {written.offset_pct, read.offset_pct}};
    for (const auto& pair : pairs) {
        Check(pair[1] <= pair[0]);
        Check(pair[0] - pair[1] < 0.1001f + pair[0] * 1e-6f);
    }
}

// Tenths come back within half a tenth.
void CheckTenths(float written, float read) {
    Check(std::fabs(written - read) <= 0.05f + std::fabs(written) * 1e-6f);
}

void CheckUnitEffects(const NoiseUnit& a, const NoiseUnit& b) {
    Check(b.filter.mode == a.filter.mode && b.filter.sweep_ms == a.filter.sweep_ms &&
          b.filter.resonance_pct == a.filter.resonance_pct && b.drive_pct == a.drive_pct &&
          b.crush.bits == a.crush.bits && b.crush.rate_hz == a.crush.rate_hz);
    CheckTenths(a.filter.cutoff_hz, b.filter.cutoff_hz);
    CheckTenths(a.filter.cutoff_end_hz, b.filter.cutoff_end_hz);
}

void CheckDesignEffects(const NoiseDesign& a, const NoiseDesign& b) {
    Check(b.pitch_jump_count == a.pitch_jump_count && b.repeat_ms == a.repeat_ms);
    for (int32_t i = 0; i < a.pitch_jump_count; ++i) {
        Check(b.pitch_jumps[i].time_ms == a.pitch_jumps[i].time_ms);
        Check(b.pitch_jumps[i].semitones_tenths == a.pitch_jumps[i].semitones_tenths);
    }
    CheckTenths(a.flanger.delay_ms, b.flanger.delay_ms);
    CheckTenths(a.flanger.delay_end_ms, b.flanger.delay_end_ms);
    Check(b.flanger.feedback_pct == a.flanger.feedback_pct &&
          b.flanger.mix_pct == a.flanger.mix_pct);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    DataDescriptor descriptor;
    if (!DataDescriptor_OpenBlock(&descriptor, data, static_cast<int32_t>(size))) return 0;
    NoiseDesign design;
    bool newer_format = false;
    const bool ok = NoiseFile_Read(&descriptor, &design, &newer_format);
    DataDescriptor_Close(&descriptor);
    if (!ok) {
        Check(design.units.empty() && design.unit_count == 0);
        return 0;
    }
    Check(!newer_format);
    Check(design.unit_count >= 0 && design.unit_count <= 4);
    NoiseDesign_Clamp(&design);

    std::FILE* file = std::tmpfile();
    if (file == nullptr) return 0;
    Check(NoiseFile_Write(file, &design));
    Check(std::fflush(file) == 0);
    std::rewind(file);
    DataDescriptor reread;
    reread.is_file = 1;
    reread.file = file; // the descriptor reads the temporary file; fclose below
    NoiseDesign back;
    bool newer_again = false;
    Check(NoiseFile_Read(&reread, &back, &newer_again));
    std::fclose(file);

    Check(back.sample_count == design.sample_count);
    Check(back.unit_count == design.unit_count);
    for (int32_t i = 0; i < design.unit_count; ++i) {
        const NoiseUnit& a = design.units[i];
        const NoiseUnit& b = back.units[i];
        Check(b.enabled == 1 && b.pan == a.pan && b.point_count == a.point_count);
        for (int32_t p = 0; p < a.point_count; ++p) {
            Check(b.points[p].time_ms == a.points[p].time_ms);
            Check(b.points[p].volume_pct == a.points[p].volume_pct);
        }
        CheckOscillator(a.main_osc, b.main_osc);
        CheckOscillator(a.freq_osc, b.freq_osc);
        CheckOscillator(a.volume_osc, b.volume_osc);
        CheckUnitEffects(a, b);
    }
    CheckDesignEffects(design, back);
    return 0;
}
