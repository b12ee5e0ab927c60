// "direct sound" back-end: an SDL2 audio device in callback mode.
//
// SDL's audio thread calls the callback once per device buffer of buffer frames; each call is
// one refill (silence, then mixing) under the stream lock. The callback gets exactly the
// stream's format (no changes allowed when opening; SDL adapts to the hardware behind it).
// The streaming thread is SDL's own: SDL sets its priority, the stream cannot.
//
// SDL must leave the process's signals alone: by default, initialising it installs its own
// SIGINT and SIGTERM handlers (which only queue a quit event nobody reads), so Ctrl-C and kill
// would no longer end a program that plays on this back-end. The back-end sets SDL's
// no-signal-handlers hint before every initialisation.
//
// SDL2 is loaded when this back-end first starts, not when the program starts: the library
// pulls in a few dozen more (display servers, sound servers), which would otherwise cost every
// start of the command-line tool tens of milliseconds, also for commands that play nothing.
#include <SDL.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "output/stream_state.h"

namespace {

SDL_AudioDeviceID g_device = 0;

// The few SDL2 functions the back-end calls, resolved from the system's SDL2 library.
struct SdlApi {
    SDL_bool(SDLCALL* SetHintWithPriority)(const char*, const char*, SDL_HintPriority) = nullptr;
    int(SDLCALL* InitSubSystem)(Uint32) = nullptr;
    void(SDLCALL* QuitSubSystem)(Uint32) = nullptr;
    SDL_AudioDeviceID(SDLCALL* OpenAudioDevice)(const char*, int, const SDL_AudioSpec*,
                                                SDL_AudioSpec*, int) = nullptr;
    void(SDLCALL* PauseAudioDevice)(SDL_AudioDeviceID, int) = nullptr;
    void(SDLCALL* CloseAudioDevice)(SDL_AudioDeviceID) = nullptr;
    bool loaded = false;
};
SdlApi g_sdl;
std::once_flag g_sdl_once;

template <typename Function> bool Resolve(void* library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(dlsym(library, name));
    return *function != nullptr;
}

// Loads SDL2 once; it stays loaded for the life of the process (its threads may outlive a
// device). Interface thread.
bool LoadSdl() {
    std::call_once(g_sdl_once, [] {
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        g_sdl.loaded = Resolve(library, "SDL_SetHintWithPriority", &g_sdl.SetHintWithPriority) &&
                       Resolve(library, "SDL_InitSubSystem", &g_sdl.InitSubSystem) &&
                       Resolve(library, "SDL_QuitSubSystem", &g_sdl.QuitSubSystem) &&
                       Resolve(library, "SDL_OpenAudioDevice", &g_sdl.OpenAudioDevice) &&
                       Resolve(library, "SDL_PauseAudioDevice", &g_sdl.PauseAudioDevice) &&
                       Resolve(library, "SDL_CloseAudioDevice", &g_sdl.CloseAudioDevice);
    });
    return g_sdl.loaded;
}

// SDL's audio thread. Nothing here allocates, logs or takes a second lock.
void SDLCALL RefillCallback(void* /*userdata*/, Uint8* stream, int length) {
    // While the stream closes, the device gets silence instead of whatever its buffer held.
    if (!SoundStream_FillStep(stream, length, nullptr, 0))
        std::memset(stream, g_stream.params.bits_per_sample == 8 ? 0x80 : 0, length);
    SoundStream_NotifyStatus();
}

bool SdlStart() {
    const StreamParams& params = g_stream.params;
    // SDL counts a device buffer in 16-bit frames.
    if (params.buffer_frames > 0xFFFF) return false;
    if (!LoadSdl()) return false;
    // Overrides an SDL_NO_SIGNAL_HANDLERS=0 from the environment too: the program's signals
    // are its own.
    g_sdl.SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    if (g_sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) return false;

    SDL_AudioSpec wanted;
    std::memset(&wanted, 0, sizeof wanted);
    wanted.freq = params.samples_per_second;
    wanted.format = params.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(params.channels);
    wanted.samples = static_cast<Uint16>(params.buffer_frames);
    wanted.callback = RefillCallback;
    SDL_AudioSpec obtained;
    std::memset(&obtained, 0, sizeof obtained);
    g_device = g_sdl.OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (g_device == 0) {
        g_sdl.QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    g_sdl.PauseAudioDevice(g_device, 0);
    return true;
}

bool SdlStop() {
    // Closing stops the device and waits for SDL's audio thread to end.
    g_sdl.CloseAudioDevice(g_device);
    g_device = 0;
    g_sdl.QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

} // namespace

const StreamBackend kSdlBackend{"direct sound", SdlStart, SdlStop};

uint32_t SoundStream_GetSdlDevice() {
    return g_device;
}
