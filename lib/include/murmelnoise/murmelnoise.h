/* libmurmelnoise: murmel Noise designs as a library - load, save, randomise, mutate, convert
 * to and from JSON, and render to PCM at any rate from 8000 to 192000 Hz.
 *
 * Plain C99; usable from C, C++ and any foreign-function interface. Link with
 * `pkg-config --cflags --libs murmelnoise`.
 *
 * Determinism: the same design and format give the same bytes on every machine, compiler and
 * optimisation level. At 11025, 22050 and 44100 Hz with 8 or 16 bits the bytes are exactly
 * those of the program's Build.
 *
 * Threads: a design must not be shared between threads while one of them changes it
 * (mutate, free, or any function taking a non-const design). Renders of one design from
 * several threads at once are safe, and so is everything on different designs.
 *
 * Errors: functions returning int give 0 on success and -1 on failure. Functions taking
 * `err` and `err_size` fill err (when not NULL and err_size > 0) with one line naming the
 * file, where there is one, and the cause; the line is always terminated and cut to fit.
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
#define MN_VERSION_MINOR 0
#define MN_VERSION_PATCH 0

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

/* "1.0.0 (murmel Noise 0.7.1.2)": the library's and the program's version. */
MN_API const char* mn_version(void);

/* The editor's starting design: one second, a 440 Hz sine at 50 % falling to silence over one
 * second, unit 1 on and units 2 to 4 off. NULL when out of memory. */
MN_API mn_design* mn_design_new(void);
/* Reads a .qvnoise file, or a JSON design when the path ends in ".json". NULL on failure
 * (err names the file and the cause, e.g. "written by a newer version"). */
MN_API mn_design* mn_design_load(const char* path, char* err, size_t err_size);
/* Reads a .qvnoise file held in memory (size bytes at data). NULL on failure. */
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

/* The design as JSON text (schema in README.md, "Use it as a library"); free it with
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
 * for a bad format or a buffer smaller than mn_render_size. Any thread, see above. */
MN_API int mn_render(const mn_design* design, mn_format format, void* out, size_t out_size);
/* As mn_render, with a message on failure. */
MN_API int mn_render_checked(const mn_design* design, mn_format format, void* out, size_t out_size,
                             char* err, size_t err_size);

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
