// The Match Sound dialog (DLG_MATCH_SOUND), opened by the Design Noise window's File > Match
// Sound...: the sound match (engine/match/match_search.h) runs on a worker thread for a target
// file while the dialog shows the progress, the best design's waveform so far over the
// target's and the two sounds' spectrograms side by side, plays the target (Play Target), stops the
// search (Cancel: the best design so far stays) and hands the best design to its owner (Use
// Design). Interface thread.
#pragma once

#include <cstdint>

#include "engine/design/noise_design.h"

class QWidget;

// Reads the target file (an error box names the file and the cause when it cannot be matched,
// and false is returned), then runs the dialog modally. True when the user took the best design
// with Use Design; it is then in *design (4 units of 3 points).
bool MatchDialog_Run(QWidget* owner, const char* path, NoiseDesign* design);
// The budget of the searches the dialog starts: `evaluations` > 0 stops after that many (seed
// 1, the same design every time); 0, the default, searches for 20 seconds. Tests set a small
// count.
void MatchDialog_SetEvaluations(int64_t evaluations);
