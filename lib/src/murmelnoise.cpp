// libmurmelnoise: the C interface over the design model, its file format, the JSON form and
// the synthesis. Only the mn_* functions are exported (lib/murmelnoise.map).
//
// Renders go to the builder's synthesis (NoiseBuilder_Render) at every rate and depth; at
// 11025, 22050 and 44100 Hz in 8 or 16 bits its bytes are Build's. A render works on its own
// copy of the design (clamped first), so renders of one design on several threads share
// nothing they write.
#include "murmelnoise/murmelnoise.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/design/design_json.h"
#include "engine/design/design_presets.h"
#include "engine/design/design_random.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_design.h"
#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"
#include "engine/sources/safe_file.h"
#include "murmel_version.h"

struct mn_design {
    NoiseDesign design;
};

namespace {

#define MN_STRING2(x) #x
#define MN_STRING(x) MN_STRING2(x)
constexpr const char*
    kVersion = MN_STRING(MN_VERSION_MAJOR) "." MN_STRING(MN_VERSION_MINOR) "." MN_STRING(MN_VERSION_PATCH) " (murmel Noise " MN_STRING(
        MURMEL_VERSION_MAJOR) "." MN_STRING(MURMEL_VERSION_MINOR) "." MN_STRING(MURMEL_VERSION_BUILD) "." MN_STRING(MURMEL_VERSION_REVISION) ")";

void SetError(char* err, size_t err_size, const std::string& subject, const std::string& cause) {
    if (err == nullptr || err_size == 0) return;
    std::string line = subject.empty() ? cause : subject + ": " + cause;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::snprintf(err, err_size, "%s", line.c_str());
}

void ClearError(char* err, size_t err_size) {
    if (err != nullptr && err_size > 0) err[0] = '\0';
}

mn_design* Wrap(NoiseDesign* design) {
    mn_design* result = new (std::nothrow) mn_design;
    if (result == nullptr) {
        NoiseDesign_Release(design);
        return nullptr;
    }
    result->design = std::move(*design);
    return result;
}

bool FormatValid(const mn_format& format) {
    return (format.channels == 1 || format.channels == 2) && format.rate >= MN_RATE_MIN &&
           format.rate <= MN_RATE_MAX &&
           (format.bits == 8 || format.bits == 16 || format.bits == 32);
}

std::string FormatText(const mn_format& format) {
    return std::to_string(format.channels) + " channels, " + std::to_string(format.rate) + " Hz, " +
           std::to_string(format.bits) + " bits";
}

} // namespace

extern "C" {

const char* mn_version(void) {
    return kVersion;
}

mn_design* mn_design_new(void) {
    NoiseDesign design;
    if (!NoiseDesign_Allocate(&design, kNoiseEditorUnitCount, kNoiseEditorPointCount))
        return nullptr;
    NoiseDesign_SetDefaults(&design);
    return Wrap(&design);
}

mn_design* mn_design_load(const char* path, char* err, size_t err_size) {
    ClearError(err, err_size);
    if (path == nullptr) {
        SetError(err, err_size, "", "no path given");
        return nullptr;
    }
    NoiseDesign design;
    std::string cause;
    if (!DesignJson_ReadFile(path, &design, &cause)) {
        SetError(err, err_size, path, cause);
        return nullptr;
    }
    mn_design* result = Wrap(&design);
    if (result == nullptr) SetError(err, err_size, path, "out of memory");
    return result;
}

mn_design* mn_design_from_memory(const void* data, size_t size, char* err, size_t err_size) {
    ClearError(err, err_size);
    if (data == nullptr && size > 0) {
        SetError(err, err_size, "design in memory", "no data given");
        return nullptr;
    }
    if (size > static_cast<size_t>(INT32_MAX)) {
        SetError(err, err_size, "design in memory", "too large for a design");
        return nullptr;
    }
    static const uint8_t kEmpty = 0;
    DataDescriptor descriptor;
    NoiseDesign design;
    bool newer_format = false;
    bool loaded = DataDescriptor_OpenBlock(&descriptor, data != nullptr ? data : &kEmpty,
                                           static_cast<int32_t>(size));
    if (loaded) loaded = NoiseFile_Read(&descriptor, &design, &newer_format);
    DataDescriptor_Close(&descriptor);
    if (!loaded) {
        SetError(err, err_size, "design in memory",
                 newer_format ? "written by a newer version" : "not a design file, or damaged");
        return nullptr;
    }
    mn_design* result = Wrap(&design);
    if (result == nullptr) SetError(err, err_size, "design in memory", "out of memory");
    return result;
}

int mn_design_save(const mn_design* design, const char* path, char* err, size_t err_size) {
    ClearError(err, err_size);
    if (path == nullptr) {
        SetError(err, err_size, "", "no path given");
        return -1;
    }
    if (design == nullptr) {
        SetError(err, err_size, path, "no design given");
        return -1;
    }
    if (DesignJson_IsJsonPath(path)) {
        std::string text;
        if (!DesignJson_Write(design->design, &text)) {
            SetError(err, err_size, path, "out of memory");
            return -1;
        }
        SafeFile safe;
        errno = 0;
        if (!SafeFile_Open(&safe, path)) {
            SetError(err, err_size, path, std::strerror(errno != 0 ? errno : EIO));
            return -1;
        }
        if (std::fwrite(text.data(), 1, text.size(), safe.file) != text.size()) {
            const int error = errno != 0 ? errno : EIO;
            SafeFile_Abort(&safe);
            SetError(err, err_size, path, std::strerror(error));
            return -1;
        }
        errno = 0;
        if (!SafeFile_Commit(&safe)) {
            SetError(err, err_size, path, std::strerror(errno != 0 ? errno : EIO));
            return -1;
        }
        return 0;
    }
    NoiseDesign copy;
    if (!NoiseDesign_Copy(&copy, &design->design)) {
        SetError(err, err_size, path, "out of memory");
        return -1;
    }
    errno = 0;
    const bool saved = NoiseFile_Save(path, &copy);
    const int error = errno;
    NoiseDesign_Release(&copy);
    if (!saved) {
        SetError(err, err_size, path,
                 error != 0 ? std::strerror(error) : "the file could not be written");
        return -1;
    }
    return 0;
}

mn_design* mn_design_random(uint64_t seed) {
    DesignRandom random;
    DesignRandom_Seed(&random, seed);
    NoiseDesign design;
    if (!DesignRandom_Randomize(&random, &design)) return nullptr;
    return Wrap(&design);
}

int mn_design_mutate(mn_design* design, uint64_t seed) {
    if (design == nullptr) return -1;
    DesignRandom random;
    DesignRandom_Seed(&random, seed);
    DesignRandom_Mutate(&random, &design->design);
    return 0;
}

mn_design* mn_design_copy(const mn_design* design) {
    if (design == nullptr) return nullptr;
    // NoiseDesign_Copy keeps only the points in use; the copy keeps each unit's capacity.
    NoiseDesign copy;
    if (!NoiseDesign_Copy(&copy, &design->design)) return nullptr;
    try {
        for (size_t u = 0; u < copy.units.size(); ++u)
            copy.units[u].points = design->design.units[u].points;
    } catch (const std::bad_alloc&) {
        NoiseDesign_Release(&copy);
        return nullptr;
    }
    return Wrap(&copy);
}

char* mn_design_to_json(const mn_design* design) {
    if (design == nullptr) return nullptr;
    std::string text;
    if (!DesignJson_Write(design->design, &text)) return nullptr;
    char* result = static_cast<char*>(std::malloc(text.size() + 1));
    if (result == nullptr) return nullptr;
    std::memcpy(result, text.c_str(), text.size() + 1);
    return result;
}

mn_design* mn_design_from_json(const char* text, char* err, size_t err_size) {
    ClearError(err, err_size);
    if (text == nullptr) {
        SetError(err, err_size, "JSON design", "no text given");
        return nullptr;
    }
    NoiseDesign design;
    std::string cause;
    if (!DesignJson_Read(text, std::strlen(text), &design, &cause)) {
        SetError(err, err_size, "JSON design", cause);
        return nullptr;
    }
    mn_design* result = Wrap(&design);
    if (result == nullptr) SetError(err, err_size, "JSON design", "out of memory");
    return result;
}

void mn_string_free(char* text) {
    std::free(text);
}

void mn_design_free(mn_design* design) {
    if (design == nullptr) return;
    NoiseDesign_Release(&design->design);
    delete design;
}

int mn_design_sample_count(const mn_design* design) {
    return design != nullptr ? design->design.sample_count : 0;
}

size_t mn_render_frames(const mn_design* design, int rate) {
    if (design == nullptr) return 0;
    // The render clamps the length first.
    int32_t count = design->design.sample_count;
    if (count > kNoiseMaxSampleCount) count = kNoiseMaxSampleCount;
    return static_cast<size_t>(NoiseBuilder_RenderFrames(count, rate));
}

size_t mn_render_size(const mn_design* design, mn_format format) {
    if (design == nullptr || !FormatValid(format)) return 0;
    return mn_render_frames(design, format.rate) * static_cast<size_t>(format.channels) *
           static_cast<size_t>(format.bits) / 8;
}

int mn_render_checked(const mn_design* design, mn_format format, void* out, size_t out_size,
                      char* err, size_t err_size) {
    ClearError(err, err_size);
    if (design == nullptr) {
        SetError(err, err_size, "render", "no design given");
        return -1;
    }
    if (!FormatValid(format)) {
        SetError(err, err_size, "render",
                 "unsupported format (" + FormatText(format) +
                     "): channels must be 1 or 2, the rate from 8000 to 192000 Hz, bits 8, 16 "
                     "or 32");
        return -1;
    }
    const size_t needed = mn_render_size(design, format);
    if (out_size < needed) {
        SetError(err, err_size, "render",
                 "buffer too small: " + std::to_string(out_size) + " bytes given, " +
                     std::to_string(needed) + " needed");
        return -1;
    }
    if (out == nullptr && needed > 0) {
        SetError(err, err_size, "render", "no buffer given");
        return -1;
    }
    NoiseDesign copy;
    if (!NoiseDesign_Copy(&copy, &design->design)) {
        SetError(err, err_size, "render", "out of memory");
        return -1;
    }
    // The builder's synthesis at every rate and depth: at its own three rates with 8 or 16
    // bits these are Build's bytes.
    NoiseDesign_Clamp(&copy);
    const bool rendered = NoiseBuilder_Render(copy, format.channels, format.rate, format.bits, out);
    NoiseDesign_Release(&copy);
    if (!rendered) {
        SetError(err, err_size, "render", "out of memory");
        return -1;
    }
    return 0;
}

int mn_render(const mn_design* design, mn_format format, void* out, size_t out_size) {
    return mn_render_checked(design, format, out, out_size, nullptr, 0);
}

const char* mn_preset_name(int index) {
    // The names, made once (thread-safe) and kept for the life of the process.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (int32_t i = 0; i < kDesignPresetCount; ++i)
            all.push_back(DesignPreset_Key(i));
        return all;
    }();
    if (index < 0 || static_cast<size_t>(index) >= names.size()) return nullptr;
    return names[static_cast<size_t>(index)].c_str();
}

mn_design* mn_design_preset(const char* name) {
    if (name == nullptr) return nullptr;
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!DesignPreset_Bytes(DesignPreset_Find(name), &bytes, &size)) return nullptr;
    return mn_design_from_memory(bytes, static_cast<size_t>(size), nullptr, 0);
}

} // extern "C"
