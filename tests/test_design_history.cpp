// The editor's undo history: steps over a table of edits, the step limit, redo dropped by a
// new edit, tab-only changes, and design equality.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/design/design_history.h"

namespace {

// The editor's starting design with sample_count set to `marker`, so states are told apart.
DesignState State(int32_t marker, int32_t tab = 0, const char* path = "") {
    DesignState state;
    EXPECT_TRUE(NoiseDesign_Allocate(&state.design, 4, 3));
    NoiseDesign_SetDefaults(&state.design);
    state.design.sample_count = marker;
    state.shown_unit = tab;
    state.path = path;
    return state;
}

enum class Op { Commit, Undo, Redo };

struct Step {
    Op op;
    int32_t marker; // Commit: the state's marker; Undo/Redo: the marker expected afterwards
    int32_t tab;
    bool result; // Commit: a step recorded; Undo/Redo: something to undo/redo
    bool can_undo;
    bool can_redo;
};

TEST(DesignHistory, UndoAndRedoFollowATableOfEdits) {
    DesignHistory history;
    DesignHistory_Reset(&history, State(100), kDesignHistoryDefaultLimit);
    const Step steps[] = {
        {.op = Op::Undo,
         .marker = 100,
         .tab = 0,
         .result = false,
         .can_undo = false,
         .can_redo = false}, // nothing yet
        {.op = Op::Commit,
         .marker = 101,
         .tab = 0,
         .result = true,
         .can_undo = true,
         .can_redo = false}, // an edit on tab 1
        {.op = Op::Commit,
         .marker = 101,
         .tab = 2,
         .result = false,
         .can_undo = true,
         .can_redo = false}, // only the tab changes: no step
        {.op = Op::Commit,
         .marker = 102,
         .tab = 2,
         .result = true,
         .can_undo = true,
         .can_redo = false}, // an edit on tab 3
        {.op = Op::Commit,
         .marker = 103,
         .tab = 1,
         .result = true,
         .can_undo = true,
         .can_redo = false}, // an edit read back on leaving tab 3
        {.op = Op::Undo,
         .marker = 102,
         .tab = 2,
         .result = true,
         .can_undo = true,
         .can_redo = true}, // back to tab 3, where 103 was made
        {.op = Op::Undo,
         .marker = 101,
         .tab = 2,
         .result = true,
         .can_undo = true,
         .can_redo = true}, // tab 3 was shown when 102 was made
        {.op = Op::Undo,
         .marker = 100,
         .tab = 0,
         .result = true,
         .can_undo = false,
         .can_redo = true},
        {.op = Op::Undo,
         .marker = 100,
         .tab = 0,
         .result = false,
         .can_undo = false,
         .can_redo = true},
        {.op = Op::Redo,
         .marker = 101,
         .tab = 2,
         .result = true,
         .can_undo = true,
         .can_redo = true},
        {.op = Op::Redo,
         .marker = 102,
         .tab = 2,
         .result = true,
         .can_undo = true,
         .can_redo = true},
        {.op = Op::Commit,
         .marker = 104,
         .tab = 3,
         .result = true,
         .can_undo = true,
         .can_redo = false}, // a new edit drops what redo held
        {.op = Op::Redo,
         .marker = 104,
         .tab = 3,
         .result = false,
         .can_undo = true,
         .can_redo = false},
        {.op = Op::Undo,
         .marker = 102,
         .tab = 2,
         .result = true,
         .can_undo = true,
         .can_redo = true},
        {.op = Op::Undo,
         .marker = 101,
         .tab = 2,
         .result = true,
         .can_undo = true,
         .can_redo = true},
        {.op = Op::Commit,
         .marker = 101,
         .tab = 1,
         .result = false,
         .can_undo = true,
         .can_redo = true}, // the same design again: redo stays
        {.op = Op::Redo,
         .marker = 102,
         .tab = 2,
         .result = true,
         .can_undo = true,
         .can_redo = true},
    };
    int row = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("row " + std::to_string(row++));
        DesignState result;
        bool done = false;
        switch (step.op) {
        case Op::Commit:
            done = DesignHistory_Commit(&history, State(step.marker, step.tab));
            break;
        case Op::Undo:
            done = DesignHistory_Undo(&history, &result);
            break;
        case Op::Redo:
            done = DesignHistory_Redo(&history, &result);
            break;
        }
        EXPECT_EQ(done, step.result);
        EXPECT_EQ(history.present.design.sample_count, step.marker);
        EXPECT_EQ(history.present.shown_unit, step.tab);
        if (step.op != Op::Commit && done) {
            EXPECT_TRUE(NoiseDesign_Equal(&result.design, &history.present.design));
            EXPECT_EQ(result.shown_unit, step.tab);
        }
        EXPECT_EQ(DesignHistory_CanUndo(&history), step.can_undo);
        EXPECT_EQ(DesignHistory_CanRedo(&history), step.can_redo);
    }
}

TEST(DesignHistory, KeepsTheLatestStepsUpToItsLimit) {
    // At least 200 steps: the default limit, and a small limit where the oldest go first.
    ASSERT_GE(kDesignHistoryDefaultLimit, 200);
    for (const int32_t limit : {kDesignHistoryDefaultLimit, 3}) {
        SCOPED_TRACE(limit);
        DesignHistory history;
        DesignHistory_Reset(&history, State(0), limit);
        const int32_t edits = limit + 50;
        for (int32_t i = 1; i <= edits; ++i)
            ASSERT_TRUE(DesignHistory_Commit(&history, State(i)));
        DesignState state;
        int32_t undone = 0;
        while (DesignHistory_Undo(&history, &state))
            ++undone;
        EXPECT_EQ(undone, limit);
        EXPECT_EQ(state.design.sample_count, edits - limit);
        int32_t redone = 0;
        while (DesignHistory_Redo(&history, &state))
            ++redone;
        EXPECT_EQ(redone, limit);
        EXPECT_EQ(state.design.sample_count, edits);
    }
}

TEST(DesignHistory, TheFileNameIsPartOfAStateAndReplaceRecordsNoStep) {
    DesignHistory history;
    DesignHistory_Reset(&history, State(1), kDesignHistoryDefaultLimit);
    // A load of a file whose design equals the present one still changes the title.
    EXPECT_TRUE(DesignHistory_Commit(&history, State(1, 0, "/a/b.qvnoise")));
    // A save names the file without a step.
    DesignHistory_Replace(&history, State(1, 0, "/a/c.qvnoise"));
    DesignState state;
    ASSERT_TRUE(DesignHistory_Undo(&history, &state));
    EXPECT_EQ(state.path, "");
    ASSERT_TRUE(DesignHistory_Redo(&history, &state));
    EXPECT_EQ(state.path, "/a/c.qvnoise");
    EXPECT_FALSE(DesignHistory_CanRedo(&history));
}

TEST(DesignHistory, EqualityCoversEveryFieldAndTreatsNaNAsItself) {
    const DesignState base = State(44100);
    struct Case {
        const char* what;
        void (*change)(NoiseDesign*);
    };
    const Case cases[] = {
        {.what = "point 3 beyond point_count",
         .change = [](NoiseDesign* d) { d->units[1].points[2].time_ms = 5; }},
        {.what = "point_count", .change = [](NoiseDesign* d) { d->units[0].point_count = 2; }},
        {.what = "enabled", .change = [](NoiseDesign* d) { d->units[3].enabled = 1; }},
        {.what = "pan", .change = [](NoiseDesign* d) { d->units[0].pan = -1; }},
        {.what = "reverse", .change = [](NoiseDesign* d) { d->units[0].volume_osc.reverse = 1; }},
        {.what = "offset",
         .change = [](NoiseDesign* d) { d->units[2].freq_osc.offset_pct = 0.1f; }},
        {.what = "negative zero",
         .change = [](NoiseDesign* d) { d->units[0].main_osc.offset_pct = -0.0f; }},
        {.what = "type",
         .change = [](NoiseDesign* d) { d->units[0].main_osc.type = NOISE_WAVE_SAW; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesignState changed = base;
        c.change(&changed.design);
        EXPECT_FALSE(NoiseDesign_Equal(&base.design, &changed.design));
    }
    // A NaN read from a field does not make every later read-back look like a new step.
    DesignHistory history;
    DesignState with_nan = State(5);
    with_nan.design.units[0].main_osc.frequency_hz = std::nanf("");
    DesignHistory_Reset(&history, State(5), 10);
    EXPECT_TRUE(DesignHistory_Commit(&history, with_nan));
    EXPECT_FALSE(DesignHistory_Commit(&history, with_nan));
}

} // namespace
