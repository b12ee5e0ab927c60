// File helpers for tests: a temporary folder removed with everything in it, whole files as
// byte vectors, and hex text for readable byte expectations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/design/noise_design.h"

namespace testfiles {

// A design's .qvnoise bytes (NoiseFile_Write, through a temporary file); empty when the write
// fails.
std::vector<uint8_t> DesignFileBytes(const NoiseDesign& design);
// Reads .qvnoise bytes (NoiseFile_Read through the block reader); *newer as the reader sets it.
bool ReadDesignFileBytes(const std::vector<uint8_t>& bytes, NoiseDesign* design, bool* newer);

// A fresh folder under /tmp (mkdtemp); removed recursively when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string File(const std::string& name) const;
    // Names of the entries in the folder, sorted.
    std::vector<std::string> List() const;

  private:
    std::string path_;
};

// Whole file as bytes; false when it cannot be read.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes);
// Shorthand that returns an empty vector on failure.
std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

// Runs `body` as the user nobody in a child process when the tests run as root (root ignores
// file permissions), inline otherwise; returns body's result, or -1 when the child failed.
int RunAsNobody(const std::function<int()>& body);

// "51 56 4E" (spaces optional) -> bytes. Aborts the test program on malformed text.
std::vector<uint8_t> FromHex(const std::string& text);
// Bytes -> "51 56 4E".
std::string ToHex(const std::vector<uint8_t>& bytes);

// Little-endian field helpers for building and checking binary files.
void PutU16(std::vector<uint8_t>* bytes, uint16_t value);
void PutU32(std::vector<uint8_t>* bytes, uint32_t value);
void PutText(std::vector<uint8_t>* bytes, const std::string& text); // no terminator
uint16_t GetU16(const std::vector<uint8_t>& bytes, size_t offset);
uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t offset);

} // namespace testfiles
