// Data descriptor over a file or a memory block, and the 7-bit var-int reader and writer.
#include "engine/sources/data_descriptor.h"

#include <sys/stat.h>

#include <cstring>

#include "engine/sources/safe_file.h"

// Resets every field to the closed state without closing `file`, so DataDescriptor_Close closes it
// first when one is open.
static void ClearDescriptor(DataDescriptor* descriptor) {
    descriptor->is_file = 0;
    descriptor->file = nullptr;
    descriptor->block = nullptr;
    descriptor->position = 0;
    descriptor->size = 0;
}

// Shared by both file opens, which differ only in `links`; after a failure the descriptor stays
// cleared, so a later DataDescriptor_Close does nothing.
static bool OpenFile(DataDescriptor* descriptor, const char* path, ReadLinks links) {
    ClearDescriptor(descriptor);
    if (path == nullptr) return false;
    std::FILE* file = SafeFile_OpenStreamForReading(path, links);
    if (file == nullptr) return false;
    descriptor->file = file;
    descriptor->is_file = 1;
    return true;
}

bool DataDescriptor_OpenFile(DataDescriptor* descriptor, const char* path) {
    return OpenFile(descriptor, path, ReadLinks::kFollow);
}

bool DataDescriptor_OpenSettingsFile(DataDescriptor* descriptor, const char* path) {
    return OpenFile(descriptor, path, ReadLinks::kRefuse);
}

bool DataDescriptor_OpenBlock(DataDescriptor* descriptor, const void* bytes, int32_t size) {
    ClearDescriptor(descriptor);
    if (bytes == nullptr || size <= 0) return false;
    descriptor->block = static_cast<const uint8_t*>(bytes);
    descriptor->size = size;
    return true;
}

bool DataDescriptor_Read(void* destination, int32_t item_size, int32_t item_count,
                         DataDescriptor* descriptor) {
    // A count of zero succeeds before any other check, even on a descriptor that was never opened.
    if (item_count == 0) return true;
    if (item_size < 0 || item_count < 0) return false;
    if (descriptor->is_file) {
        if (descriptor->file == nullptr) return false;
        // In file mode a short read returns false, but the stream has already moved past whatever
        // bytes fread took.
        size_t read = std::fread(destination, static_cast<size_t>(item_size),
                                 static_cast<size_t>(item_count), descriptor->file);
        return read == static_cast<size_t>(item_count);
    }
    if (descriptor->block == nullptr) return false;
    uint8_t* out = static_cast<uint8_t*>(destination);
    // Item by item, so that a failing read leaves the position after the last whole item.
    for (int32_t i = 0; i < item_count; ++i) {
        // Widened to 64 bits so that position plus item_size cannot overflow. For example, with
        // size 10, position 8 and item_size 4, the sum 12 exceeds 10, so the read fails and
        // position stays at 8.
        if (static_cast<int64_t>(descriptor->position) + item_size > descriptor->size) return false;
        std::memcpy(out, descriptor->block + descriptor->position, static_cast<size_t>(item_size));
        out += item_size;
        descriptor->position += item_size;
    }
    return true;
}

bool DataDescriptor_Skip(DataDescriptor* descriptor, int32_t offset, int32_t origin) {
    if (descriptor->is_file) {
        if (descriptor->file == nullptr) return false;
        int whence;
        switch (origin) {
        case 0:
            whence = SEEK_SET;
            break;
        case 1:
            whence = SEEK_CUR;
            break;
        case 2:
            whence = SEEK_END;
            break;
        default:
            return false;
        }
        return std::fseek(descriptor->file, offset, whence) == 0;
    }
    if (descriptor->block == nullptr) return false;
    // A block skip is always relative and must land on a byte that can still be read.
    int64_t target = static_cast<int64_t>(descriptor->position) + offset;
    // Landing exactly on the end is refused. For example, with size 10, position 4 and offset 6,
    // the target is 10 and the skip fails.
    if (target < 0 || target >= descriptor->size) return false;
    descriptor->position = static_cast<int32_t>(target);
    return true;
}

int64_t DataDescriptor_Remaining(DataDescriptor* descriptor) {
    if (descriptor->is_file) {
        if (descriptor->file == nullptr) return -1;
        off_t position = ftello(descriptor->file);
        if (position < 0) return -1;
        struct stat info;
        // A regular file's size comes from fstat. The result is clamped at zero because the stream
        // can sit past the end after a seek.
        if (fstat(fileno(descriptor->file), &info) == 0 && S_ISREG(info.st_mode)) {
            int64_t left = static_cast<int64_t>(info.st_size) - position;
            return left > 0 ? left : 0;
        }
        // Not a regular file: measure by seeking to the end and back.
        if (fseeko(descriptor->file, 0, SEEK_END) != 0) return -1;
        off_t end = ftello(descriptor->file);
        // The original position is restored before `end` is checked, so a failed measurement still
        // leaves the read position where it was.
        if (fseeko(descriptor->file, position, SEEK_SET) != 0 || end < 0) return -1;
        return end > position ? static_cast<int64_t>(end - position) : 0;
    }
    if (descriptor->block == nullptr) return -1;
    // The block is never overrun by Read or Skip, so this stays between 0 and size.
    return static_cast<int64_t>(descriptor->size) - descriptor->position;
}

void DataDescriptor_Close(DataDescriptor* descriptor) {
    if (descriptor->is_file && descriptor->file != nullptr) std::fclose(descriptor->file);
    ClearDescriptor(descriptor);
}

// Each byte carries 7 bits, so the limits are 2^7, 2^14, 2^21 and 2^28. For example, 300 needs 2
// bytes, and any value of 2^28 or more needs 5.
int32_t VarInt_Length(uint32_t value) {
    if (value < 0x80u) return 1;
    if (value < 0x4000u) return 2;
    if (value < 0x200000u) return 3;
    if (value < 0x10000000u) return 4;
    return 5;
}

bool VarInt_Write(uint32_t value, std::FILE* output, int32_t* counter) {
    uint8_t bytes[5];
    int32_t length = VarInt_Length(value);
    // The low 7-bit group comes first, and every byte but the last has its high bit set. For
    // example, 300 becomes 0xAC then 0x02.
    for (int32_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(value & 0x7Fu);
        value >>= 7;
        if (i + 1 < length) bytes[i] |= 0x80u;
    }
    // The output is checked only after encoding, and `counter` changes only when all bytes were
    // written.
    if (output == nullptr) return false;
    if (std::fwrite(bytes, 1, static_cast<size_t>(length), output) != static_cast<size_t>(length))
        return false;
    if (counter != nullptr) *counter += length;
    return true;
}

bool VarInt_Read(DataDescriptor* descriptor, uint32_t* value) {
    uint32_t result = 0;
    // At most five bytes are read. Each byte's low 7 bits go in at 7 times its index, and a byte
    // with a clear high bit ends the number.
    for (int32_t i = 0; i < 5; ++i) {
        uint8_t byte = 0;
        if (!DataDescriptor_Read(&byte, 1, 1, descriptor)) return false;
        // The fifth group lands at bit 28: only its low 4 bits fit, the rest is dropped.
        result |= static_cast<uint32_t>(byte & 0x7Fu) << (7 * i);
        if ((byte & 0x80u) == 0) {
            *value = result;
            return true;
        }
    }
    return false; // five continuation bytes in a row
}
