/* An ALSA playback device for the sound stream tests that behaves like a sound card behind
 * dmix: it consumes frames in real time, by the monotonic clock, and grants only the one period
 * and ring size it was configured with, whatever the application asks for. Everything written
 * to it is appended to a raw file. When the application falls behind, the device runs dry
 * (an xrun) just like hardware.
 *
 * Loaded by ALSA as an external PCM plug-in from a configuration of the test's own:
 *
 *   pcm_type.murmel_fixed { lib "/path/libasound_module_pcm_murmel_fixed.so" }
 *   pcm.NAME { type murmel_fixed file "/path/out.raw" channels 1 period_size 1024
 *              buffer_size 4096 }
 *
 * The format is signed 16-bit little-endian at any rate from 8000 to 192000 Hz. */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    snd_pcm_ioplug_t io;
    int timer_fd;      /* fires once per period while the device runs */
    FILE* out;         /* every frame written, in order */
    uint64_t written;  /* frames written since the last prepare */
    uint64_t start_ns; /* when the device started playing */
    int running;
} FixedDevice;

static uint64_t NowNs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

static void ArmTimer(FixedDevice* device, int on) {
    struct itimerspec spec;
    memset(&spec, 0, sizeof spec);
    if (on) {
        const uint64_t period_ns = (uint64_t)device->io.period_size * 1000000000u / device->io.rate;
        spec.it_interval.tv_sec = (time_t)(period_ns / 1000000000u);
        spec.it_interval.tv_nsec = (long)(period_ns % 1000000000u);
        spec.it_value = spec.it_interval;
    }
    timerfd_settime(device->timer_fd, 0, &spec, NULL);
}

/* Frames played since the start: the clock's share, never more than was written. */
static snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
    FixedDevice* device = io->private_data;
    if (!device->running) return 0;
    const uint64_t played = (NowNs() - device->start_ns) * io->rate / 1000000000u;
    if (played > device->written) return -EPIPE; /* ran dry */
    return (snd_pcm_sframes_t)(played % io->buffer_size);
}

static int Start(snd_pcm_ioplug_t* io) {
    FixedDevice* device = io->private_data;
    device->start_ns = NowNs();
    device->running = 1;
    ArmTimer(device, 1);
    return 0;
}

static int Stop(snd_pcm_ioplug_t* io) {
    FixedDevice* device = io->private_data;
    device->running = 0;
    ArmTimer(device, 0);
    return 0;
}

static int Prepare(snd_pcm_ioplug_t* io) {
    FixedDevice* device = io->private_data;
    device->running = 0;
    device->written = 0;
    ArmTimer(device, 0);
    return 0;
}

static snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                  snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    FixedDevice* device = io->private_data;
    const size_t frame_bytes = (size_t)io->channels * 2;
    const char* data = (const char*)areas[0].addr + (areas[0].first / 8) + offset * frame_bytes;
    if (fwrite(data, frame_bytes, size, device->out) != size) return -EIO;
    fflush(device->out);
    device->written += size;
    return (snd_pcm_sframes_t)size;
}

/* Clears the timer's expirations; the device is writable whenever it woke the caller. */
static int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                       unsigned short* revents) {
    FixedDevice* device = io->private_data;
    uint64_t expirations;
    while (read(device->timer_fd, &expirations, sizeof expirations) > 0) {
    }
    *revents = (nfds > 0 && (pfd[0].revents & POLLIN)) ? POLLOUT : 0;
    return 0;
}

static int Close(snd_pcm_ioplug_t* io) {
    FixedDevice* device = io->private_data;
    if (device->out != NULL) fclose(device->out);
    close(device->timer_fd);
    free(device);
    return 0;
}

static const snd_pcm_ioplug_callback_t kCallbacks = {
    .start = Start,
    .stop = Stop,
    .pointer = Pointer,
    .transfer = Transfer,
    .close = Close,
    .prepare = Prepare,
    .poll_revents = PollRevents,
};

SND_PCM_PLUGIN_DEFINE_FUNC(murmel_fixed) {
    (void)root;
    const char* file = NULL;
    long channels = 2, period = 1024, buffer = 4096;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(entry, &id) < 0) continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        int err = 0;
        if (strcmp(id, "file") == 0)
            err = snd_config_get_string(entry, &file);
        else if (strcmp(id, "channels") == 0)
            err = snd_config_get_integer(entry, &channels);
        else if (strcmp(id, "period_size") == 0)
            err = snd_config_get_integer(entry, &period);
        else if (strcmp(id, "buffer_size") == 0)
            err = snd_config_get_integer(entry, &buffer);
        else
            err = -EINVAL;
        if (err < 0) return err;
    }
    if (file == NULL || stream != SND_PCM_STREAM_PLAYBACK || channels < 1 || channels > 2 ||
        period < 1 || buffer < 2 * period || buffer % period != 0)
        return -EINVAL;

    FixedDevice* device = calloc(1, sizeof *device);
    if (device == NULL) return -ENOMEM;
    device->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    device->out = fopen(file, "ab");
    if (device->timer_fd < 0 || device->out == NULL) {
        if (device->out != NULL) fclose(device->out);
        if (device->timer_fd >= 0) close(device->timer_fd);
        free(device);
        return -EIO;
    }
    device->io.version = SND_PCM_IOPLUG_VERSION;
    device->io.name = "murmel fixed-size test device";
    device->io.callback = &kCallbacks;
    device->io.private_data = device;
    device->io.poll_fd = device->timer_fd;
    device->io.poll_events = POLLIN;
    int err = snd_pcm_ioplug_create(&device->io, name, stream, mode);
    if (err < 0) {
        fclose(device->out);
        close(device->timer_fd);
        free(device);
        return err;
    }

    const unsigned int access = SND_PCM_ACCESS_RW_INTERLEAVED;
    const unsigned int format = SND_PCM_FORMAT_S16_LE;
    const unsigned int frame_bytes = (unsigned int)channels * 2;
    const unsigned int period_bytes = (unsigned int)period * frame_bytes;
    const unsigned int buffer_bytes = (unsigned int)buffer * frame_bytes;
    const unsigned int periods = (unsigned int)(buffer / period);
    if ((err = snd_pcm_ioplug_set_param_list(&device->io, SND_PCM_IOPLUG_HW_ACCESS, 1, &access)) <
            0 ||
        (err = snd_pcm_ioplug_set_param_list(&device->io, SND_PCM_IOPLUG_HW_FORMAT, 1, &format)) <
            0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&device->io, SND_PCM_IOPLUG_HW_CHANNELS,
                                               (unsigned int)channels, (unsigned int)channels)) <
            0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&device->io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000)) <
            0 ||
        (err = snd_pcm_ioplug_set_param_list(&device->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 1,
                                             &period_bytes)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&device->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 1,
                                             &buffer_bytes)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&device->io, SND_PCM_IOPLUG_HW_PERIODS, periods,
                                               periods)) < 0) {
        snd_pcm_ioplug_delete(&device->io);
        return err;
    }
    *pcmp = device->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(murmel_fixed);
