// "wave mapper" back-end: an ALSA PCM ("default" unless a test names another device) fed by
// the stream's own streaming thread.
//
//   open      format check (resampling allowed); asks for a ring of 2 x buffer frames in
//             periods of buffer frames and reads back what the device grants; two refill
//             buffers of one chunk each, silenced; a wake-up eventfd
//   thread    queues the ring's share of silence, then each time the device has taken a chunk:
//             refill the next buffer under the stream lock and write it; recovers from xruns
//   stop      wake the thread, join it, drop the device, close it
//
// Devices do not always grant the sizes asked for: dmix and sound servers have fixed periods
// and rings, which may be far shorter than a buffer of buffer frames (up to one second). The
// stream therefore refills in chunks of the granted period (at most half the granted ring) and
// keeps about two buffers of buffer frames queued, as much as the ring holds. With a ring of
// 2 x buffer frames in periods of buffer frames, as most devices grant, a chunk is exactly one
// buffer of buffer frames.
//
// The PCM runs non-blocking: the thread waits in poll() on the device's descriptors plus the
// eventfd, so a release never waits on a stalled device, and only one thread at a time ever
// calls into the PCM. A sink that takes everything at once (ALSA's "null" device, the "file"
// plug-in over it) is paced by the clock instead, one buffer per buffer length, so that the
// thread does not spin.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/output/stream_state.h"

namespace {

struct AlsaStream {
    snd_pcm_t* pcm = nullptr;
    int wake_fd = -1;                    // eventfd: written once to make the thread leave
    std::vector<pollfd> poll_fds;        // the PCM's descriptors, then wake_fd
    int32_t pcm_fd_count = 0;            // descriptors that belong to the PCM
    std::vector<uint8_t> buffers[2];     // one chunk each, in the stream's format
    snd_pcm_uframes_t ring_frames = 0;   // the device's buffer size as granted
    snd_pcm_uframes_t period_frames = 0; // the device's period size as granted
    snd_pcm_uframes_t chunk = 0;         // frames refilled and written per buffer event
    snd_pcm_uframes_t queue_frames = 0;  // frames kept queued: a whole number of chunks
    snd_pcm_uframes_t room_frames = 0;   // free frames in the ring that allow the next chunk
    int64_t period_ns = 0;               // playing time of one chunk
    std::atomic<bool> quit{false};
    std::thread thread;
};

// Never destroyed, like the stream state: a joinable thread must not meet a destructor at exit.
AlsaStream& g_alsa = *new AlsaStream();

// ---- streaming thread (no allocation, no logging, no file access, only the stream lock) ----

int64_t NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Waits up to timeout_ns (negative: no limit) for the device (when with_device) or the wake-up
// eventfd. False when the thread is to leave.
bool Wait(bool with_device, int64_t timeout_ns) {
    pollfd* fds = g_alsa.poll_fds.data();
    const int32_t wake_index = g_alsa.pcm_fd_count;
    pollfd* first = with_device ? fds : fds + wake_index;
    const nfds_t count = with_device ? static_cast<nfds_t>(wake_index + 1) : 1;
    for (nfds_t i = 0; i < count; ++i)
        first[i].revents = 0;
    timespec timeout;
    if (timeout_ns >= 0) {
        timeout.tv_sec = static_cast<time_t>(timeout_ns / 1000000000);
        timeout.tv_nsec = static_cast<long>(timeout_ns % 1000000000);
    }
    const int result = ppoll(first, count, timeout_ns >= 0 ? &timeout : nullptr, nullptr);
    if (g_alsa.quit.load()) return false;
    if (result > 0 && with_device) {
        // Lets the PCM translate its descriptors' events (and notice an xrun).
        unsigned short revents = 0;
        snd_pcm_poll_descriptors_revents(g_alsa.pcm, fds, static_cast<unsigned>(wake_index),
                                         &revents);
    }
    return true;
}

// Longest single wait for the device; a device that stops giving room is asked again.
int64_t DeviceWaitNs() {
    return 4 * g_alsa.period_ns + 100000000;
}

// After a failed write or recovery: waits a buffer length. False when the thread is to leave.
bool PauseAfterError() {
    return Wait(false, g_alsa.period_ns);
}

// Writes one whole chunk, waiting for room and recovering from xruns. False when the thread
// is to leave.
bool WriteBuffer(const uint8_t* data) {
    const snd_pcm_uframes_t frame_bytes = static_cast<snd_pcm_uframes_t>(g_stream.params.channels) *
                                          (g_stream.params.bits_per_sample / 8);
    snd_pcm_uframes_t left = g_alsa.chunk;
    while (left > 0) {
        if (g_alsa.quit.load()) return false;
        const snd_pcm_sframes_t written = snd_pcm_writei(g_alsa.pcm, data, left);
        if (written == -EAGAIN) {
            if (!Wait(true, DeviceWaitNs())) return false;
            continue;
        }
        if (written < 0) {
            if (snd_pcm_recover(g_alsa.pcm, static_cast<int>(written), 1) < 0 && !PauseAfterError())
                return false;
            continue;
        }
        data += static_cast<size_t>(written) * frame_bytes;
        left -= static_cast<snd_pcm_uframes_t>(written);
    }
    return true;
}

// Waits until the device has played enough that one more chunk keeps the queue at its length.
// False when the thread is to leave.
bool WaitForRoom() {
    for (;;) {
        if (g_alsa.quit.load()) return false;
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(g_alsa.pcm);
        if (avail < 0) {
            if (snd_pcm_recover(g_alsa.pcm, static_cast<int>(avail), 1) < 0 && !PauseAfterError())
                return false;
            continue;
        }
        if (static_cast<snd_pcm_uframes_t>(avail) >= g_alsa.room_frames) return true;
        if (!Wait(true, DeviceWaitNs())) return false;
    }
}

// Waits until the clock reaches the deadline of the next buffer. False when the thread is to
// leave.
bool WaitForClock(int64_t* deadline) {
    const int64_t now = NowNs();
    // Fallen far behind (the thread was held up): start counting from now.
    if (*deadline < now - 2 * g_alsa.period_ns) *deadline = now;
    if (*deadline > now && !Wait(false, *deadline - now)) return false;
    *deadline += g_alsa.period_ns;
    return !g_alsa.quit.load();
}

void StreamingThread() {
    // The refill buffers start as silence, allocated that way at open. Queuing the silence is
    // part of the start, not a buffer event: the status callback follows the refills only.
    for (snd_pcm_uframes_t queued = 0; queued < g_alsa.queue_frames; queued += g_alsa.chunk)
        if (!WriteBuffer(g_alsa.buffers[0].data())) return;

    // A device that left its whole ring free right after the silence was queued does not
    // play in real time: it is paced by the clock.
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(g_alsa.pcm);
    const bool clock_paced =
        avail >= 0 && static_cast<snd_pcm_uframes_t>(avail) >= g_alsa.ring_frames;
    int64_t deadline = NowNs() + g_alsa.period_ns;

    const int32_t bytes = static_cast<int32_t>(g_alsa.buffers[0].size());
    int32_t next = 0;
    for (;;) {
        if (!(clock_paced ? WaitForClock(&deadline) : WaitForRoom())) return;
        uint8_t* buffer = g_alsa.buffers[next].data();
        // While the stream closes nothing is mixed: the device gets silence rather than a
        // repeat of the buffer's old content.
        if (!SoundStream_FillStep(buffer, bytes, nullptr, 0))
            std::memset(buffer, g_stream.params.bits_per_sample == 8 ? 0x80 : 0,
                        static_cast<size_t>(bytes));
        if (!WriteBuffer(buffer)) return;
        SoundStream_NotifyStatus();
        next ^= 1;
    }
}

// ---- interface thread ----

void CloseDevice() {
    if (g_alsa.pcm != nullptr) snd_pcm_close(g_alsa.pcm);
    g_alsa.pcm = nullptr;
    if (g_alsa.wake_fd >= 0) close(g_alsa.wake_fd);
    g_alsa.wake_fd = -1;
    g_alsa.poll_fds.clear();
    g_alsa.poll_fds.shrink_to_fit();
    for (std::vector<uint8_t>& buffer : g_alsa.buffers) {
        buffer.clear();
        buffer.shrink_to_fit();
    }
}

// Checks that the device takes the format (ALSA's plug layer may resample and convert, as
// "default" does), then sets it, asking for a ring of two buffers of one period each, and
// reads back the ring and period the device granted.
bool SetFormat(snd_pcm_t* pcm, const StreamParams& params) {
    snd_pcm_hw_params_t* hw = nullptr;
    if (snd_pcm_hw_params_malloc(&hw) < 0) return false;
    const snd_pcm_format_t format =
        params.bits_per_sample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    const unsigned channels = static_cast<unsigned>(params.channels);
    const unsigned rate = static_cast<unsigned>(params.samples_per_second);
    bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0 &&
              snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) >= 0 &&
              snd_pcm_hw_params_test_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
              snd_pcm_hw_params_test_format(pcm, hw, format) == 0 &&
              snd_pcm_hw_params_test_channels(pcm, hw, channels) == 0 &&
              snd_pcm_hw_params_test_rate(pcm, hw, rate, 0) == 0;
    ok = ok && snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
         snd_pcm_hw_params_set_format(pcm, hw, format) >= 0 &&
         snd_pcm_hw_params_set_channels(pcm, hw, channels) >= 0 &&
         snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) >= 0;
    const snd_pcm_uframes_t frames = static_cast<snd_pcm_uframes_t>(params.buffer_frames);
    if (ok) {
        // Near values: what a device cannot grant exactly it grants as close as it can, and
        // the sizes are read back below.
        snd_pcm_uframes_t ring = frames * 2;
        snd_pcm_uframes_t period = frames;
        snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring);
        snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
        int direction = 0;
        ok = snd_pcm_hw_params(pcm, hw) >= 0 &&
             snd_pcm_hw_params_get_buffer_size(hw, &g_alsa.ring_frames) >= 0 &&
             snd_pcm_hw_params_get_period_size(hw, &g_alsa.period_frames, &direction) >= 0;
    }
    snd_pcm_hw_params_free(hw);
    // A ring that cannot hold two chunks of at least one frame cannot be refilled while it
    // plays: the start fails rather than open a device that stays silent.
    if (!ok || g_alsa.ring_frames < 2 || g_alsa.period_frames < 1) return false;

    // Refill in the granted period, but in at most half the ring, so that one chunk can be
    // refilled while the other plays.
    g_alsa.chunk = g_alsa.period_frames;
    if (g_alsa.chunk > g_alsa.ring_frames / 2) g_alsa.chunk = g_alsa.ring_frames / 2;
    // Keep two buffers of buffer frames queued, or as many whole chunks as the ring holds;
    // at least two chunks.
    snd_pcm_uframes_t queue = frames * 2 < g_alsa.ring_frames ? frames * 2 : g_alsa.ring_frames;
    queue -= queue % g_alsa.chunk;
    if (queue < 2 * g_alsa.chunk) queue = 2 * g_alsa.chunk;
    g_alsa.queue_frames = queue;
    // The next chunk goes out when no more than queue - chunk frames are still queued.
    g_alsa.room_frames = g_alsa.ring_frames - queue + g_alsa.chunk;

    snd_pcm_sw_params_t* sw = nullptr;
    if (snd_pcm_sw_params_malloc(&sw) < 0) return false;
    // Starts playing once the silence is queued; wakes the thread when a chunk can go out.
    ok = snd_pcm_sw_params_current(pcm, sw) >= 0 &&
         snd_pcm_sw_params_set_start_threshold(pcm, sw, g_alsa.queue_frames) >= 0 &&
         snd_pcm_sw_params_set_avail_min(pcm, sw, g_alsa.room_frames) >= 0 &&
         snd_pcm_sw_params(pcm, sw) >= 0;
    snd_pcm_sw_params_free(sw);
    return ok;
}

bool OpenDevice() {
    const StreamParams& params = g_stream.params;
    if (snd_pcm_open(&g_alsa.pcm, g_alsa_device_name.c_str(), SND_PCM_STREAM_PLAYBACK,
                     SND_PCM_NONBLOCK) < 0) {
        g_alsa.pcm = nullptr;
        return false;
    }
    if (!SetFormat(g_alsa.pcm, params)) return false;
    g_alsa.period_ns = static_cast<int64_t>(g_alsa.chunk) * 1000000000 / params.samples_per_second;

    g_alsa.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_alsa.wake_fd < 0) return false;
    const int count = snd_pcm_poll_descriptors_count(g_alsa.pcm);
    if (count <= 0) return false;
    try {
        g_alsa.poll_fds.assign(static_cast<size_t>(count) + 1, pollfd{});
        const size_t bytes =
            static_cast<size_t>(g_alsa.chunk) * params.channels * (params.bits_per_sample / 8);
        const uint8_t silence = params.bits_per_sample == 8 ? 0x80 : 0;
        g_alsa.buffers[0].assign(bytes, silence);
        g_alsa.buffers[1].assign(bytes, silence);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int filled =
        snd_pcm_poll_descriptors(g_alsa.pcm, g_alsa.poll_fds.data(), static_cast<unsigned>(count));
    if (filled <= 0) return false;
    g_alsa.pcm_fd_count = filled;
    g_alsa.poll_fds[filled].fd = g_alsa.wake_fd;
    g_alsa.poll_fds[filled].events = POLLIN;
    return true;
}

// The highest priority the system grants: SCHED_FIFO at its maximum when permitted; the
// thread keeps the default policy otherwise.
void RaisePriority(std::thread& thread) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}

bool AlsaStart() {
    g_alsa.quit.store(false);
    if (!OpenDevice()) {
        CloseDevice();
        return false;
    }
    try {
        g_alsa.thread = std::thread(StreamingThread);
    } catch (const std::system_error&) {
        CloseDevice();
        return false;
    }
    RaisePriority(g_alsa.thread);
    return true;
}

bool AlsaStop() {
    g_alsa.quit.store(true);
    const uint64_t one = 1;
    const bool woken = write(g_alsa.wake_fd, &one, sizeof one) == sizeof one;
    (void)woken; // a full eventfd is already readable; the thread also checks `quit`
    if (g_alsa.thread.joinable()) g_alsa.thread.join();
    // The thread has ended: the PCM is ours alone again.
    bool ok = snd_pcm_drop(g_alsa.pcm) >= 0;
    ok = snd_pcm_close(g_alsa.pcm) >= 0 && ok;
    g_alsa.pcm = nullptr;
    CloseDevice();
    return ok;
}

} // namespace

std::string g_alsa_device_name = "default";

const StreamBackend kAlsaBackend{"wave mapper", AlsaStart, AlsaStop};
