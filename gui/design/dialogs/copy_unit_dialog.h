// The copy-unit dialog (DLG_NOISE_COPY): copies one unit of the Design Noise dialog's design
// onto another. Interface thread.
#pragma once

#include <cstdint>
#include <functional>

class QWidget;

// Runs the dialog modally, centred over `owner` (the Design Noise dialog), with both lists on
// `current_unit`. Ok calls `copy` with the From and To indexes before the dialog ends (the
// Design Noise dialog copies the From unit as held in memory onto the To unit, selects the To
// tab - a real tab change: the tab being left is read back first - shows the To unit and
// refreshes the tab icons) and returns true. Cancel returns false and changes nothing.
bool CopyUnitDialog_Run(QWidget* owner, int32_t current_unit,
                        const std::function<void(int32_t from, int32_t to)>& copy);
