/* Renders a murmel Noise design into a 16-bit WAV file at any rate with libmurmelnoise.
 *
 *   cc render_wav.c $(pkg-config --cflags --libs murmelnoise) -o render_wav
 *   ./render_wav laser.qvnoise laser.wav 48000
 */
#include <murmelnoise/murmelnoise.h>
#include <stdio.h>
#include <stdlib.h>

/* Writes the low 32 bits of v as four bytes, least significant first, which is the byte order of
   WAV header fields. */
static void put32(unsigned char* p, unsigned long v) {
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)((v >> 8) & 0xFF);
    p[2] = (unsigned char)((v >> 16) & 0xFF);
    p[3] = (unsigned char)((v >> 24) & 0xFF);
}

static void put16(unsigned char* p, unsigned v) {
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)((v >> 8) & 0xFF);
}

int main(int argc, char** argv) {
    char err[256];
    mn_format format = {2, 48000, 16};
    mn_design* design;
    /* The 44-byte header starts with only the RIFF, WAVE and "fmt " tags; its sizes and format
       fields are filled in after the render, once the data size is known. */
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0,   0,   0,   0,
                                'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    unsigned char* pcm;
    size_t size;
    FILE* out;
    int ok;

    if (argc < 3) {
        fprintf(stderr, "usage: %s DESIGN.qvnoise|DESIGN.json OUT.wav [RATE]\n", argv[0]);
        return 2;
    }
    /* atoi gives 0 for text that is not a number, and any rate out of range makes the render
       refuse, so its message is printed. */
    if (argc > 3) format.rate = atoi(argv[3]);
    design = mn_design_load(argv[1], err, sizeof err);
    if (!design) {
        fprintf(stderr, "%s\n", err);
        return 1;
    }
    size = mn_render_size(design, format);
    /* A size of 0 still asks for one byte, so a NULL pcm can only mean out of memory. */
    pcm = malloc(size ? size : 1);
    if (!pcm || mn_render_checked(design, format, pcm, size, err, sizeof err) != 0) {
        fprintf(stderr, "%s\n", pcm ? err : "out of memory");
        free(pcm);
        mn_design_free(design);
        return 1;
    }
    mn_design_free(design);

    /* The RIFF size counts everything after its own eight bytes: the 36 remaining header bytes
       plus the data. */
    put32(header + 4, 36 + (unsigned long)size);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, (unsigned)format.channels);
    put32(header + 24, (unsigned long)format.rate);
    /* Byte rate and block align: at 48000 Hz with 2 channels and 16 bits they are 192000 and 4. */
    put32(header + 28, (unsigned long)format.rate * format.channels * format.bits / 8);
    put16(header + 32, (unsigned)(format.channels * format.bits / 8));
    put16(header + 34, (unsigned)format.bits);
    header[36] = 'd', header[37] = 'a', header[38] = 't', header[39] = 'a';
    put32(header + 40, (unsigned long)size);

    out = fopen(argv[2], "wb");
    ok = out && fwrite(header, 1, sizeof header, out) == sizeof header &&
         fwrite(pcm, 1, size, out) == size;
    /* fclose flushes buffered bytes, so a failure there also counts as a failed write. */
    if (out && fclose(out) != 0) ok = 0;
    free(pcm);
    if (!ok) {
        perror(argv[2]);
        return 1;
    }
    /* Each frame is four bytes, since channels and bits stay fixed at 2 and 16 here. */
    printf("%s: %lu frames at %d Hz\n", argv[2], (unsigned long)(size / 4), format.rate);
    return 0;
}
