// Sound stream: the program's one audio output (a process-wide module).
//
//   device 0 "wave mapper"  -> ALSA PCM on "default"
//   device 1 "direct sound" -> SDL2 audio in callback mode
//
// The stream owns its device, its streaming thread and the one lock under which every
// refill and every change to the play slots happens. Every refill writes silence and lets the
// voice mixer (output/voice_mixer.h) add what plays.
//
// Streaming thread: ALSA: the stream's own thread at the highest priority the system grants
// (SCHED_FIFO when permitted, else the default policy). SDL2: SDL's audio thread, whose
// priority SDL sets; the stream cannot change it.
#pragma once

#include <cstdint>

typedef void (*StreamStatusCallback)(int32_t position, int32_t finished);

struct StreamParams {
    void* window = nullptr; // the main window; not needed by either back-end
    int32_t channels = 2;   // 1 or 2
    int32_t samples_per_second = 44100;
    int32_t bits_per_sample = 16;                   // 8 or 16
    int32_t buffer_frames = 4410;                   // frames per device buffer
    StreamStatusCallback status_callback = nullptr; // called after every buffer event
    bool use_direct_sound = true;                   // the SDL2 back-end; false: the ALSA back-end
};

// Interface thread; takes the lock. Opens the device with slot_count play slots of
// tones_per_slot tones. Fails, changing nothing, when already open; fails with nothing left
// open when the format is not 1-2 channels of 8 or 16 bits or when the device refuses.
bool SoundStream_Initialize(const StreamParams* params, int32_t slot_count, int32_t tones_per_slot);
// Interface thread; takes the lock. Stops the device, joins the thread, frees the slots (every
// play ends). False when closed. When the ALSA device cannot be stopped or closed, the fatal
// handler gets "release WAVEMAPPER" / "fatal" and the release still returns true.
bool SoundStream_Release();
// Interface thread; takes the lock. As SoundStream_Release, for a restart that opens the stream
// again at once: the stream is closed and its slots freed when this returns, but a device that
// takes long to close (SDL2 lets a device drain for two buffer lengths) finishes closing on a
// worker thread while the next Initialize opens the new one. The next Release waits for it.
bool SoundStream_ReleaseForRestart();
// Any thread, no lock. True between a successful Initialize and Release.
bool SoundStream_IsOpen();
// Any thread, no lock. True when the stream can play `params`' format: 1 or 2 channels of 8
// or 16 bits, a positive rate and a buffer length within the stream's limits.
bool SoundStream_FormatSupported(const StreamParams* params);

// Receives the stream's only message: text "release WAVEMAPPER", caption "fatal".
typedef void (*StreamFatalHandler)(const char* text, const char* caption);
// Interface thread, no lock. Installs the handler (null restores the default, which prints
// "caption: text" to stderr). The GUI sets one that shows a message box.
void SoundStream_SetFatalHandler(StreamFatalHandler handler);
// Interface thread, no lock. The SDL2 audio device id while the "direct sound" back-end is
// open, 0 otherwise.
uint32_t SoundStream_GetSdlDevice();
