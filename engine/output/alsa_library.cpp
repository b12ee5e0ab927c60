// The ALSA functions that the stream's ALSA back-end calls, each forwarding to libasound,
// which is opened with dlopen on the first call. So programs and commands that never open a
// sound device (murmelnoise-cli build and info) do not load the library or resolve its symbols
// at start-up. Without the library every call fails: those returning an error code return
// -ENOENT, so opening the device fails cleanly and the stream reports it.
//
// Any thread: the library is opened once (function-local statics).
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cerrno>

namespace {

// Opened once: C++ initialises a function-local static a single time, even when several threads
// call at once. RTLD_NOW resolves all of libasound's symbols at the dlopen, and RTLD_LOCAL keeps
// them from serving the symbol lookups of libraries loaded later. When the dlopen fails, the null
// is kept, so the library is not sought again and every forwarder takes its fallback for the rest
// of the process.
void* AlsaLibrary() {
    static void* const library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    return library;
}

// Null when the library is missing or lacks the name. dlsym with the library's handle searches
// only that library and its dependencies, not this program, so it finds libasound's own function
// rather than the forwarder below that bears the same name.
void* AlsaSymbol(const char* name) {
    void* library = AlsaLibrary();
    return library != nullptr ? dlsym(library, name) : nullptr;
}

} // namespace

// Defines `name` with its ALSA signature; `fallback` is the result without the library.
#define MURMEL_ALSA_FORWARD(result, name, params, args, fallback)                                  \
    extern "C" result name params {                                                                \
        using Function = result(*) params;                                                         \
        static const Function function = reinterpret_cast<Function>(AlsaSymbol(#name));            \
        if (function == nullptr) return fallback;                                                  \
        return function args;                                                                      \
    }
// Like the macro above, for functions without a result: without the library the call does nothing.
// In both macros the function pointer is a static local to its own forwarder, looked up on the
// first call and reused after that; a null lookup stays null, since the static is never set again.
#define MURMEL_ALSA_FORWARD_VOID(name, params, args)                                               \
    extern "C" void name params {                                                                  \
        using Function = void(*) params;                                                           \
        static const Function function = reinterpret_cast<Function>(AlsaSymbol(#name));            \
        if (function != nullptr) function args;                                                    \
    }

MURMEL_ALSA_FORWARD(int, snd_lib_error_set_handler, (snd_lib_error_handler_t handler), (handler),
                    -ENOENT)
MURMEL_ALSA_FORWARD(const char*, snd_strerror, (int error), (error), "ALSA library not found")
MURMEL_ALSA_FORWARD(int, snd_pcm_open,
                    (snd_pcm_t * *pcm, const char* name, snd_pcm_stream_t stream, int mode),
                    (pcm, name, stream, mode), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_close, (snd_pcm_t * pcm), (pcm), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_drop, (snd_pcm_t * pcm), (pcm), -ENOENT)
MURMEL_ALSA_FORWARD(snd_pcm_sframes_t, snd_pcm_avail_update, (snd_pcm_t * pcm), (pcm), -ENOENT)
MURMEL_ALSA_FORWARD(snd_pcm_sframes_t, snd_pcm_writei,
                    (snd_pcm_t * pcm, const void* buffer, snd_pcm_uframes_t size),
                    (pcm, buffer, size), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_recover, (snd_pcm_t * pcm, int error, int silent),
                    (pcm, error, silent), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_poll_descriptors,
                    (snd_pcm_t * pcm, struct pollfd* fds, unsigned int space), (pcm, fds, space),
                    -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_poll_descriptors_count, (snd_pcm_t * pcm), (pcm), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_poll_descriptors_revents,
                    (snd_pcm_t * pcm, struct pollfd* fds, unsigned int count,
                     unsigned short* revents),
                    (pcm, fds, count, revents), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params, (snd_pcm_t * pcm, snd_pcm_hw_params_t* params),
                    (pcm, params), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_any, (snd_pcm_t * pcm, snd_pcm_hw_params_t* params),
                    (pcm, params), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_malloc, (snd_pcm_hw_params_t * *params), (params),
                    -ENOENT)
MURMEL_ALSA_FORWARD_VOID(snd_pcm_hw_params_free, (snd_pcm_hw_params_t * params), (params))
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_get_buffer_size,
                    (const snd_pcm_hw_params_t* params, snd_pcm_uframes_t* frames),
                    (params, frames), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_get_period_size,
                    (const snd_pcm_hw_params_t* params, snd_pcm_uframes_t* frames, int* dir),
                    (params, frames, dir), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_set_access,
                    (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, snd_pcm_access_t access),
                    (pcm, params, access), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_test_access,
                    (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, snd_pcm_access_t access),
                    (pcm, params, access), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_set_buffer_size_near,
                    (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, snd_pcm_uframes_t* frames),
                    (pcm, params, frames), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_set_period_size_near,
                    (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, snd_pcm_uframes_t* frames,
                     int* dir),
                    (pcm, params, frames, dir), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_set_channels,
                    (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, unsigned int channels),
                    (pcm, params, channels), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_test_channels,
                    (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, unsigned int channels),
                    (pcm, params, channels), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_set_format,
                    (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, snd_pcm_format_t format),
                    (pcm, params, format), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_test_format,
                    (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, snd_pcm_format_t format),
                    (pcm, params, format), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_set_rate,
                    (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, unsigned int rate, int dir),
                    (pcm, params, rate, dir), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_test_rate,
                    (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, unsigned int rate, int dir),
                    (pcm, params, rate, dir), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_hw_params_set_rate_resample,
                    (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, unsigned int resample),
                    (pcm, params, resample), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_sw_params, (snd_pcm_t * pcm, snd_pcm_sw_params_t* params),
                    (pcm, params), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_sw_params_current, (snd_pcm_t * pcm, snd_pcm_sw_params_t* params),
                    (pcm, params), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_sw_params_malloc, (snd_pcm_sw_params_t * *params), (params),
                    -ENOENT)
MURMEL_ALSA_FORWARD_VOID(snd_pcm_sw_params_free, (snd_pcm_sw_params_t * params), (params))
MURMEL_ALSA_FORWARD(int, snd_pcm_sw_params_set_avail_min,
                    (snd_pcm_t * pcm, snd_pcm_sw_params_t* params, snd_pcm_uframes_t frames),
                    (pcm, params, frames), -ENOENT)
MURMEL_ALSA_FORWARD(int, snd_pcm_sw_params_set_start_threshold,
                    (snd_pcm_t * pcm, snd_pcm_sw_params_t* params, snd_pcm_uframes_t frames),
                    (pcm, params, frames), -ENOENT)
