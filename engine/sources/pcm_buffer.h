// PCM buffer and WAV files.
//
//   PcmBuffer        interleaved frames, left first; 8-bit unsigned (silence 128) or
//                    16-bit signed little-endian (silence 0); 32-bit float samples (host
//                    order, [-1, 1]) only on their way to a WAV file (the command line's
//                    build --bits 32): the reader and the conversions refuse them
//   PcmBuffer_ReadWav / PcmBuffer_WriteWav
//   conversions of channels, bits and rate; copy; silent buffers
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PcmBuffer {
    int32_t channels = 0;           // 1 or 2
    int32_t samples_per_second = 0; // Hz
    int32_t bits_per_sample = 0;    // 8 or 16 (32: float, for the WAV writer only)
    int32_t head_count = 0;         // frames before the body
    int32_t body_count = 0;         // frames of the body
    int32_t tail_count = 0;         // frames after the body
    std::vector<uint8_t> data;      // the sample bytes; empty = no data
};

// (head + body + tail) * channels * bits / 8.
int32_t PcmBuffer_ByteSize(const PcmBuffer* buffer);

// The lowest sample rate a WAV file may have: played at the stream's rate (at most 44100 Hz)
// its data then grows at most 44.1 times in frames.
constexpr int32_t kWavMinimumRate = 1000;

// Reads a PCM WAV file of 1 or 2 channels, 8 or 16 bits and at least kWavMinimumRate Hz.
// Only a regular file is opened (sources/safe_file.h): a pipe or device fails at once.
bool PcmBuffer_ReadWav(const char* path, PcmBuffer* buffer);
// The same checks as PcmBuffer_ReadWav, but only the format and the counts are read: the
// buffer gets no data (for descriptions of large files).
bool PcmBuffer_ReadWavHeader(const char* path, PcmBuffer* buffer);
// PcmBuffer_ReadWav of a file image held in memory.
bool PcmBuffer_ReadWavMemory(const uint8_t* bytes, size_t size, PcmBuffer* buffer);
// Writes the WAV layout with a LIST/INFO/ISFT chunk holding `tag` (format 1, PCM; format 3,
// IEEE float, for 32 bits; every file has a fact chunk with the frame count); replaces the file
// only when every byte was written (sources/safe_file.h). On failure errno holds the cause.
bool PcmBuffer_WriteWav(const char* path, const PcmBuffer* buffer, const char* tag);
// The first half of PcmBuffer_WriteWav: opens `safe` for `path` and writes the file there;
// the caller commits it (SafeFile_Commit), which puts it in place. On failure nothing is
// left open and errno holds the cause.
struct SafeFile;
bool PcmBuffer_WriteWavUncommitted(SafeFile* safe, const char* path, const PcmBuffer* buffer,
                                   const char* tag);
// The bytes PcmBuffer_WriteWav writes, into memory.
bool PcmBuffer_EncodeWav(const PcmBuffer* buffer, const char* tag, std::vector<uint8_t>* bytes);
bool PcmBuffer_ConvertChannels(PcmBuffer* buffer, int32_t channels);
bool PcmBuffer_ConvertBits(PcmBuffer* buffer, int32_t bits_per_sample);
bool PcmBuffer_ConvertRate(PcmBuffer* buffer, int32_t samples_per_second);
// Channels, then bits, then rate; stops at the first failure.
bool PcmBuffer_Convert(PcmBuffer* buffer, int32_t channels, int32_t samples_per_second,
                       int32_t bits_per_sample);
bool PcmBuffer_Copy(PcmBuffer* destination, const PcmBuffer* source);
bool PcmBuffer_CreateSilent(PcmBuffer* buffer, int32_t channels, int32_t samples_per_second,
                            int32_t bits_per_sample, int32_t frame_count);
// Frees the data; the counts stay.
void PcmBuffer_Release(PcmBuffer* buffer);
