// libmurmelnoise: the C interface over the design model, its file format, the JSON form and
// the synthesis. Only the mn_* functions are exported (lib/murmelnoise.map).
//
// Renders go to the builder's synthesis (NoiseBuilder_Render) at every rate and depth; at
// 11025, 22050 and 44100 Hz in 8 or 16 bits its bytes are Build's. A render works on its own
// copy of the design (clamped first), so renders of one design on several threads share
// nothing they write. It runs on the calling thread alone unless the design's workers setting
// lets the builder use its worker thread; the library never calls the builder's page advice.
// Voices are the engine's streaming voice (engine/design/noise_voice.h), the plug-in's too.
#include "murmelnoise/murmelnoise.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "engine/design/design_file.h"
#include "engine/design/design_json.h"
#include "engine/design/design_presets.h"
#include "engine/design/design_random.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_design.h"
#include "engine/design/noise_voice.h"
#include "murmel_version.h"

// The handle behind every mn_design*: it owns the design's memory, which mn_design_free releases
// through NoiseDesign_Release, and it carries the worker setting that mn_render_checked turns into
// the builder's worker flag and that mn_design_copy carries over.
struct mn_design {
    NoiseDesign design;
    int workers = 0; // threads a render may use besides the calling one: 0 or 1
};

// A voice keeps the design it plays (clamped, varied and ready) so that a restart needs no
// memory, and scratch for one block of each channel.
struct mn_voice {
    // Copied from the caller's design in mn_voice_new, then mutated, transposed and clamped there
    // once; mn_voice_free releases it.
    NoiseDesign design;
    NoiseVoice voice;
    // 1 or 2, as checked by mn_voice_new; it decides whether mn_voice_render copies the left block
    // alone or interleaves both blocks.
    int channels = 2;
    // Kept so that mn_voice_restart can start the voice again at the same rate.
    int rate = 0;
    // The largest block asked of NoiseVoice_Render at once; left and right each hold one such
    // block, so a render of any length is cut into pieces of at most this many frames.
    static constexpr int32_t kBlockFrames = 256;
    float left[kBlockFrames];
    float right[kBlockFrames];
};

namespace {

// Two levels so that the version macros are expanded before # turns them into text: with a major
// version defined as 2, MN_STRING gives "2" where MN_STRING2 alone would give the macro's name.
#define MN_STRING2(x) #x
#define MN_STRING(x) MN_STRING2(x)
// Adjacent string literals join at compile time, so the whole version line is one constant with
// static storage that mn_version can return as it is.
constexpr const char*
    kVersion = MN_STRING(MN_VERSION_MAJOR) "." MN_STRING(MN_VERSION_MINOR) "." MN_STRING(MN_VERSION_PATCH) " (murmel Noise " MN_STRING(
        MURMEL_VERSION_MAJOR) "." MN_STRING(MURMEL_VERSION_MINOR) "." MN_STRING(MURMEL_VERSION_BUILD) "." MN_STRING(MURMEL_VERSION_REVISION) ")";

// Nothing from a file or a name can break the line or reach a terminal as a control.
std::string FailureLine(const std::string& subject, const std::string& cause) {
    // An empty subject leaves the cause alone, so the message has no leading colon; otherwise it
    // reads "subject: cause".
    return FileError_EscapeControls(subject.empty() ? cause : subject + ": " + cause);
}

// Fills the caller's char buffer; snprintf cuts a long line to err_size - 1 characters and ends it
// with a zero, and a null or empty buffer is left untouched.
void SetError(char* err, size_t err_size, const std::string& subject, const std::string& cause) {
    if (err == nullptr || err_size == 0) return;
    std::snprintf(err, err_size, "%s", FailureLine(subject, cause).c_str());
}

// Run first by each char-buffer entry point, so that a success leaves an empty string rather than
// whatever the buffer held before.
void ClearError(char* err, size_t err_size) {
    if (err != nullptr && err_size > 0) err[0] = '\0';
}

// Moves a read design into a new handle; when the handle cannot be allocated the design is
// released here, so either way the caller is left owning nothing.
mn_design* Wrap(NoiseDesign* design) {
    mn_design* result = new (std::nothrow) mn_design;
    if (result == nullptr) {
        NoiseDesign_Release(design);
        return nullptr;
    }
    result->design = std::move(*design);
    return result;
}

// The one test of a format for mn_render_size and mn_render_checked: if any field is out of range,
// the whole format is refused.
bool FormatValid(const mn_format& format) {
    return (format.channels == 1 || format.channels == 2) && format.rate >= MN_RATE_MIN &&
           format.rate <= MN_RATE_MAX &&
           (format.bits == 8 || format.bits == 16 || format.bits == 32);
}

std::string FormatText(const mn_format& format) {
    return std::to_string(format.channels) + " channels, " + std::to_string(format.rate) + " Hz, " +
           std::to_string(format.bits) + " bits";
}

// The outcome of an operation behind both error styles: the status, the engine's error where
// a file or text was read, and the one line that err and mn_error.text hold.
struct Failure {
    // MN_OK until Fail or FailFile sets it; the entry points return it as it is or turn it into 0
    // or -1.
    mn_status status = MN_OK;
    // Filled only by FailFile; Report takes the line and the field from it and, for the open,
    // not-regular-file and write kinds, the error number too.
    FileError file;
    std::string text;
};

// The status of each kind of file error, and the words of each status (indexed by it).
constexpr struct {
    FileErrorKind kind;
    mn_status status;
} kStatusOfKind[] = {
    {FileErrorKind::kNone, MN_OK},
    {FileErrorKind::kCannotOpen, MN_ERROR_CANNOT_OPEN},
    {FileErrorKind::kNotRegularFile, MN_ERROR_NOT_REGULAR_FILE},
    {FileErrorKind::kNewerVersion, MN_ERROR_NEWER_VERSION},
    {FileErrorKind::kMalformed, MN_ERROR_NOT_DESIGN},
    {FileErrorKind::kTooLarge, MN_ERROR_TOO_LARGE},
    {FileErrorKind::kOutOfMemory, MN_ERROR_OUT_OF_MEMORY},
    {FileErrorKind::kCannotWrite, MN_ERROR_CANNOT_WRITE},
};
// Indexed by the status value, so the entries must follow the order of mn_status from MN_OK; the
// assertion below checks that the count reaches exactly MN_ERROR_BAD_ARGUMENT.
constexpr const char* kStatusText[] = {
    "no error",                     // MN_OK
    "cannot open or read the file", // MN_ERROR_CANNOT_OPEN
    "not a regular file",           // MN_ERROR_NOT_REGULAR_FILE
    "not a murmel Noise design",    // MN_ERROR_NOT_DESIGN
    "written by a newer version",   // MN_ERROR_NEWER_VERSION
    "too large for a design",       // MN_ERROR_TOO_LARGE
    "out of memory",                // MN_ERROR_OUT_OF_MEMORY
    "cannot write the file",        // MN_ERROR_CANNOT_WRITE
    "bad argument",                 // MN_ERROR_BAD_ARGUMENT
};
static_assert(std::size(kStatusText) == MN_ERROR_BAD_ARGUMENT + 1);

// A linear search of the small table; a kind that is not listed counts as a file that is not a
// design.
mn_status StatusOf(FileErrorKind kind) {
    for (const auto& entry : kStatusOfKind)
        if (entry.kind == kind) return entry.status;
    return MN_ERROR_NOT_DESIGN;
}

// For failures the library finds itself rather than a reader, so the engine's file error is left
// as it was.
void Fail(Failure* failure, mn_status status, const std::string& subject,
          const std::string& cause) {
    failure->status = status;
    failure->text = FailureLine(subject, cause);
}

// Keeps the reader's whole error so that Report can pass on its details, and builds the line from
// the engine's own wording.
void FailFile(Failure* failure, const FileError& error, const std::string& subject) {
    failure->status = StatusOf(error.kind);
    failure->file = error;
    failure->text = FailureLine(subject, FileError_Text(error));
}

// The char-buffer style carries only the line; the caller learns of the failure from a null result
// or -1.
void Report(const Failure& failure, char* err, size_t err_size) {
    if (err == nullptr || err_size == 0) return;
    std::snprintf(err, err_size, "%s", failure.text.c_str());
}

// Zeroes the whole struct first, so that a success, or a failure with no file details, leaves no
// stale number, line or field behind.
void Report(const Failure& failure, mn_error* error) {
    if (error == nullptr) return;
    std::memset(error, 0, sizeof *error);
    error->status = failure.status;
    if (failure.status == MN_OK) return;
    const FileErrorKind kind = failure.file.kind;
    // An error number is passed on only for these three kinds; for the others it stays at the zero
    // set above.
    if (kind == FileErrorKind::kCannotOpen || kind == FileErrorKind::kNotRegularFile ||
        kind == FileErrorKind::kCannotWrite)
        error->error_number = failure.file.error_number;
    error->line = failure.file.line;
    // The field comes from the file's text, so it is escaped just as the line is, and both are cut
    // to the sizes of their fixed arrays.
    std::snprintf(error->field, sizeof error->field, "%s",
                  FileError_EscapeControls(failure.file.field).c_str());
    std::snprintf(error->text, sizeof error->text, "%s", failure.text.c_str());
}

// A read's outcome: the design it gave, or its failure named after `subject`.
mn_design* Finish(bool read, NoiseDesign* design, const FileError& error,
                  const std::string& subject, Failure* failure) {
    // A failed read is named after its subject; a good one is wrapped, and a failed wrap is
    // reported as out of memory because Wrap has already released the design.
    if (!read) {
        FailFile(failure, error, subject);
        return nullptr;
    }
    mn_design* result = Wrap(design);
    if (result == nullptr) Fail(failure, MN_ERROR_OUT_OF_MEMORY, subject, "out of memory");
    return result;
}

mn_design* OpenPath(const char* path, Failure* failure) {
    if (path == nullptr) {
        Fail(failure, MN_ERROR_BAD_ARGUMENT, "", "no path given");
        return nullptr;
    }
    NoiseDesign design;
    FileError error;
    const bool read = DesignFile_Read(path, &design, &error);
    // The path is the subject, so a bad file is reported as "path: cause".
    return Finish(read, &design, error, path, failure);
}

mn_design* OpenMemory(const void* data, size_t size, Failure* failure) {
    // A null pointer is refused only when a size is given; null with size zero goes on to the
    // reader as empty input.
    if (data == nullptr && size > 0) {
        Fail(failure, MN_ERROR_BAD_ARGUMENT, "design in memory", "no data given");
        return nullptr;
    }
    NoiseDesign design;
    FileError error;
    const bool read = DesignFile_ReadBytes(data, size, &design, &error);
    return Finish(read, &design, error, "design in memory", failure);
}

mn_design* ParseJson(const char* text, size_t size, Failure* failure) {
    if (text == nullptr && size > 0) {
        Fail(failure, MN_ERROR_BAD_ARGUMENT, "JSON design", "no text given");
        return nullptr;
    }
    NoiseDesign design;
    FileError error;
    // A null text of size zero is passed as the empty string, so the reader never gets a null
    // pointer.
    const bool read = DesignJson_Read(text != nullptr ? text : "", size, &design, &error);
    return Finish(read, &design, error, "JSON design", failure);
}

// The path is checked before the design, so when both are missing the error names no subject.
void Save(const mn_design* design, const char* path, Failure* failure) {
    if (path == nullptr) {
        Fail(failure, MN_ERROR_BAD_ARGUMENT, "", "no path given");
        return;
    }
    if (design == nullptr) {
        Fail(failure, MN_ERROR_BAD_ARGUMENT, path, "no design given");
        return;
    }
    // The write works on a copy, which is released whether or not the save succeeds, so the
    // caller's design is never handed to the writer.
    NoiseDesign copy;
    if (!NoiseDesign_Copy(&copy, &design->design)) {
        Fail(failure, MN_ERROR_OUT_OF_MEMORY, path, "out of memory");
        return;
    }
    FileError error;
    // The output format is chosen from the path's name by DesignFile_FormatOfName.
    const bool saved = DesignFile_Save(path, &copy, DesignFile_FormatOfName(path), &error);
    NoiseDesign_Release(&copy);
    if (!saved) FailFile(failure, error, path);
}

// The widest transposition a voice or mn_design_transpose takes: a MIDI note from any root.
constexpr int kMaxSemitones = 128;

} // namespace

extern "C" {

const char* mn_version(void) {
    return kVersion;
}

unsigned mn_version_number(void) {
    return MN_VERSION_NUMBER;
}

// Any value outside the table, negative ones included, gives a fixed text instead of a read past
// the end of the array.
const char* mn_strerror(mn_status status) {
    const int index = static_cast<int>(status);
    if (index < 0 || index >= static_cast<int>(std::size(kStatusText))) return "unknown status";
    return kStatusText[index];
}

// The mn_error style: each of these entry points builds a Failure, and Report fills error even on
// success, with status MN_OK.
mn_design* mn_design_open(const char* path, mn_error* error) {
    Failure failure;
    mn_design* result = OpenPath(path, &failure);
    Report(failure, error);
    return result;
}

mn_design* mn_design_open_memory(const void* data, size_t size, mn_error* error) {
    Failure failure;
    mn_design* result = OpenMemory(data, size, &failure);
    Report(failure, error);
    return result;
}

mn_design* mn_design_parse_json(const char* text, size_t size, mn_error* error) {
    Failure failure;
    mn_design* result = ParseJson(text, size, &failure);
    Report(failure, error);
    return result;
}

// Returns the same status that Report writes into error.
mn_status mn_design_write(const mn_design* design, const char* path, mn_error* error) {
    Failure failure;
    Save(design, path, &failure);
    Report(failure, error);
    return failure.status;
}

// Only 0 and 1 are accepted; any other count leaves the setting unchanged.
mn_status mn_design_set_workers(mn_design* design, int workers) {
    if (design == nullptr || workers < 0 || workers > 1) return MN_ERROR_BAD_ARGUMENT;
    design->workers = workers;
    return MN_OK;
}

// Null reads as 0, the setting a new handle starts with.
int mn_design_workers(const mn_design* design) {
    return design != nullptr ? design->workers : 0;
}

// Changes the handle's design in place, so every later render, save or voice made from it is
// transposed; the range is the same one a voice accepts.
mn_status mn_design_transpose(mn_design* design, int semitones) {
    if (design == nullptr || semitones < -kMaxSemitones || semitones > kMaxSemitones)
        return MN_ERROR_BAD_ARGUMENT;
    NoiseVoice_TransposeDesign(&design->design, semitones);
    return MN_OK;
}

mn_voice* mn_voice_new(const mn_design* design, int channels, int rate, int semitones,
                       const uint64_t* variation_seed, mn_status* status) {
    // A null status pointer is answered through a local, so the code below never has to test for
    // it.
    mn_status ignored;
    if (status == nullptr) status = &ignored;
    *status = MN_ERROR_BAD_ARGUMENT;
    // The status is set before each stage that can fail, so every early return leaves its reason:
    // a bad argument first, then out of memory, then MN_OK once the voice is running.
    if (design == nullptr || (channels != 1 && channels != 2) || rate < MN_RATE_MIN ||
        rate > MN_RATE_MAX || semitones < -kMaxSemitones || semitones > kMaxSemitones)
        return nullptr;
    *status = MN_ERROR_OUT_OF_MEMORY;
    mn_voice* voice = new (std::nothrow) mn_voice;
    if (voice == nullptr) return nullptr;
    if (!NoiseDesign_Copy(&voice->design, &design->design)) {
        delete voice;
        return nullptr;
    }
    // The order of a render of the varied, transposed design: mutate (which clamps), then
    // transpose, then the render's own clamp.
    if (variation_seed != nullptr) {
        // With no seed the design plays as it stands, unmutated.
        DesignRandom random;
        DesignRandom_Seed(&random, *variation_seed);
        DesignRandom_Mutate(&random, &voice->design);
    }
    NoiseVoice_TransposeDesign(&voice->design, semitones);
    NoiseDesign_Clamp(&voice->design);
    voice->channels = channels;
    voice->rate = rate;
    // The voice is started here, so a new voice can render without a call to mn_voice_restart.
    NoiseVoice_Start(&voice->voice, voice->design, rate, 0);
    *status = MN_OK;
    return voice;
}

size_t mn_voice_render(mn_voice* voice, float* out, size_t frames) {
    // A null voice or buffer renders nothing; out must hold frames times channels floats.
    if (voice == nullptr || out == nullptr) return 0;
    size_t done = 0;
    while (done < frames) {
        // At most one scratch block per pass: for 600 frames the passes ask for 256, 256 and 88.
        const int32_t want = static_cast<int32_t>(
            std::min<size_t>(frames - done, static_cast<size_t>(mn_voice::kBlockFrames)));
        const int32_t got = NoiseVoice_Render(&voice->voice, voice->left, voice->right, want);
        // The offset counts floats, not frames, because a stereo frame takes two slots.
        float* to = out + done * static_cast<size_t>(voice->channels);
        if (voice->channels == 1) {
            // A mono render sums each unit's left gain, the voice's left channel.
            std::memcpy(to, voice->left, sizeof(float) * static_cast<size_t>(got));
        } else {
            // Interleaves the two blocks as left, right pairs.
            for (int32_t f = 0; f < got; ++f) {
                to[2 * f] = voice->left[f];
                to[2 * f + 1] = voice->right[f];
            }
        }
        done += static_cast<size_t>(got);
        // A short block ends the loop, so the count returned is below frames and the rest of out
        // is left as it was.
        if (got < want) break;
    }
    return done;
}

// Starts again from the kept design at the kept rate, so the variation and transposition chosen in
// mn_voice_new still apply.
void mn_voice_restart(mn_voice* voice) {
    if (voice == nullptr) return;
    NoiseVoice_Start(&voice->voice, voice->design, voice->rate, 0);
}

size_t mn_voice_frames_left(const mn_voice* voice) {
    // A count at or below zero is reported as zero.
    if (voice == nullptr || voice->voice.frames_left <= 0) return 0;
    return static_cast<size_t>(voice->voice.frames_left);
}

// Releases the kept design first, then the struct that mn_voice_new allocated with new.
void mn_voice_free(mn_voice* voice) {
    if (voice == nullptr) return;
    NoiseDesign_Release(&voice->design);
    delete voice;
}

mn_design* mn_design_new(void) {
    NoiseDesign design;
    // A fresh design sized for the editor's units and points, then given default values; a failed
    // allocation or wrap gives null.
    if (!NoiseDesign_Allocate(&design, kNoiseEditorUnitCount, kNoiseEditorPointCount))
        return nullptr;
    NoiseDesign_SetDefaults(&design);
    return Wrap(&design);
}

// The char-buffer twin of mn_design_open: the same read, but only the line of a failure is
// returned.
mn_design* mn_design_load(const char* path, char* err, size_t err_size) {
    ClearError(err, err_size);
    Failure failure;
    mn_design* result = OpenPath(path, &failure);
    Report(failure, err, err_size);
    return result;
}

mn_design* mn_design_from_memory(const void* data, size_t size, char* err, size_t err_size) {
    ClearError(err, err_size);
    Failure failure;
    mn_design* result = OpenMemory(data, size, &failure);
    Report(failure, err, err_size);
    return result;
}

// The char-buffer twin of mn_design_write, returning 0 for success and -1 for any failure.
int mn_design_save(const mn_design* design, const char* path, char* err, size_t err_size) {
    ClearError(err, err_size);
    Failure failure;
    Save(design, path, &failure);
    Report(failure, err, err_size);
    return failure.status == MN_OK ? 0 : -1;
}

mn_design* mn_design_random(uint64_t seed) {
    DesignRandom random;
    DesignRandom_Seed(&random, seed);
    NoiseDesign design;
    // A failure here gives null with no reason.
    if (!DesignRandom_Randomize(&random, &design)) return nullptr;
    return Wrap(&design);
}

// Mutates the handle's design in place; it returns -1 only for a null handle.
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
    // Copying each unit's whole point list can allocate and throw; if it does, the copy is
    // released and a C caller sees null instead of an exception.
    try {
        for (size_t u = 0; u < copy.units.size(); ++u)
            copy.units[u].points = design->design.units[u].points;
    } catch (const std::bad_alloc&) {
        NoiseDesign_Release(&copy);
        return nullptr;
    }
    mn_design* result = Wrap(&copy);
    // The worker setting goes with the copy, so the copy renders the way the original does.
    if (result != nullptr) result->workers = design->workers;
    return result;
}

char* mn_design_to_json(const mn_design* design) {
    if (design == nullptr) return nullptr;
    std::string text;
    if (!DesignJson_Write(design->design, &text)) return nullptr;
    // malloc rather than new, so that mn_string_free, which calls free, can release it; the size
    // includes the terminating zero.
    char* result = static_cast<char*>(std::malloc(text.size() + 1));
    if (result == nullptr) return nullptr;
    std::memcpy(result, text.c_str(), text.size() + 1);
    return result;
}

mn_design* mn_design_from_json(const char* text, char* err, size_t err_size) {
    ClearError(err, err_size);
    Failure failure;
    mn_design* result = nullptr;
    // Only a null text is refused; an empty one goes on to the reader.
    if (text == nullptr) {
        Fail(&failure, MN_ERROR_BAD_ARGUMENT, "JSON design", "no text given");
    } else {
        // Bounded: a text longer than any design is refused without being measured to its end.
        result = ParseJson(text, strnlen(text, kDesignFileMaxBytes + 1), &failure);
    }
    Report(failure, err, err_size);
    return result;
}

// For strings from mn_design_to_json; a null pointer is accepted, as free accepts it.
void mn_string_free(char* text) {
    std::free(text);
}

// Releases the design's memory and then the handle; null does nothing.
void mn_design_free(mn_design* design) {
    if (design == nullptr) return;
    NoiseDesign_Release(&design->design);
    delete design;
}

// The length as stored, before any clamp; mn_render_frames gives the count that a render uses.
int mn_design_sample_count(const mn_design* design) {
    return design != nullptr ? design->design.sample_count : 0;
}

size_t mn_render_frames(const mn_design* design, int rate) {
    if (design == nullptr) return 0;
    // The render clamps the length first.
    int32_t count = design->design.sample_count;
    // Only the upper bound is applied here; the rate is passed on unchecked.
    if (count > kNoiseMaxSampleCount) count = kNoiseMaxSampleCount;
    return static_cast<size_t>(NoiseBuilder_RenderFrames(count, rate));
}

size_t mn_render_size(const mn_design* design, mn_format format) {
    // Bytes for the whole render: 44100 frames in stereo at 16 bits need 44100 * 2 * 16 / 8 =
    // 176400 bytes; a bad format or a null design gives 0.
    if (design == nullptr || !FormatValid(format)) return 0;
    return mn_render_frames(design, format.rate) * static_cast<size_t>(format.channels) *
           static_cast<size_t>(format.bits) / 8;
}

int mn_render_checked(const mn_design* design, mn_format format, void* out, size_t out_size,
                      char* err, size_t err_size) {
    ClearError(err, err_size);
    // The checks run in order (design, format, buffer size, then buffer pointer), so a null out is
    // accepted when the render needs no bytes.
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
    // The render needs a design it can clamp, so it works on a copy and the caller's const design
    // is left as it is.
    NoiseDesign copy;
    if (!NoiseDesign_Copy(&copy, &design->design)) {
        SetError(err, err_size, "render", "out of memory");
        return -1;
    }
    // The builder's synthesis at every rate and depth: at its own three rates with 8 or 16
    // bits these are Build's bytes.
    NoiseDesign_Clamp(&copy);
    // The worker flag comes from the handle: any setting above zero lets the builder use its
    // worker thread.
    const bool rendered = NoiseBuilder_Render(copy, format.channels, format.rate, format.bits, out,
                                              design->workers > 0);
    NoiseDesign_Release(&copy);
    // A false from the builder is reported as out of memory.
    if (!rendered) {
        SetError(err, err_size, "render", "out of memory");
        return -1;
    }
    return 0;
}

// The same render without error text; it still returns 0 or -1.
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
    // Valid indexes run from 0 to kDesignPresetCount - 1; any other index gives null.
    if (index < 0 || static_cast<size_t>(index) >= names.size()) return nullptr;
    return names[static_cast<size_t>(index)].c_str();
}

mn_design* mn_design_preset(const char* name) {
    if (name == nullptr) return nullptr;
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    // An unknown name fails in DesignPreset_Bytes and gives null; a preset that is found is read
    // as a design file in memory, and any error text is dropped.
    if (!DesignPreset_Bytes(DesignPreset_Find(name), &bytes, &size)) return nullptr;
    return mn_design_from_memory(bytes, static_cast<size_t>(size), nullptr, 0);
}

} // extern "C"
