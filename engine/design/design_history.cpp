// Undo history of the Design Noise editor: committing, undoing and redoing whole snapshots.
#include "engine/design/design_history.h"

#include <cstring>

namespace {

// Compares the stored bytes rather than the values, so a NaN equals a NaN with the same bits,
// while 0.0 and -0.0 count as different.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool OscillatorEqual(const NoiseOscillator& a, const NoiseOscillator& b) {
    return a.type == b.type && SameBits(a.frequency_hz, b.frequency_hz) &&
           SameBits(a.volume_pct, b.volume_pct) && SameBits(a.offset_pct, b.offset_pct) &&
           a.reverse == b.reverse;
}

bool UnitEqual(const NoiseUnit& a, const NoiseUnit& b) {
    if (a.enabled != b.enabled || a.point_count != b.point_count || a.pan != b.pan) return false;
    if (a.points.size() != b.points.size()) return false;
    // Every stored point is compared, including slots past point_count, so leftover values in
    // unused slots make two designs differ.
    for (size_t p = 0; p < a.points.size(); ++p) {
        if (a.points[p].time_ms != b.points[p].time_ms ||
            a.points[p].volume_pct != b.points[p].volume_pct)
            return false;
    }
    return OscillatorEqual(a.main_osc, b.main_osc) && OscillatorEqual(a.freq_osc, b.freq_osc) &&
           OscillatorEqual(a.volume_osc, b.volume_osc);
}

} // namespace

bool NoiseDesign_Equal(const NoiseDesign* a, const NoiseDesign* b) {
    if (a->sample_count != b->sample_count || a->unit_count != b->unit_count ||
        a->units.size() != b->units.size())
        return false;
    for (size_t u = 0; u < a->units.size(); ++u) {
        if (!UnitEqual(a->units[u], b->units[u])) return false;
    }
    return true;
}

void DesignHistory_Reset(DesignHistory* history, const DesignState& start, int32_t limit) {
    history->present = start;
    history->undo_steps.clear();
    history->redo_steps.clear();
    history->limit = limit < 1 ? 1 : limit;
}

bool DesignHistory_Commit(DesignHistory* history, const DesignState& state) {
    // shown_unit is left out of the comparison, so a state that only switches tabs updates the
    // present in place and returns false to say no step was recorded.
    if (NoiseDesign_Equal(&history->present.design, &state.design) &&
        history->present.path == state.path && history->present.locks == state.locks) {
        history->present.shown_unit = state.shown_unit;
        return false;
    }
    // The old present must be moved onto the stack before it is overwritten. Example: with limit 2
    // and two steps kept, a third commit makes three, and the loop drops the oldest.
    history->undo_steps.push_back(std::move(history->present));
    while (static_cast<int64_t>(history->undo_steps.size()) > history->limit)
        history->undo_steps.pop_front();
    // A new step makes the steps that redo could reach unreachable, so they are dropped.
    history->redo_steps.clear();
    history->present = state;
    return true;
}

void DesignHistory_Replace(DesignHistory* history, const DesignState& state) {
    history->present = state;
}

bool DesignHistory_Undo(DesignHistory* history, DesignState* state) {
    if (history->undo_steps.empty()) return false;
    // The present goes onto the redo stack before the last undo step replaces it; after the moves,
    // *state gets a copy of the new present.
    history->redo_steps.push_back(std::move(history->present));
    history->present = std::move(history->undo_steps.back());
    history->undo_steps.pop_back();
    *state = history->present;
    return true;
}

bool DesignHistory_Redo(DesignHistory* history, DesignState* state) {
    if (history->redo_steps.empty()) return false;
    // Mirrors Undo: the present goes back onto the undo stack, and the last redo step becomes the
    // present.
    history->undo_steps.push_back(std::move(history->present));
    history->present = std::move(history->redo_steps.back());
    history->redo_steps.pop_back();
    *state = history->present;
    return true;
}

bool DesignHistory_CanUndo(const DesignHistory* history) {
    return !history->undo_steps.empty();
}

bool DesignHistory_CanRedo(const DesignHistory* history) {
    return !history->redo_steps.empty();
}
