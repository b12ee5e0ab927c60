// "direct sound" back-end: an SDL2 audio device in callback mode.
//
// SDL's audio thread calls the callback once per device buffer of buffer frames; each call is
// one refill (silence, then mixing) under the stream lock. The callback gets exactly the
// stream's format (no changes allowed when opening; SDL adapts to the hardware behind it).
// The streaming thread is SDL's own: SDL sets its priority, the stream cannot.
#include <SDL.h>

#include "output/stream_state.h"

namespace {

SDL_AudioDeviceID g_device = 0;

// SDL's audio thread. Nothing here allocates, logs or takes a second lock.
void SDLCALL RefillCallback(void* /*userdata*/, Uint8* stream, int length) {
    // While the stream closes, the device gets silence instead of whatever its buffer held.
    if (!SoundStream_FillStep(stream, length, nullptr, 0))
        SDL_memset(stream, g_stream.params.bits_per_sample == 8 ? 0x80 : 0, length);
    SoundStream_NotifyStatus();
}

} // namespace

bool SdlBackend_Start() {
    const StreamParams& params = g_stream.params;
    // SDL counts a device buffer in 16-bit frames.
    if (params.buffer_frames > 0xFFFF) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;

    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = params.samples_per_second;
    wanted.format = params.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(params.channels);
    wanted.samples = static_cast<Uint16>(params.buffer_frames);
    wanted.callback = RefillCallback;
    SDL_AudioSpec obtained;
    SDL_zero(obtained);
    g_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (g_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

bool SdlBackend_Stop() {
    // Closing stops the device and waits for SDL's audio thread to end.
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

uint32_t SoundStream_GetSdlDevice() {
    return g_device;
}
