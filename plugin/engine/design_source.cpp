#include "plugin/engine/design_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/design/design_json.h"
#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"
#include "engine/sources/safe_file.h"

bool DesignSource_Parse(const std::string& bytes, NoiseDesign* design, std::string* cause) {
    NoiseDesign_Release(design);
    if (bytes.size() > kDesignSourceMaxBytes) {
        *cause = "too large for a design";
        return false;
    }
    static const char kMagic[] = "QVNOISE-";
    if (bytes.compare(0, 8, kMagic) == 0) {
        DataDescriptor descriptor;
        bool newer_format = false;
        bool loaded =
            DataDescriptor_OpenBlock(&descriptor, bytes.data(), static_cast<int32_t>(bytes.size()));
        if (loaded) loaded = NoiseFile_Read(&descriptor, design, &newer_format);
        DataDescriptor_Close(&descriptor);
        if (!loaded) {
            NoiseDesign_Release(design);
            *cause = newer_format ? "written by a newer version" : "not a design file, or damaged";
            return false;
        }
    } else {
        size_t first = bytes.find_first_not_of(" \t\r\n");
        if (first == std::string::npos || bytes[first] != '{') {
            *cause = "not a design file, or damaged";
            return false;
        }
        if (!DesignJson_Read(bytes.data(), bytes.size(), design, cause)) {
            NoiseDesign_Release(design);
            return false;
        }
    }
    NoiseDesign_Clamp(design);
    return true;
}

bool DesignSource_ReadBytes(const std::string& path, std::string* bytes, std::string* error) {
    bytes->clear();
    if (path.empty()) {
        *error = "no design file given";
        return false;
    }
    // A pipe, socket or device is refused before it is opened, so no read waits for a writer.
    std::FILE* file = SafeFile_OpenStreamForReading(path.c_str(), ReadLinks::kFollow);
    if (file == nullptr) {
        *error = path + ": " + SafeFile_ErrorText(errno);
        return false;
    }
    char buffer[4096];
    bool failed = false, too_large = false;
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got > 0) {
            if (bytes->size() + got > kDesignSourceMaxBytes) {
                too_large = true;
                break;
            }
            bytes->append(buffer, got);
        }
        if (got < sizeof buffer) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    const int read_errno = errno;
    std::fclose(file);
    if (failed || too_large) {
        bytes->clear();
        *error = path + ": " + (failed ? std::strerror(read_errno) : "too large for a design");
        return false;
    }
    return true;
}

bool DesignSource_ReadFile(const std::string& path, std::string* bytes, NoiseDesign* design,
                           std::string* error) {
    bytes->clear();
    NoiseDesign_Release(design);
    std::string data, cause;
    if (!DesignSource_ReadBytes(path, &data, error)) return false;
    if (!DesignSource_Parse(data, design, &cause)) {
        *error = path + ": " + cause;
        return false;
    }
    *bytes = std::move(data);
    return true;
}

std::string DesignSource_FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
} // namespace

std::string Base64_Encode(const std::string& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) |
                           (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
        text += kAlphabet[(n >> 18) & 63];
        text += kAlphabet[(n >> 12) & 63];
        text += kAlphabet[(n >> 6) & 63];
        text += kAlphabet[n & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        text += kAlphabet[(n >> 18) & 63];
        text += kAlphabet[(n >> 12) & 63];
        text += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

bool Base64_Decode(const std::string& text, std::string* bytes) {
    bytes->clear();
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++padding;
            } else if (padding > 0 || (v[k] = DecodeChar(c)) < 0) {
                bytes->clear();
                return false;
            }
        }
        const uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        *bytes += static_cast<char>((n >> 16) & 0xFF);
        if (padding < 2) *bytes += static_cast<char>((n >> 8) & 0xFF);
        if (padding < 1) *bytes += static_cast<char>(n & 0xFF);
    }
    return true;
}
