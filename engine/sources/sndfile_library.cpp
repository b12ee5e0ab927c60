// libsndfile, opened at run time (see sndfile_library.h).
#include "engine/sources/sndfile_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "engine/sources/sound_export.h"

namespace {

// Held across each whole load and each test name change, so two threads never call dlopen at the
// same time and none sees a half-filled g_api.
std::mutex g_library_mutex;
SndfileApi g_api;                // valid while g_loaded_name is not empty
std::string g_loaded_name;       // the library g_api came from
std::string g_library_for_tests; // empty: kSoundExportLibrary

// Looks up one symbol. On a miss it keeps only the first missing name in `missing` and leaves
// `*function` as it was (null in a fresh SndfileApi).
template <typename Function>
bool Resolve(void* handle, const char* symbol, Function* function, std::string* missing) {
    void* address = dlsym(handle, symbol);
    if (address == nullptr) {
        if (missing->empty()) *missing = symbol;
        return false;
    }
    *function = reinterpret_cast<Function>(address);
    return true;
}

} // namespace

const SndfileApi* SndfileLibrary_Load(std::string* cause) {
    std::lock_guard<std::mutex> lock(g_library_mutex);
    const std::string name =
        g_library_for_tests.empty() ? kSoundExportLibrary : g_library_for_tests;
    if (g_loaded_name == name) return &g_api;
    // Cleared before the attempt, so if loading a new name fails, the next call tries again
    // instead of returning the old table.
    g_loaded_name.clear();
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        // The loader's text starts with the name it tried; it is added when it does not.
        std::string reason = text != nullptr ? text : "cannot be loaded";
        // For example, for the name "libsndfile.so.1" and the text "cannot open shared object
        // file", the cause becomes "libsndfile.so.1: cannot open shared object file".
        if (reason.compare(0, name.size(), name) != 0) reason = name + ": " + reason;
        if (cause != nullptr) *cause = reason;
        return nullptr;
    }
    SndfileApi api;
    std::string missing;
    Resolve(handle, "sf_open_virtual", &api.open_virtual, &missing);
    Resolve(handle, "sf_writef_short", &api.writef_short, &missing);
    Resolve(handle, "sf_readf_short", &api.readf_short, &missing);
    Resolve(handle, "sf_readf_float", &api.readf_float, &missing);
    Resolve(handle, "sf_error", &api.error, &missing);
    Resolve(handle, "sf_command", &api.command, &missing);
    Resolve(handle, "sf_set_string", &api.set_string, &missing);
    Resolve(handle, "sf_strerror", &api.strerror, &missing);
    Resolve(handle, "sf_error_number", &api.error_number, &missing);
    Resolve(handle, "sf_close", &api.close, &missing);
    if (!missing.empty()) {
        // A table missing any function is not kept, and its handle is closed.
        dlclose(handle);
        if (cause != nullptr) *cause = name + ": has no function " + missing;
        return nullptr;
    }
    // Both are set under the lock only after every symbol resolved, so a non-empty g_loaded_name
    // means a full table.
    g_api = api;
    g_loaded_name = name;
    return &g_api;
}

void SoundExport_SetLibraryNameForTests(const char* name) {
    std::lock_guard<std::mutex> lock(g_library_mutex);
    // A null name brings back kSoundExportLibrary. The next load sees a different name and loads
    // again.
    g_library_for_tests = name != nullptr ? name : "";
}
