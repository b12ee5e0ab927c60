// PCM buffer: WAV reading and writing, channel / bit / rate conversion, copy, silence.
#include "engine/sources/pcm_buffer.h"

#include <sys/stat.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/sources/safe_file.h"

namespace {

// Owns a FILE* opened for reading (a regular file only, never a blocking open); closes it in
// every case.
class ReadFile {
  public:
    explicit ReadFile(const char* path)
        : file_(SafeFile_OpenStreamForReading(path, ReadLinks::kFollow)) {}
    ~ReadFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    std::FILE* get() const { return file_; }

  private:
    std::FILE* file_;
};

uint16_t LoadU16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t LoadU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void StoreU16(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

void StoreU32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool ReadExact(std::FILE* file, void* destination, size_t size) {
    return size == 0 || std::fread(destination, 1, size, file) == size;
}

// Writes every piece in order straight to the file descriptor, in one writev when the kernel
// takes it all (a regular file does): no copy through a stream buffer, no small writes. The
// caller's stream must have nothing buffered. On failure errno holds the cause.
bool WritePieces(int fd, iovec* pieces, int count) {
    while (count > 0) {
        const ssize_t written = writev(fd, pieces, count);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        size_t left = static_cast<size_t>(written);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count == 0) break;
        if (written == 0) {
            errno = EIO; // nothing taken and no error: do not loop forever
            return false;
        }
        pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + left;
        pieces->iov_len -= left;
    }
    return true;
}

// Byte size of `frames` frames in 64 bits, so callers can refuse what int32 cannot hold.
int64_t ByteSize64(int64_t frames, int32_t channels, int32_t bits) {
    return frames * channels * bits / 8;
}

// The byte-size formula is evaluated in int32: frames * channels * bits must fit before the
// division by 8.
bool FitsFormula(int64_t frames, int32_t channels, int32_t bits) {
    if (frames < 0 || channels < 0 || bits < 0) return false;
    return frames * channels * bits <= std::numeric_limits<int32_t>::max();
}

int64_t FrameTotal(const PcmBuffer* buffer) {
    return static_cast<int64_t>(buffer->head_count) + buffer->body_count + buffer->tail_count;
}

// A format the conversions know (with `float_samples`: or 32-bit float samples, which only the
// WAV writer takes), counts the formula can express and at least as many bytes as the counts
// describe (so no operation reads past the data).
bool HasValidLayout(const PcmBuffer* buffer, bool float_samples = false) {
    if (buffer->channels != 1 && buffer->channels != 2) return false;
    if (buffer->bits_per_sample != 8 && buffer->bits_per_sample != 16 &&
        !(float_samples && buffer->bits_per_sample == 32))
        return false;
    if (buffer->head_count < 0 || buffer->body_count < 0 || buffer->tail_count < 0) return false;
    const int64_t frames = FrameTotal(buffer);
    if (!FitsFormula(frames, buffer->channels, buffer->bits_per_sample)) return false;
    return buffer->data.size() >=
           static_cast<size_t>(ByteSize64(frames, buffer->channels, buffer->bits_per_sample));
}

// The conversions also need data to work on; a sound of no frames has nothing to convert
// and converts successfully.
bool HasValidData(const PcmBuffer* buffer) {
    return HasValidLayout(buffer) && (!buffer->data.empty() || FrameTotal(buffer) == 0);
}

int16_t LoadS16(const uint8_t* bytes) {
    return static_cast<int16_t>(LoadU16(bytes));
}

void StoreS16(uint8_t* bytes, int32_t value) {
    StoreU16(bytes, static_cast<uint16_t>(value));
}

} // namespace

int32_t PcmBuffer_ByteSize(const PcmBuffer* buffer) {
    // Counts the int32 formula cannot hold give 0 rather than a wrapped size.
    const int64_t frames = FrameTotal(buffer);
    if (!FitsFormula(frames, buffer->channels, buffer->bits_per_sample)) return 0;
    return static_cast<int32_t>(ByteSize64(frames, buffer->channels, buffer->bits_per_sample));
}

void PcmBuffer_Release(PcmBuffer* buffer) {
    buffer->data.clear();
    buffer->data.shrink_to_fit();
}

namespace {

// Where a WAV file is read from: a file or a block of memory.
class WavSource {
  public:
    virtual ~WavSource() = default;
    virtual bool Read(void* destination, size_t size) = 0;
    virtual bool Seek(int64_t offset) = 0;
    int64_t size = 0; // bytes in the whole file
};

class FileSource : public WavSource {
  public:
    explicit FileSource(std::FILE* file) : file_(file) {
        struct stat info;
        size = fstat(fileno(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }
    bool Read(void* destination, size_t length) override {
        return ReadExact(file_, destination, length);
    }
    bool Seek(int64_t offset) override {
        return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
    }

  private:
    std::FILE* file_;
};

class MemorySource : public WavSource {
  public:
    MemorySource(const uint8_t* bytes, size_t length) : bytes_(bytes) {
        size = static_cast<int64_t>(length);
    }
    bool Read(void* destination, size_t length) override {
        if (static_cast<uint64_t>(length) > static_cast<uint64_t>(size - position_)) return false;
        if (length > 0) std::memcpy(destination, bytes_ + position_, length);
        position_ += static_cast<int64_t>(length);
        return true;
    }
    bool Seek(int64_t offset) override {
        if (offset < 0 || offset > size) return false;
        position_ = offset;
        return true;
    }

  private:
    const uint8_t* bytes_;
    int64_t position_ = 0;
};

// Reads the format and, with `with_data`, the sample data. Without data the buffer gets the
// format and the counts and no data, after the same checks as a full read.
bool ReadWav(WavSource* source, PcmBuffer* buffer, bool with_data) {
    const int64_t file_size = source->size;
    if (file_size < 0) return false;

    uint8_t riff[12];
    if (!source->Read(riff, sizeof riff)) return false;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;

    // Walk the chunks from offset 12. "fmt " must come before "data"; every other chunk is
    // skipped by its size and, after an odd size, the pad byte.
    int64_t offset = 12;
    bool have_format = false;
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint32_t data_size = 0;
    for (;;) {
        uint8_t header[8];
        if (!source->Read(header, sizeof header)) return false;
        const uint32_t chunk_size = LoadU32(header + 4);
        offset += 8;
        if (std::memcmp(header, "data", 4) == 0) {
            if (!have_format) return false;
            data_size = chunk_size;
            break;
        }
        if (std::memcmp(header, "fmt ", 4) == 0 && !have_format) {
            // The first 16 bytes are the format record; anything after them is ignored.
            if (chunk_size < 16) return false;
            uint8_t format[16];
            if (!source->Read(format, sizeof format)) return false;
            const uint16_t tag = LoadU16(format);
            channels = LoadU16(format + 2);
            const uint32_t rate = LoadU32(format + 4);
            bits = LoadU16(format + 14);
            if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16))
                return false;
            if (rate > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return false;
            // Playing converts to the stream's rate, which multiplies the data by up to
            // 44100 / rate: a small file at a rate of a few Hz would become hundreds of
            // megabytes. No sound file is recorded at such rates.
            if (rate < static_cast<uint32_t>(kWavMinimumRate)) return false;
            buffer->channels = static_cast<int32_t>(channels);
            buffer->samples_per_second = static_cast<int32_t>(rate);
            buffer->bits_per_sample = static_cast<int32_t>(bits);
            have_format = true;
        }
        offset += static_cast<int64_t>(chunk_size);
        if (offset >= file_size) return false; // no room left for a "data" chunk
        if (!source->Seek(offset)) return false;
        if (chunk_size & 1u) {
            // RIFF pads an odd-sized chunk with a zero byte. Some writers leave the pad out
            // (this program's own LIST chunk with an odd tag length among them), so a byte
            // that is not zero is taken as the start of the next chunk.
            uint8_t pad = 0;
            if (!source->Read(&pad, 1)) return false;
            if (pad == 0)
                ++offset;
            else if (!source->Seek(offset))
                return false;
        }
    }

    // Refuse a size the file cannot hold before allocating, and a body whose byte size the
    // int32 formula (frames * channels * bits / 8) cannot express.
    if (static_cast<int64_t>(data_size) > file_size - offset) return false;
    if (static_cast<int64_t>(data_size) * 8 > std::numeric_limits<int32_t>::max()) return false;
    const uint32_t body = data_size * 8 / bits / channels;
    if (with_data) {
        try {
            buffer->data.resize(data_size);
        } catch (const std::bad_alloc&) {
            PcmBuffer_Release(buffer);
            return false;
        }
        if (!source->Read(buffer->data.data(), data_size)) {
            PcmBuffer_Release(buffer);
            return false;
        }
    }
    // A data size that is not whole frames truncates the body but keeps every byte.
    buffer->head_count = 0;
    buffer->body_count = static_cast<int32_t>(body);
    buffer->tail_count = 0;
    return true;
}

bool ReadWavFile(const char* path, PcmBuffer* buffer, bool with_data) {
    PcmBuffer_Release(buffer);
    if (path == nullptr) return false;
    ReadFile in(path);
    if (in.get() == nullptr) return false;
    FileSource source(in.get());
    return ReadWav(&source, buffer, with_data);
}

// The 58 bytes before the tag and the 20 after it; false when the sizes do not fit the
// 32-bit fields.
bool WavHeader(const PcmBuffer* buffer, size_t tag_length, uint8_t head[58], uint8_t fact[20]) {
    const int64_t data_size = PcmBuffer_ByteSize(buffer);
    const int64_t frames =
        static_cast<int64_t>(buffer->head_count) + buffer->body_count + buffer->tail_count;
    if (data_size + static_cast<int64_t>(tag_length) + 78 > std::numeric_limits<uint32_t>::max())
        return false;
    const uint32_t channels = static_cast<uint32_t>(buffer->channels);
    const uint32_t rate = static_cast<uint32_t>(buffer->samples_per_second);
    const uint32_t bits = static_cast<uint32_t>(buffer->bits_per_sample);
    const uint32_t tag_size = static_cast<uint32_t>(tag_length);

    std::memcpy(head + 0, "RIFF", 4);
    StoreU32(head + 4, static_cast<uint32_t>(data_size) + tag_size + 70);
    std::memcpy(head + 8, "WAVE", 4);
    std::memcpy(head + 12, "fmt ", 4);
    StoreU32(head + 16, 18);
    // PCM, or IEEE float for 32-bit samples (whose readers need the fact chunk below).
    StoreU16(head + 20, bits == 32 ? 3 : 1);
    StoreU16(head + 22, channels);
    StoreU32(head + 24, rate);
    StoreU32(head + 28, static_cast<uint32_t>(static_cast<uint64_t>(rate) * bits * channels / 8));
    StoreU16(head + 32, bits * channels / 8);
    StoreU16(head + 34, bits);
    StoreU16(head + 36, 0);
    std::memcpy(head + 38, "LIST", 4);
    StoreU32(head + 42, tag_size + 12);
    std::memcpy(head + 46, "INFO", 4);
    std::memcpy(head + 50, "ISFT", 4);
    StoreU32(head + 54, tag_size);

    std::memcpy(fact + 0, "fact", 4);
    StoreU32(fact + 4, 4);
    StoreU32(fact + 8, static_cast<uint32_t>(frames));
    std::memcpy(fact + 12, "data", 4);
    StoreU32(fact + 16, static_cast<uint32_t>(data_size));
    return true;
}

} // namespace

bool PcmBuffer_ReadWav(const char* path, PcmBuffer* buffer) {
    return ReadWavFile(path, buffer, true);
}

bool PcmBuffer_ReadWavHeader(const char* path, PcmBuffer* buffer) {
    return ReadWavFile(path, buffer, false);
}

bool PcmBuffer_ReadWavMemory(const uint8_t* bytes, size_t size, PcmBuffer* buffer) {
    PcmBuffer_Release(buffer);
    if (bytes == nullptr && size != 0) return false;
    MemorySource source(bytes, size);
    return ReadWav(&source, buffer, true);
}

bool PcmBuffer_WriteWav(const char* path, const PcmBuffer* buffer, const char* tag) {
    SafeFile safe;
    if (!PcmBuffer_WriteWavUncommitted(&safe, path, buffer, tag)) return false;
    return SafeFile_Commit(&safe);
}

bool PcmBuffer_WriteWavUncommitted(SafeFile* safe_file, const char* path, const PcmBuffer* buffer,
                                   const char* tag) {
    if (path == nullptr || tag == nullptr || !HasValidLayout(buffer, true)) {
        errno = EINVAL; // a sound of 0 frames may be written, one without a format not
        return false;
    }
    const size_t tag_size = std::strlen(tag);
    uint8_t head[58];
    uint8_t fact[20];
    if (!WavHeader(buffer, tag_size, head, fact)) {
        errno = EFBIG;
        return false;
    }
    SafeFile& safe = *safe_file;
    if (!SafeFile_Open(&safe, path)) return false;
    // Nothing went through the fresh stream yet: header, tag, fact chunk and the sound go to
    // its descriptor in one writev.
    iovec pieces[4] = {{head, sizeof head},
                       {const_cast<char*>(tag), tag_size},
                       {fact, sizeof fact},
                       {const_cast<uint8_t*>(buffer->data.data()),
                        static_cast<size_t>(PcmBuffer_ByteSize(buffer))}};
    if (!WritePieces(fileno(safe.file), pieces, 4)) {
        const int error = errno;
        SafeFile_Abort(&safe);
        errno = error;
        return false;
    }
    return true;
}

bool PcmBuffer_EncodeWav(const PcmBuffer* buffer, const char* tag, std::vector<uint8_t>* bytes) {
    if (tag == nullptr || bytes == nullptr || !HasValidLayout(buffer, true)) return false;
    const size_t tag_size = std::strlen(tag);
    uint8_t head[58];
    uint8_t fact[20];
    if (!WavHeader(buffer, tag_size, head, fact)) return false;
    const size_t data_size = static_cast<size_t>(PcmBuffer_ByteSize(buffer));
    try {
        bytes->clear();
        bytes->reserve(sizeof head + tag_size + sizeof fact + data_size);
        bytes->insert(bytes->end(), head, head + sizeof head);
        bytes->insert(bytes->end(), tag, tag + tag_size);
        bytes->insert(bytes->end(), fact, fact + sizeof fact);
        bytes->insert(bytes->end(), buffer->data.begin(), buffer->data.begin() + data_size);
    } catch (const std::bad_alloc&) {
        bytes->clear();
        return false;
    }
    return true;
}

bool PcmBuffer_ConvertChannels(PcmBuffer* buffer, int32_t channels) {
    if (!HasValidData(buffer)) return false;
    if (buffer->channels == channels) return true;
    if (channels != 1 && channels != 2) return false;
    const int32_t bits = buffer->bits_per_sample;
    const int64_t frames = FrameTotal(buffer);
    if (!FitsFormula(frames, channels, bits)) return false;
    const uint8_t* source = buffer->data.data();
    std::vector<uint8_t> converted;
    try {
        converted.resize(static_cast<size_t>(ByteSize64(frames, channels, bits)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (channels == 2) {
        const size_t bytes = static_cast<size_t>(PcmBuffer_ByteSize(buffer));
        if (bits == 8) {
            for (size_t i = 0; i < bytes; ++i) {
                converted[2 * i] = source[i];
                converted[2 * i + 1] = source[i];
            }
        } else {
            for (size_t i = 0; i + 1 < bytes; i += 2) {
                std::memcpy(&converted[2 * i], source + i, 2);
                std::memcpy(&converted[2 * i + 2], source + i, 2);
            }
        }
    } else {
        const size_t out_bytes = converted.size();
        if (bits == 8) {
            for (size_t i = 0; i < out_bytes; ++i)
                converted[i] = static_cast<uint8_t>((source[2 * i] + source[2 * i + 1]) >> 1);
        } else {
            for (size_t i = 0; i + 1 < out_bytes; i += 2) {
                int32_t left = LoadS16(source + 2 * i);
                int32_t right = LoadS16(source + 2 * i + 2);
                StoreS16(&converted[i], (left + right) / 2);
            }
        }
    }
    buffer->data.swap(converted);
    buffer->channels = channels;
    return true;
}

bool PcmBuffer_ConvertBits(PcmBuffer* buffer, int32_t bits_per_sample) {
    if (!HasValidData(buffer)) return false;
    if (buffer->bits_per_sample == bits_per_sample) return true;
    if (bits_per_sample != 8 && bits_per_sample != 16) return false;
    const int64_t frames = FrameTotal(buffer);
    if (!FitsFormula(frames, buffer->channels, bits_per_sample)) return false;
    const uint8_t* source = buffer->data.data();
    std::vector<uint8_t> converted;
    try {
        converted.resize(
            static_cast<size_t>(ByteSize64(frames, buffer->channels, bits_per_sample)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (bits_per_sample == 8) {
        for (size_t i = 0; i < converted.size(); ++i)
            converted[i] = static_cast<uint8_t>(LoadS16(source + 2 * i) / 256 + 128);
    } else {
        for (size_t i = 0; i + 1 < converted.size(); i += 2)
            StoreS16(&converted[i], (source[i / 2] - 128) * 256);
    }
    buffer->data.swap(converted);
    buffer->bits_per_sample = bits_per_sample;
    return true;
}

bool PcmBuffer_ConvertRate(PcmBuffer* buffer, int32_t samples_per_second) {
    if (!HasValidData(buffer)) return false;
    const int32_t source_rate = buffer->samples_per_second;
    if (source_rate == samples_per_second) return true;
    if (source_rate <= 0 || samples_per_second <= 0) return false;
    const int32_t channels = buffer->channels;
    const int32_t bits = buffer->bits_per_sample;

    // Each part is scaled in bytes and rounded up on its own.
    const int32_t counts[3] = {buffer->head_count, buffer->body_count, buffer->tail_count};
    int64_t new_bytes[3];
    int64_t total_bytes = 0;
    for (int part = 0; part < 3; ++part) {
        const int64_t bytes = ByteSize64(counts[part], channels, bits);
        new_bytes[part] = static_cast<int64_t>(
            (static_cast<double>(bytes) * samples_per_second + source_rate - 1) / source_rate);
        total_bytes += new_bytes[part];
    }
    const int64_t frame_size = (channels == 2 && bits == 16)  ? 4
                               : (channels == 1 && bits == 8) ? 1
                                                              : 2;
    const int64_t new_counts[3] = {new_bytes[0] / frame_size, new_bytes[1] / frame_size,
                                   new_bytes[2] / frame_size};
    const int64_t frames_out = total_bytes / frame_size;
    if (!FitsFormula(frames_out, channels, bits)) return false;

    const int64_t frames_in = FrameTotal(buffer);
    std::vector<uint8_t> converted;
    try {
        converted.assign(static_cast<size_t>(frames_out * frame_size), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint8_t* source = buffer->data.data();
    for (int64_t i = 0; i < frames_out; ++i) {
        int64_t from =
            static_cast<int64_t>(static_cast<double>(i) * source_rate / samples_per_second);
        // Rounding each part up can reach past the last source frame when head or tail is
        // not zero; those frames repeat the last one.
        if (from >= frames_in) from = frames_in - 1;
        if (from < 0) break;
        std::memcpy(&converted[static_cast<size_t>(i * frame_size)], source + from * frame_size,
                    static_cast<size_t>(frame_size));
    }
    buffer->data.swap(converted);
    buffer->head_count = static_cast<int32_t>(new_counts[0]);
    buffer->body_count = static_cast<int32_t>(new_counts[1]);
    buffer->tail_count = static_cast<int32_t>(new_counts[2]);
    buffer->samples_per_second = samples_per_second;
    return true;
}

bool PcmBuffer_Convert(PcmBuffer* buffer, int32_t channels, int32_t samples_per_second,
                       int32_t bits_per_sample) {
    return PcmBuffer_ConvertChannels(buffer, channels) &&
           PcmBuffer_ConvertBits(buffer, bits_per_sample) &&
           PcmBuffer_ConvertRate(buffer, samples_per_second);
}

bool PcmBuffer_Copy(PcmBuffer* destination, const PcmBuffer* source) {
    if (destination == source) return true;
    PcmBuffer_Release(destination);
    destination->channels = source->channels;
    destination->samples_per_second = source->samples_per_second;
    destination->bits_per_sample = source->bits_per_sample;
    destination->head_count = source->head_count;
    destination->body_count = source->body_count;
    destination->tail_count = source->tail_count;
    const int32_t bytes = PcmBuffer_ByteSize(source);
    if (bytes < 0 || source->data.size() < static_cast<size_t>(bytes)) return false;
    try {
        destination->data.assign(source->data.begin(), source->data.begin() + bytes);
    } catch (const std::bad_alloc&) {
        PcmBuffer_Release(destination);
        return false;
    }
    return true;
}

bool PcmBuffer_CreateSilent(PcmBuffer* buffer, int32_t channels, int32_t samples_per_second,
                            int32_t bits_per_sample, int32_t frame_count) {
    PcmBuffer_Release(buffer);
    buffer->channels = channels;
    buffer->samples_per_second = samples_per_second;
    buffer->bits_per_sample = bits_per_sample;
    buffer->head_count = 0;
    buffer->body_count = frame_count;
    buffer->tail_count = 0;
    if (bits_per_sample != 8 && bits_per_sample != 16) return false;
    if (channels < 1 || frame_count < 0 || !FitsFormula(frame_count, channels, bits_per_sample))
        return false;
    try {
        buffer->data.assign(static_cast<size_t>(ByteSize64(frame_count, channels, bits_per_sample)),
                            bits_per_sample == 8 ? 128 : 0);
    } catch (const std::bad_alloc&) {
        PcmBuffer_Release(buffer);
        return false;
    }
    return true;
}
