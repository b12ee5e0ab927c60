// Lines of text for the effect stages that are on (see design_effects_text.h).
#include "engine/design/design_effects_text.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Formats into a 256-byte buffer; vsnprintf cuts longer output short, so no piece of a line runs
// past 255 characters.
std::string Format(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string FilterText(const NoiseFilter& filter) {
    // Mode 0 and any mode at or beyond kNoiseFilterModeCount print the plain word "filter" in
    // place of a name from kNoiseFilterModeNames.
    const char* mode = filter.mode > 0 && filter.mode < kNoiseFilterModeCount
                           ? kNoiseFilterModeNames[filter.mode]
                           : "filter";
    std::string text;
    // Only a positive sweep names both cutoffs, as in "lowpass 300.0 Hz to 5000.0 Hz over 40 ms";
    // a zero or negative sweep gives just the start cutoff.
    if (filter.sweep_ms > 0)
        text =
            Format("%s %.1f Hz to %.1f Hz over %d ms", mode, static_cast<double>(filter.cutoff_hz),
                   static_cast<double>(filter.cutoff_end_hz), filter.sweep_ms);
    else
        text = Format("%s %.1f Hz", mode, static_cast<double>(filter.cutoff_hz));
    return text + Format(", resonance %d %%", filter.resonance_pct);
}

} // namespace

std::vector<std::string> DesignEffects_Lines(const NoiseDesign& design) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < design.units.size(); ++i) {
        const NoiseUnit& unit = design.units[i];
        if (!unit.enabled) continue;
        const std::string prefix = Format("unit %d: ", static_cast<int>(i + 1));
        if (unit.filter.mode != NOISE_FILTER_OFF) lines.push_back(prefix + FilterText(unit.filter));
        if (unit.drive_pct > 0) lines.push_back(prefix + Format("drive %d %%", unit.drive_pct));
        // A crush line appears when either setting is positive; the comma is added only when both
        // are, giving "crush 4 bits, held at 3000 Hz", or "crush held at 3000 Hz" with bits 0.
        if (unit.crush.bits > 0 || unit.crush.rate_hz > 0) {
            std::string crush = "crush";
            if (unit.crush.bits > 0) crush += Format(" %d bits", unit.crush.bits);
            if (unit.crush.bits > 0 && unit.crush.rate_hz > 0) crush += ",";
            if (unit.crush.rate_hz > 0) crush += Format(" held at %d Hz", unit.crush.rate_hz);
            lines.push_back(prefix + crush);
        }
    }
    if (design.pitch_jump_count > 0) {
        std::string text = "pitch jumps:";
        // Reads no more than kNoiseMaxPitchJumps entries, even when pitch_jump_count is larger.
        for (int32_t i = 0; i < design.pitch_jump_count && i < kNoiseMaxPitchJumps; ++i) {
            const NoisePitchJump& jump = design.pitch_jumps[i];
            // Entries after the first get a leading comma; "%+" always shows the sign, so tenths
            // of 120 print "+12.0" and -55 print "-5.5".
            text += Format("%s %+.1f semitones at %d ms", i > 0 ? "," : "",
                           jump.semitones_tenths / 10.0, jump.time_ms);
        }
        lines.push_back(text);
    }
    if (design.repeat_ms > 0) lines.push_back(Format("repeat: every %d ms", design.repeat_ms));
    if (design.flanger.delay_ms > 0.0f) {
        lines.push_back(Format("flanger: delay %.1f ms to %.1f ms, feedback %d %%, mix %d %%",
                               static_cast<double>(design.flanger.delay_ms),
                               static_cast<double>(design.flanger.delay_end_ms),
                               design.flanger.feedback_pct, design.flanger.mix_pct));
    }
    return lines;
}
