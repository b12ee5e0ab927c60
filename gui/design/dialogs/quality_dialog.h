// The build quality dialog (DLG_NOISE_QUALITY): the channels, bits and rate that the Design
// Noise dialog's Build writes. Interface thread.
#pragma once

class QWidget;
struct BuildQuality;

// Runs the dialog modally, centred over `owner`, with the record's values selected. Ok copies
// the three choices into the record and returns true; Cancel returns false and changes nothing.
bool QualityDialog_Run(QWidget* owner, BuildQuality* quality);
