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
// Closing a device takes long: SDL lets it drain for two buffer lengths after its thread's last
// buffer (about 300 ms at the default 0.1 s buffer). A restart (SoundStream_ReleaseForRestart)
// therefore closes the old device on a worker thread and opens the new one at once; every
// refill carries the epoch of the stream it was opened for, so the closing device only plays
// silence. Where devices cannot overlap, the new open waits for the old ones to close: SDL's
// dummy driver allows a single device at a time, and its disk driver writes every device to one
// file, which the new device would truncate and write from its start while the closing one
// puts its old length back (the recording would seem to stop for as long as it had run).
//
// SDL2 is loaded when this back-end first starts, not when the program starts: the library
// pulls in a few dozen more (display servers, sound servers), which would otherwise cost every
// start of the command-line tool tens of milliseconds, also for commands that play nothing.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

#include "engine/output/stream_state.h"

namespace {

SDL_AudioDeviceID g_device = 0;
// Devices still closing after restarts, each on its own thread (a PulseAudio device can take
// over a second). A closer is joined once it has finished, by a start that needs the devices
// gone, and by every stop. Never destroyed: a joinable thread must not meet a destructor at
// exit. Interface thread.
struct Closer {
    std::thread thread;
    std::atomic<bool> done{false};
};
std::list<Closer>& g_closers = *new std::list<Closer>();

// The few SDL2 functions the back-end calls, resolved from the system's SDL2 library.
struct SdlApi {
    SDL_bool(SDLCALL* SetHintWithPriority)(const char*, const char*, SDL_HintPriority) = nullptr;
    int(SDLCALL* InitSubSystem)(Uint32) = nullptr;
    void(SDLCALL* QuitSubSystem)(Uint32) = nullptr;
    SDL_AudioDeviceID(SDLCALL* OpenAudioDevice)(const char*, int, const SDL_AudioSpec*,
                                                SDL_AudioSpec*, int) = nullptr;
    void(SDLCALL* PauseAudioDevice)(SDL_AudioDeviceID, int) = nullptr;
    void(SDLCALL* CloseAudioDevice)(SDL_AudioDeviceID) = nullptr;
    const char*(SDLCALL* GetCurrentAudioDriver)() = nullptr;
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
                       Resolve(library, "SDL_CloseAudioDevice", &g_sdl.CloseAudioDevice) &&
                       Resolve(library, "SDL_GetCurrentAudioDriver", &g_sdl.GetCurrentAudioDriver);
    });
    return g_sdl.loaded;
}

// SDL's audio thread. Nothing here allocates, logs or takes a second lock.
// userdata is the stream's epoch when the device opened. The silence byte comes from the
// device's own format (the stream may already have another one).
void SDLCALL RefillCallback(void* userdata, Uint8* stream, int length) {
    const uint64_t epoch = reinterpret_cast<uintptr_t>(userdata) >> 1;
    const int silence = (reinterpret_cast<uintptr_t>(userdata) & 1) != 0 ? 0x80 : 0;
    // While the stream closes, or once a restart opened another device, this device gets
    // silence instead of whatever its buffer held.
    StreamStatusCallback status_callback = nullptr;
    if (!SoundStream_FillStepForEpoch(epoch, stream, length, nullptr, 0, &status_callback)) {
        std::memset(stream, silence, length);
        return;
    }
    // The song player's position and end flag: no song ever plays.
    if (status_callback != nullptr) status_callback(0, 0);
}

// Joins the closers that have finished (all of them when `wait`), each giving back its
// device's reference to SDL's audio subsystem. Interface thread.
void JoinClosers(bool wait) {
    for (auto closer = g_closers.begin(); closer != g_closers.end();) {
        if (!wait && !closer->done.load()) {
            ++closer;
            continue;
        }
        closer->thread.join();
        g_sdl.QuitSubSystem(SDL_INIT_AUDIO);
        closer = g_closers.erase(closer);
    }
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
    const uintptr_t tag =
        (static_cast<uintptr_t>(g_stream.epoch) << 1) | (params.bits_per_sample == 8 ? 1u : 0u);
    wanted.userdata = reinterpret_cast<void*>(tag);
    SDL_AudioSpec obtained;
    std::memset(&obtained, 0, sizeof obtained);
    const char* driver = g_sdl.GetCurrentAudioDriver();
    if (driver != nullptr &&
        (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0))
        JoinClosers(true);
    g_device = g_sdl.OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (g_device == 0 && !g_closers.empty()) {
        // The driver may allow one device at a time: try again once the old ones are closed.
        JoinClosers(true);
        g_device = g_sdl.OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    if (g_device == 0) {
        g_sdl.QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    g_sdl.PauseAudioDevice(g_device, 0);
    return true;
}

bool SdlStop() {
    JoinClosers(true);
    // Closing stops the device and waits for SDL's audio thread to end.
    g_sdl.CloseAudioDevice(g_device);
    g_device = 0;
    g_sdl.QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

// The device keeps its reference to the audio subsystem until JoinCloser gives it back on the
// interface thread: SDL counts those references without a lock.
bool SdlStopLater() {
    JoinClosers(false);
    const SDL_AudioDeviceID device = g_device;
    g_device = 0;
    try {
        Closer& closer = g_closers.emplace_back();
        closer.thread = std::thread([device, &closer] {
            g_sdl.CloseAudioDevice(device);
            closer.done.store(true);
        });
    } catch (const std::exception&) {
        if (!g_closers.empty() && !g_closers.back().thread.joinable()) g_closers.pop_back();
        g_sdl.CloseAudioDevice(device);
        g_sdl.QuitSubSystem(SDL_INIT_AUDIO);
    }
    return true;
}

} // namespace

const StreamBackend kSdlBackend{"direct sound", SdlStart, SdlStop, SdlStopLater};

uint32_t SoundStream_GetSdlDevice() {
    return g_device;
}
