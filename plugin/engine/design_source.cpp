/*
 * Turns design sources into a parsed, clamped NoiseDesign. DesignSource_ReadFile reads a file's
 * bytes through DesignSource_ReadBytes and then hands them to DesignSource_Parse. It keeps the
 * bytes only once they parse, so a caller can store exactly the bytes that made the design.
 * Base64_Encode and Base64_Decode turn those bytes into text and back without loss, padding the
 * last group with '='. ReadFile's errors name the path, except when the path is empty.
 */
#include "plugin/engine/design_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/design/design_file.h"

bool DesignSource_Parse(const std::string& bytes, NoiseDesign* design, FileError* error) {
    FileError read_error;
    // DesignFile_ReadBytes tells the two formats apart. The clamp runs only after a successful
    // read, and the error is moved out only when the caller gave a place for it.
    if (!DesignFile_ReadBytes(bytes.data(), bytes.size(), design, &read_error)) {
        if (error != nullptr) *error = std::move(read_error);
        return false;
    }
    NoiseDesign_Clamp(design);
    return true;
}

bool DesignSource_ReadBytes(const std::string& path, std::string* bytes, std::string* error) {
    // Cleared first, so an empty path leaves bytes empty.
    bytes->clear();
    if (path.empty()) {
        *error = "no design file given";
        return false;
    }
    // Regular files only, opened without blocking: a pipe or device under the name is refused
    // at once instead of holding the worker; nothing over the bound is read.
    FileError file_error;
    if (!DesignFile_LoadBytes(path.c_str(), bytes, &file_error)) {
        *error = FileError_EscapeControls(path) + ": " + FileError_Text(file_error);
        return false;
    }
    return true;
}

bool DesignSource_ReadFile(const std::string& path, std::string* bytes, NoiseDesign* design,
                           std::string* error) {
    // Both outputs are emptied before reading, so a read or parse failure leaves no bytes and a
    // released design.
    bytes->clear();
    NoiseDesign_Release(design);
    std::string data;
    if (!DesignSource_ReadBytes(path, &data, error)) return false;
    FileError parse_error;
    if (!DesignSource_Parse(data, design, &parse_error)) {
        *error = FileError_EscapeControls(path) + ": " + FileError_Text(parse_error);
        return false;
    }
    *bytes = std::move(data);
    return true;
}

std::string DesignSource_FileName(const std::string& path) {
    // A path with no '/' comes back whole; a path ending in '/' gives an empty name.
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
    // Four characters for each started group of three bytes: 4 bytes reserve (4+2)/3*4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Takes whole groups only. With 4 bytes the loop takes bytes 0..2 and leaves rest = 1, which
    // gives two characters and "==".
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
    // Only complete groups are taken. Empty text decodes to no bytes and succeeds.
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // '=' counts as padding only in the third or fourth place of the last group. A non-'='
            // after padding fails, and so does '=' anywhere else, since DecodeChar gives -1 for
            // it.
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
        // Each '=' drops one trailing byte: one '=' leaves two bytes, two leave one.
        if (padding < 2) *bytes += static_cast<char>((n >> 8) & 0xFF);
        if (padding < 1) *bytes += static_cast<char>(n & 0xFF);
    }
    return true;
}
