/* libmurmelnoise: murmel Noise designs as a library - load, save, randomise, mutate, transpose,
 * convert to and from JSON, render to PCM at any rate from 8000 to 192000 Hz, and play as
 * streaming voices rendered block by block.
 *
 * Copyright (c) 2026 The murmel Noise developers. SPDX-License-Identifier: ISC
 * (the licence's text is in the LICENSE file of the source and in the package's copyright).
 *
 * Plain C99; usable from C, C++ and any foreign-function interface. Link with
 * `pkg-config --cflags --libs murmelnoise`.
 *
 * Determinism: the same design and format give the same bytes on every machine, compiler and
 * optimisation level. At 11025, 22050 and 44100 Hz with 8 or 16 bits the bytes are exactly
 * those of the program's Build.
 *
 * Threads: a design must not be shared between threads while one of them changes it
 * (mutate, transpose, set_workers, free, or any function taking a non-const design). Renders
 * of one design from several threads at once are safe, and so is everything on different
 * designs. A voice belongs to one thread at a time.
 *
 * No hidden threads: by default the library starts no thread, changes no thread's CPU
 * affinity and gives the kernel no memory advice; every function runs on the calling thread.
 * A caller that wants a long render of several units to use a second core asks for it with
 * mn_design_set_workers(design, 1) (as zstd's nbWorkers): renders of that design may then hand
 * work to the library's one worker thread. That thread is started by the first such render,
 * kept for later ones until the process ends, and kept off the core of the thread whose
 * render it helps (pthread_setaffinity_np); when another render holds it, or the machine has
 * one core, a render runs on its own thread alone. The bytes are the same either way.
 *
 * Errors: functions returning int give 0 on success and -1 on failure. Functions taking
 * `err` and `err_size` fill err (when not NULL and err_size > 0) with one line naming the
 * file, where there is one, and the cause; the line is always terminated and cut to fit.
 * Functions taking an mn_error (or an mn_status) tell the causes apart without any text:
 * see "Status codes" below.
 */
#ifndef MURMELNOISE_H
#define MURMELNOISE_H

#include <stddef.h>
#include <stdint.h>

#if defined(MN_BUILDING_LIBRARY) && defined(__GNUC__)
#define MN_API __attribute__((visibility("default")))
#else
#define MN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version: MN_VERSION_MAJOR is the number in the SONAME (libmurmelnoise.so.1). */
#define MN_VERSION_MAJOR 1
#define MN_VERSION_MINOR 1
#define MN_VERSION_PATCH 0
/* The three as one number that grows with every release, for comparisons at compile time:
 * #if MN_VERSION_NUMBER >= 10100 (1.1.0: status codes, workers, voices). */
#define MN_VERSION_NUMBER (MN_VERSION_MAJOR * 10000 + MN_VERSION_MINOR * 100 + MN_VERSION_PATCH)

/* Rates mn_render accepts, in Hz. */
#define MN_RATE_MIN 8000
#define MN_RATE_MAX 192000

/* One noise design: a length and up to four units of envelope, pan and three oscillators. */
typedef struct mn_design mn_design;

/* Output format: channels 1 or 2; rate MN_RATE_MIN..MN_RATE_MAX; bits 8 (unsigned, silence
 * 128), 16 (signed little-endian) or 32 (float in [-1, 1], host byte order). Frames are
 * interleaved, left channel first. */
typedef struct {
    int channels;
    int rate;
    int bits;
} mn_format;

/* "1.1.0 (murmel Noise 0.7.1.2)": the library's and the program's version. */
MN_API const char* mn_version(void);
/* MN_VERSION_NUMBER of the library loaded at run time (which may be newer than the header a
 * program was compiled with). */
MN_API unsigned mn_version_number(void);

/* ---- Status codes ------------------------------------------------------------------------- */

/* What went wrong, without text. Each cause has one code; mn_strerror gives its words. */
typedef enum mn_status {
    MN_OK = 0,
    MN_ERROR_CANNOT_OPEN = 1,      /* the system refused to open or read the file; error_number
                                      says why (ENOENT: no such file, EACCES: no permission) */
    MN_ERROR_NOT_REGULAR_FILE = 2, /* a folder, pipe, socket or device: never read */
    MN_ERROR_NOT_DESIGN = 3,       /* not a design, damaged or cut short (line, field for JSON) */
    MN_ERROR_NEWER_VERSION = 4,    /* written by a newer version of murmel Noise */
    MN_ERROR_TOO_LARGE = 5,        /* larger than any design can be; nothing of it was read */
    MN_ERROR_OUT_OF_MEMORY = 6,
    MN_ERROR_CANNOT_WRITE = 7, /* the system refused to write the file; error_number says why */
    MN_ERROR_BAD_ARGUMENT = 8  /* a NULL or out-of-range argument; nothing was done */
} mn_status;

/* The status in words ("not a murmel Noise design"); never NULL, also for unknown values. */
MN_API const char* mn_strerror(mn_status status);

/* A failure in detail, filled by the functions below that take one (NULL: not wanted). On
 * success status is MN_OK and the rest is zero or empty. */
typedef struct mn_error {
    mn_status status;
    int error_number; /* errno for CANNOT_OPEN, NOT_REGULAR_FILE and CANNOT_WRITE, else 0 */
    int line;         /* 1-based line of a fault in a JSON design, else 0 */
    char field[128];  /* the field at fault ("units[0].pan"), else ""; cut to fit */
    char text[512];   /* one line naming the file, where there is one, and the cause: what
                         err holds in the functions taking err (control characters escaped) */
} mn_error;

/* Opens a design file of either kind, told by its content (the .qvnoise magic, or JSON), never
 * by its name. NULL on failure, with the cause in error. */
MN_API mn_design* mn_design_open(const char* path, mn_error* error);
/* The same from `size` bytes at data (either kind). */
MN_API mn_design* mn_design_open_memory(const void* data, size_t size, mn_error* error);
/* A design from `size` bytes of JSON text (no terminating NUL needed; a NUL inside the text is
 * refused). NULL on failure; error->line and error->field name the fault. */
MN_API mn_design* mn_design_parse_json(const char* text, size_t size, mn_error* error);
/* As mn_design_save, with the cause in error: MN_OK or the failure's status. */
MN_API mn_status mn_design_write(const mn_design* design, const char* path, mn_error* error);

/* ---- Workers ------------------------------------------------------------------------------ */

/* Threads a render of this design may use besides the calling thread: 0 (the default: the
 * calling thread alone) or 1 (the library's worker thread, see "No hidden threads" above).
 * A copy keeps the setting; files and JSON do not hold it. MN_ERROR_BAD_ARGUMENT for a NULL
 * design or another number (the setting is then unchanged). */
MN_API mn_status mn_design_set_workers(mn_design* design, int workers);
/* The design's setting; 0 for NULL. */
MN_API int mn_design_workers(const mn_design* design);

/* ---- Pitch and voices --------------------------------------------------------------------- */

/* Plays the design `semitones` higher (lower when negative): every unit's main oscillator
 * frequency times 2^(semitones/12), limited to 44100 Hz; modulators and envelope times stay,
 * so the length does not change. This is the plug-in's pitch for a note away from its root.
 * MN_ERROR_BAD_ARGUMENT for a NULL design or semitones outside -128..128. */
MN_API mn_status mn_design_transpose(mn_design* design, int semitones);

/* A voice: one sounding of a design at a transposition, rendered block by block as float
 * frames, as a game or an instrument plays it. Its frames are exactly those of mn_render, with
 * bits 32, of the design mutated with the variation seed (when given) and then transposed by
 * the same semitones, whatever the block sizes. */
typedef struct mn_voice mn_voice;

/* A voice of the design (which the voice copies: the design may change or be freed after),
 * channels 1 or 2 at `rate` (MN_RATE_MIN..MN_RATE_MAX), `semitones` as mn_design_transpose.
 * variation_seed: NULL plays the design as it is; else the design is first mutated with
 * *variation_seed as mn_design_mutate does. All the memory the voice uses is taken here.
 * NULL on failure, with MN_ERROR_BAD_ARGUMENT or MN_ERROR_OUT_OF_MEMORY in *status (when
 * status is not NULL; MN_OK on success). */
MN_API mn_voice* mn_voice_new(const mn_design* design, int channels, int rate, int semitones,
                              const uint64_t* variation_seed, mn_status* status);
/* Writes the voice's next frames, at most `frames`, into out as interleaved floats in [-1, 1]
 * (frames * channels values) and returns how many it wrote: fewer than asked only when the
 * sound ends, 0 once it has ended. Allocates nothing, takes no lock, touches no file: it may
 * run on an audio thread. 0 for a NULL voice or out. */
MN_API size_t mn_voice_render(mn_voice* voice, float* out, size_t frames);
/* Starts the voice again from its first frame. Allocates nothing (audio thread safe). */
MN_API void mn_voice_restart(mn_voice* voice);
/* Frames still to come; 0 once the sound has ended and for NULL. */
MN_API size_t mn_voice_frames_left(const mn_voice* voice);
/* Frees a voice; NULL does nothing. */
MN_API void mn_voice_free(mn_voice* voice);

/* ---- Designs ------------------------------------------------------------------------------ */

/* The editor's starting design: one second, a 440 Hz sine at 50 % falling to silence over one
 * second, unit 1 on and units 2 to 4 off. NULL when out of memory. */
MN_API mn_design* mn_design_new(void);
/* Reads a design file of either kind, told by its content (as mn_design_open). NULL on failure
 * (err names the file and the cause, e.g. "written by a newer version"). */
MN_API mn_design* mn_design_load(const char* path, char* err, size_t err_size);
/* Reads a design file of either kind held in memory (size bytes at data). NULL on failure. */
MN_API mn_design* mn_design_from_memory(const void* data, size_t size, char* err, size_t err_size);
/* Writes the design as a .qvnoise file (clamped to the valid ranges first; the design itself
 * is not changed), or as JSON when the path ends in ".json". The previous file survives a
 * failed save. */
MN_API int mn_design_save(const mn_design* design, const char* path, char* err, size_t err_size);
/* A random design, the same for the same seed (as `murmelnoise-cli random --seed SEED`).
 * NULL when out of memory. */
MN_API mn_design* mn_design_random(uint64_t seed);
/* Small changes to the design's length and to the numbers of its enabled units, the same for
 * the same design and seed (the editor's Mutate). */
MN_API int mn_design_mutate(mn_design* design, uint64_t seed);
/* An independent copy; NULL when out of memory or design is NULL. */
MN_API mn_design* mn_design_copy(const mn_design* design);

/* The design as JSON text (schema in doc/library.md, "JSON designs"); free it with
 * mn_string_free. NULL when out of memory or design is NULL. Lossless: from_json of the text
 * gives the same design and the same .qvnoise bytes. */
MN_API char* mn_design_to_json(const mn_design* design);
/* A design from JSON text. NULL on failure; err names the line and the field at fault. */
MN_API mn_design* mn_design_from_json(const char* text, char* err, size_t err_size);
/* Frees a string returned by the library; NULL does nothing. */
MN_API void mn_string_free(char* text);
/* Frees a design; NULL does nothing. */
MN_API void mn_design_free(mn_design* design);

/* Length of the design in samples at 44100 Hz (the length that the file stores). */
MN_API int mn_design_sample_count(const mn_design* design);
/* Frames a render at `rate` gives: sample_count * rate / 44100, rounded down. 0 for a NULL
 * design or a rate outside MN_RATE_MIN..MN_RATE_MAX. */
MN_API size_t mn_render_frames(const mn_design* design, int rate);
/* Bytes a render in `format` needs: frames * channels * bits / 8. 0 for a bad format. */
MN_API size_t mn_render_size(const mn_design* design, mn_format format);
/* Renders the design into out, which holds out_size bytes. Refused (-1, nothing written)
 * for a NULL design, a bad format (mn_render_size gives 0) or a buffer smaller than
 * mn_render_size; otherwise -1 means out of memory. On the calling thread unless the design's
 * workers setting says otherwise; any thread, see above. */
MN_API int mn_render(const mn_design* design, mn_format format, void* out, size_t out_size);
/* The same render, with a message on failure. Both stay because both are in use: mn_render is
 * the short form for callers that need no words (a failure is one of the causes above), and
 * mn_render(d, f, o, s) is exactly mn_render_checked(d, f, o, s, NULL, 0). */
MN_API int mn_render_checked(const mn_design* design, mn_format format, void* out, size_t out_size,
                             char* err, size_t err_size);

/* The factory presets: the designs of the editor's File > Presets, also installed as
 * share/murmelnoise/presets/NAME.qvnoise. mn_preset_name gives the name of preset `index`
 * ("laser"), counting from 0, and NULL past the last; the text is the library's own and is
 * never freed. Any thread. */
MN_API const char* mn_preset_name(int index);
/* A copy of the preset named `name` ("laser", in any case; the menu's "Laser" too). NULL for a
 * name that is no preset, or when out of memory. */
MN_API mn_design* mn_design_preset(const char* name);

/* ---- Sound matching ---------------------------------------------------------------------
 * The design that sounds most like a recording: a search over designs (length, units, wave
 * types, frequencies, modulators, envelopes, pan) for the least distance to the target, the
 * mean difference in dB of log spectra at three window lengths and of the loudness envelope.
 * Targets are at most ten seconds long; they are mixed to mono and resampled (libsamplerate).
 * With the same target, seed and evaluation budget the result is the same on every machine
 * and with any number of threads. */

/* What the progress callback sees. */
typedef struct {
    long long evaluations; /* designs tried so far */
    double best_distance;  /* of the best design so far, in dB */
    double elapsed_seconds;
    double remaining_seconds; /* estimated */
} mn_match_progress;

/* Called on the thread that called mn_match, about every 50 ms; returning non-zero cancels
 * (the best design so far is the result). */
typedef int (*mn_match_progress_fn)(const mn_match_progress* progress, void* user);

typedef struct {
    long long evaluations;   /* budget of designs tried; 0: none */
    double seconds;          /* budget of time; 0: none (one of the two is needed) */
    unsigned long long seed; /* default 1 */
    int threads;             /* worker threads; 0 (default): one per core */
    const mn_design* start;  /* searched around first when not NULL */
    const int* cancel;       /* when not NULL, read by every worker: non-zero stops the search
                                within one design per worker (set it from any thread) */
} mn_match_options;

/* Fills the defaults: 20 seconds, seed 1, every core, no start design, no cancel flag. */
MN_API void mn_match_options_init(mn_match_options* options);
/* Matches interleaved float samples (frames of `channels` values, rate 1000..192000 Hz). The
 * best design, or NULL with err saying why; *distance (when not NULL) gets its distance in dB.
 * A cancelled search returns the best design so far. */
MN_API mn_design* mn_match(const float* samples, size_t frames, int channels, int rate,
                           const mn_match_options* options, mn_match_progress_fn progress,
                           void* user, double* distance, char* err, size_t err_size);
/* The same for a WAV, FLAC or Ogg Vorbis file (told by content); err names the file. */
MN_API mn_design* mn_match_file(const char* path, const mn_match_options* options,
                                mn_match_progress_fn progress, void* user, double* distance,
                                char* err, size_t err_size);

#ifdef __cplusplus
}
#endif

#endif /* MURMELNOISE_H */
