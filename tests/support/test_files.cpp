// File helpers for tests.
#include "tests/support/test_files.h"

#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace testfiles {

TempDir::TempDir() {
    char name[] = "/tmp/murmel-test.XXXXXX";
    // mkdtemp makes a new directory, replacing the XXXXXX; failing to make it ends the whole test
    // program.
    if (mkdtemp(name) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = name;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have made the folder read-only; give the rights back before removing it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // Errors are caught in ec, so a failed removal never throws from the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const {
    return path_ + "/" + name;
}

// Names are sorted so tests can compare listings directly; a directory that cannot be read lists
// as empty.
std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    // The result is false when the file cannot be opened or the read leaves the stream bad; an
    // empty file reads as true with no bytes.
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    // Any failure gives an empty vector, indistinguishable from an empty file.
    if (!ReadFile(path, &bytes)) bytes.clear();
    return bytes;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // trunc replaces any earlier content, and the return reports the stream state after the write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // Any error from the filesystem counts as not existing.
    return std::filesystem::exists(path, ec);
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whitespace is skipped anywhere, even between the two digits of a byte, so "0 a" gives 0A. A bad
// character or an odd number of digits aborts the program.
std::vector<uint8_t> FromHex(const std::string& text) {
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') continue;
        int digit = HexDigit(c);
        if (digit < 0) {
            std::fprintf(stderr, "FromHex: bad character '%c' in \"%s\"\n", c, text.c_str());
            std::abort();
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) {
        std::fprintf(stderr, "FromHex: odd number of digits in \"%s\"\n", text.c_str());
        std::abort();
    }
    return bytes;
}

// Uppercase, with one space between bytes: {0x0A, 0xFF} gives "0A FF".
std::string ToHex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The low byte comes first, matching GetU16.
void PutU16(std::vector<uint8_t>* bytes, uint16_t value) {
    bytes->push_back(static_cast<uint8_t>(value));
    bytes->push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>* bytes, const std::string& text) {
    bytes->insert(bytes->end(), text.begin(), text.end());
}

uint16_t GetU16(const std::vector<uint8_t>& bytes, size_t offset) {
    // Reads that run past the end give 0 instead of failing.
    if (offset + 2 > bytes.size()) return 0;
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t offset) {
    if (offset + 4 > bytes.size()) return 0;
    return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// When not root, body runs in this process. As root, a forked child sets group and then user to
// 65534 before running body; the group has to come first, because without root it can no longer
// change.
int RunAsNobody(const std::function<int()>& body) {
    if (geteuid() != 0) return body();
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
        // The result is masked to 7 bits, so it cannot collide with the 255 used for a failed drop
        // of rights.
        _exit(body() & 0x7f);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    const int code = WEXITSTATUS(status);
    // −1 stands for a failed fork, an abnormal exit or a failed drop of rights.
    return code == 255 ? -1 : code;
}

std::vector<uint8_t> DesignFileBytes(const NoiseDesign& design) {
    // The design is written to an unnamed temporary file and read back; any failure returns an
    // empty vector.
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return {};
    std::vector<uint8_t> bytes;
    if (NoiseFile_Write(file, &design) && std::fflush(file) == 0) {
        // After the flush, ftell gives the number of bytes written.
        bytes.resize(static_cast<size_t>(std::ftell(file)));
        std::rewind(file);
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    }
    std::fclose(file);
    return bytes;
}

bool ReadDesignFileBytes(const std::vector<uint8_t>& bytes, NoiseDesign* design, bool* newer) {
    DataDescriptor d;
    *newer = false;
    // Because of &&, NoiseFile_Read runs only when the block opened; newer is cleared first, so it
    // is defined on every path.
    const bool ok =
        DataDescriptor_OpenBlock(&d, bytes.data(), static_cast<int32_t>(bytes.size())) &&
        NoiseFile_Read(&d, design, newer);
    DataDescriptor_Close(&d);
    return ok;
}

} // namespace testfiles
