// The device and the cause of a stream that did not open.
#include "engine/output/stream_failure.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cstdio>

#include "engine/output/stream_state.h"

namespace {

// Fills a fixed 160-byte buffer, and snprintf cuts anything longer. Example: 2, 44100, 16, 4410
// gives "2 channels, 44100 Hz, 16 bits, a buffer of 4410 frames".
std::string FormatText(const StreamParams& params) {
    char text[160];
    std::snprintf(text, sizeof text, "%d channels, %d Hz, %d bits, a buffer of %d frames",
                  params.channels, params.samples_per_second, params.bits_per_sample,
                  params.buffer_frames);
    return text;
}

// Opens SDL2 through its own handle, so the text comes from SDL_GetError, which holds the calling
// thread's last error; an empty text reads as "refused".
std::string SdlCause() {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        return std::string("the SDL2 library cannot be loaded: ") +
               (why != nullptr ? why : "libSDL2-2.0.so.0");
    }
    using GetError = const char* (*)();
    const auto get_error = reinterpret_cast<GetError>(dlsym(library, "SDL_GetError"));
    const char* why = get_error != nullptr ? get_error() : nullptr;
    std::string cause = std::string("no sound device opens: ") +
                        (why != nullptr && why[0] != '\0' ? why : "refused");
    dlclose(library); // the stream keeps its own reference while it uses the library
    return cause;
}

std::string AlsaCause(const StreamParams& params) {
    snd_pcm_t* pcm = nullptr;
    // Opened non-blocking, so a device held elsewhere fails at once, with an error that becomes
    // the cause.
    const int result =
        snd_pcm_open(&pcm, g_alsa_device_name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (result < 0) return std::string("no sound device opens: ") + snd_strerror(result);
    snd_pcm_close(pcm);
    // The device opens, so what it refused is taken to be the requested format.
    return "the device refuses " + FormatText(params);
}

} // namespace

StreamFailure SoundStream_DescribeFailure(const StreamParams* params) {
    StreamFailure failure;
    if (params == nullptr) {
        failure.device = "sound output";
        failure.cause = "no settings";
        return failure;
    }
    failure.device = params->use_direct_sound
                         ? "direct sound (SDL2)"
                         : "wave mapper (ALSA device \"" + g_alsa_device_name + "\")";
    // The format check comes first, so an unsupported format is named without loading a library or
    // opening a device.
    if (!SoundStream_FormatSupported(params))
        failure.cause = "unsupported format: " + FormatText(*params);
    else if (params->use_direct_sound)
        failure.cause = SdlCause();
    else
        failure.cause = AlsaCause(*params);
    return failure;
}
