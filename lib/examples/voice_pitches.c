/* Plays a murmel Noise design as a voice at several pitches, block by block, as a game's audio
 * callback would, and prints each pitch's length and peak:
 *
 *   cc voice_pitches.c $(pkg-config --cflags --libs murmelnoise) -o voice_pitches
 *   ./voice_pitches laser.qvnoise 48000 -12 0 7
 */
#include <errno.h>
#include <murmelnoise/murmelnoise.h>
#include <stdio.h>
#include <stdlib.h>

#define BLOCK 256

int main(int argc, char** argv) {
    mn_error error;
    mn_design* design;
    int rate, i;
    if (argc < 4) {
        fprintf(stderr, "usage: %s DESIGN RATE SEMITONES...\n", argv[0]);
        return 2;
    }
    design = mn_design_open(argv[1], &error);
    if (design == NULL) {
        fprintf(stderr, "%s\n", error.text);
        /* The status tells the causes apart without reading the text. */
        return error.status == MN_ERROR_CANNOT_OPEN && error.error_number == ENOENT ? 3 : 1;
    }
    rate = atoi(argv[2]);
    for (i = 3; i < argc; ++i) {
        mn_status status;
        float block[2 * BLOCK];
        size_t frames = 0, got, k;
        float peak = 0.0f;
        mn_voice* voice = mn_voice_new(design, 2, rate, atoi(argv[i]), NULL, &status);
        if (voice == NULL) {
            fprintf(stderr, "%s semitones at %d Hz: %s\n", argv[i], rate, mn_strerror(status));
            mn_design_free(design);
            return 1;
        }
        /* The loop of an audio callback: nothing here allocates, locks or touches a file. */
        while ((got = mn_voice_render(voice, block, BLOCK)) > 0) {
            for (k = 0; k < 2 * got; ++k) {
                const float a = block[k] < 0.0f ? -block[k] : block[k];
                if (a > peak) peak = a;
            }
            frames += got;
        }
        printf("%s semitones: %lu frames, peak %.4f\n", argv[i], (unsigned long)frames, peak);
        mn_voice_free(voice);
    }
    mn_design_free(design);
    return 0;
}
