// Sound stream: the program's one audio output (a process-wide module).
//
//   device 0 "wave mapper"  -> ALSA PCM on "default"
//   device 1 "direct sound" -> SDL2 audio in callback mode
//
// The stream owns its device, its streaming thread and the one lock under which every
// refill and every change to the play slots happens.
#pragma once

#include <cstdint>

typedef void (*StreamStatusCallback)(int32_t position, int32_t finished);

struct StreamParams {
    void* window = nullptr;            // the main window; not needed by either back-end
    int32_t channels = 2;              // 1 or 2
    int32_t samples_per_second = 44100;
    int32_t bits_per_sample = 16;      // 8 or 16
    int32_t buffer_frames = 4410;      // frames per device buffer
    StreamStatusCallback status_callback = nullptr; // called after every buffer event
    int32_t use_direct_sound = 1;      // non-zero: SDL2 back-end; 0: ALSA back-end
};

// Interface thread. Opens the device with slot_count play slots of tones_per_slot tones.
// Fails (with nothing left open) when already open or when the device refuses.
bool SoundStream_Initialize(const StreamParams* params, int32_t slot_count,
                            int32_t tones_per_slot);
// Interface thread. Stops the device, joins the thread, frees the slots. False when closed.
bool SoundStream_Release();
// True between a successful Initialize and Release.
bool SoundStream_IsOpen();
