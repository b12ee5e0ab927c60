// One-paragraph descriptions of sound files, as the file chooser's information panel and the
// command line show them. Lines are separated by "\r\n".
#pragma once

#include <cstdint>
#include <string>

#include "engine/sources/file_error.h"
#include "engine/sources/pcm_buffer.h"

// "<name>\r\n mono\r\n <rate> Hz\r\n <bits> bps\r\n <seconds> sec" (or " stereo"), from the
// header only of a WAV, FLAC or Ogg Vorbis file (by its content, as SoundImport_Read reads
// it). On a failed read the result is false and *error says why (the sound reader's cause).
bool SoundFileInfo_DescribeWav(const char* path, std::string* text, FileError* error);
// "<name>\r\n<seconds> sec" with seconds = sample_count / 44100. On a failed read the result
// is false and *error says why: kNewerVersion for a file of a newer layout, otherwise the
// reason the file does not open, or that it is not a design file.
bool SoundFileInfo_DescribeDesign(const char* path, std::string* text, FileError* error);
// "<name>\r\n<units> voice". On a failed read the result is false and *error says why:
// kNewerVersion for a file of a newer layout, otherwise the reason the file does not open, or
// that it is not a voice file.
bool SoundFileInfo_DescribeVoice(const char* path, std::string* text, FileError* error);
// Fills *error (which may hold the reader's kind) for a voice or design file that was not
// read: kNewerVersion when `newer`, otherwise the reason the file does not open, or `content`.
void SoundFileInfo_ReadFailure(const char* path, bool newer, const char* content, FileError* error);
// The file-name part of a path (after the last '/').
std::string SoundFileInfo_FileName(const char* path);

// The texts above for what was read: a sound's format and length (seconds = body count /
// rate as a float, 0 for a rate of 0), a design's sample count, a voice's unit count.
std::string SoundFileInfo_WavText(const char* path, const PcmBuffer* pcm);
std::string SoundFileInfo_DesignText(const char* path, int32_t sample_count);
std::string SoundFileInfo_VoiceText(const char* path, int32_t unit_count);
