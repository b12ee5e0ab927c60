// Test hooks of the sound stream: a capture back-end without a thread, the ALSA device name,
// and the mixer's frame counters. For tests and benchmarks only: they live in the library
// murmeloutput_testing (output/stream_test_backend.cpp), which the program does not link.
#pragma once

#include <cstdint>

#include "engine/output/sound_stream.h"

// Interface thread, no lock. While set, SoundStream_Initialize opens the test back-end (no
// device, no thread) whatever use_direct_sound says; the fill step then runs only through
// SoundStream_TestFill.
void SoundStream_UseTestBackend(bool use);
// Interface thread, no lock. While set, every start of the test back-end first asks `refuse`
// with the parameters it opens for, and fails (the stream stays closed) when it answers true:
// a device or format that does not open. Null lets every start succeed.
using StreamTestRefusal = bool (*)(const StreamParams* params);
void SoundStream_SetTestRefusal(StreamTestRefusal refuse);
// Any one thread at a time; takes the stream lock (as the streaming thread would). Runs one
// buffer event of the test back-end over the regions: silence, mixing, status callback.
// False, touching nothing, when the test back-end is not the one open.
bool SoundStream_TestFill(uint8_t* region1, int32_t bytes1, uint8_t* region2, int32_t bytes2);
// Interface thread, no lock, stream closed. The ALSA device that the "wave mapper" back-end
// opens; null or empty restores "default". Tests open "null" or "file:FILE=...,FORMAT=raw".
void SoundStream_SetAlsaDeviceName(const char* name);
// Takes the stream lock. Value of the mixer's frame counter for 8-bit or 16-bit output
// (0 at program start, wraps at 256): the next mixed frame gets the alternating offset when
// this value is even.
uint8_t VoiceMixer_TestFrameCounter(int32_t bits_per_sample);
// Takes the stream lock. The epoch of the stream now open (each open counts one up).
uint64_t SoundStream_TestEpoch();
// Takes the stream lock. One refill as a device opened for `epoch` makes it (silence and the
// mix when that stream is the open one; false, touching nothing, otherwise).
bool SoundStream_TestFillForEpoch(uint64_t epoch, uint8_t* region, int32_t bytes);
