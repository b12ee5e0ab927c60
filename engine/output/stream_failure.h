// Why the sound stream did not open, for the messages that name the device and the cause
// (the window's "initialize sound", murmelnoise-cli play).
//
// Interface thread, right after SoundStream_Initialize failed (SDL2 keeps its last error per
// thread).
#pragma once

#include <string>

#include "engine/output/sound_stream.h"

// The device and what it refused: no file is involved, so this is not a FileError.
struct StreamFailure {
    std::string device; // "direct sound (SDL2)" or "wave mapper (ALSA device "default")"
    std::string cause;  // "no sound device opens: ...", "unsupported format: ...", ...
};

// Looks at what failed for `params`: a format the stream cannot play, the SDL2 library, or
// the device (ALSA's is opened once more to learn why).
StreamFailure SoundStream_DescribeFailure(const StreamParams* params);
