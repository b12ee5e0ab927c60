// The Config command and its dialog DLG_CONFIG: output device, the stream's format and its
// buffer length. Ok saves config.bin, closes and reopens the sound stream with the new values
// and rebuilds the current sample for the new format. The running program's AppConfig lives
// here as well.
//
// Interface thread.
#pragma once

#include <cstdint>

#include "engine/shell/app_config.h"

class QWidget;

// The running program's settings: start-up loads them (AppConfig_SetCurrent), the Config
// command replaces them on Ok. They hold the defaults until start-up sets them.
AppConfig* AppConfig_Current();
void AppConfig_SetCurrent(const AppConfig* config);

// Runs DLG_CONFIG modally over `config`, owned by `owner`: 1 after Ok (the record holds what
// the dialog shows), 0 after Cancel (the record is untouched).
int ConfigDialog_Run(QWidget* owner, AppConfig* config);

// The Config command: stops the current sample at once, runs the dialog over a copy of the
// current settings and, on Ok, restarts the stream (16 play slots of 2 tones) with them and
// rebuilds the current sample; once they play, they are saved to config.bin and made current.
// New settings that do not open are not kept: the previous ones open again (when they fail as
// well, the defaults, then the other device), and a ShowMessage owned by `owner` says which
// play. A stream that cannot be released or started at all is reported as "release active
// tone" / "initialize active tone" (caption "error"); nothing is saved then.
void ConfigCommand_Run(QWidget* owner);

// The buffer field's text as "%f" reads it: leading blanks skipped, then a decimal number
// (sign, digits with an optional point, an optional exponent), whatever the process's locale.
// 1 with `*seconds` set; 0 when the text does not begin with a number; -1 when it is empty or
// only blanks. `*seconds` is untouched unless 1 is returned.
int32_t ConfigDialog_ScanBuffer(const char* text, float* seconds);
