// Undo history of the Design Noise editor: snapshots of the whole edited state (the design,
// the unit tab shown, the design file named in the title and the locked parts), with no Qt.
//
//   DesignState    one snapshot
//   DesignHistory  the present state, the steps that undo reaches and those that redo reaches
//
// A step is recorded when the design or the file name changes; a state that differs only in
// the shown tab replaces the present one without a step, so a later undo comes back to the
// tab where the change was made. Interface thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "engine/design/noise_design.h"

constexpr int32_t kDesignHistoryDefaultLimit = 256; // steps kept for undo

struct DesignState {
    NoiseDesign design;
    int32_t shown_unit = 0; // the selected tab, 0..3
    std::string path;       // the design file of the title; empty for "-"
    uint32_t locks = 0;     // the units' locked parts (design/design_locks.h)
};

struct DesignHistory {
    DesignState present;
    std::deque<DesignState> undo_steps; // oldest first
    std::deque<DesignState> redo_steps; // the next redo last
    int32_t limit = kDesignHistoryDefaultLimit;
};

// Forgets every step; `start` becomes the present state. A limit below 1 counts as 1.
void DesignHistory_Reset(DesignHistory* history, const DesignState& start, int32_t limit);
// Takes `state` as the new present. When its design, path or locks differ from the present one, the
// old present becomes an undo step (the oldest step goes beyond the limit), redo steps are
// dropped and true is returned; otherwise only the shown tab is taken over.
bool DesignHistory_Commit(DesignHistory* history, const DesignState& state);
// Replaces the present state without recording a step (the path after a Save).
void DesignHistory_Replace(DesignHistory* history, const DesignState& state);
// Steps back (or forward); *state receives the new present. False when there is none.
bool DesignHistory_Undo(DesignHistory* history, DesignState* state);
bool DesignHistory_Redo(DesignHistory* history, DesignState* state);
bool DesignHistory_CanUndo(const DesignHistory* history);
bool DesignHistory_CanRedo(const DesignHistory* history);

// Every field of both designs equal, floats compared by their bits (so NaN read from a field
// equals itself), the point arrays over their whole capacity.
bool NoiseDesign_Equal(const NoiseDesign* a, const NoiseDesign* b);
