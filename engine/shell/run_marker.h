// Whether the program's last run ended without its shut-down (a crash, a kill, a power cut):
// each run keeps a marker file "run_<process id>.trg" in the data folder from its start to its
// shut-down. A marker left by a process that no longer runs tells the next start that the
// editor's working copy it restores was not closed normally. Markers of other running
// instances (one per display) are left alone. No Qt.
//
// Interface thread.
#pragma once

#include <cstdint>
#include <string>

// Looks for markers of ended runs in `folder` (removing them), then puts this run's marker
// there. True when a run ended without its shut-down. An empty folder: nothing is looked
// for or written, false.
bool RunMarker_Begin(const char* folder, int32_t process_id);
// Removes this run's marker (shut-down).
void RunMarker_End();
// What the last RunMarker_Begin found.
bool RunMarker_LastRunEndedUncleanly();
// True once after a RunMarker_Begin that found a run ended without its shut-down: the one
// place that tells the user takes it.
bool RunMarker_TakeNotice();
// The marker's file name for a process id: "run_<id>.trg".
std::string RunMarker_Name(int32_t process_id);
