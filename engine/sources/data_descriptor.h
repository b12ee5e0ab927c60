// Data descriptor: one read-only reader over a file or a block of bytes in memory, and the
// 7-bit variable-length integer (var-int) shared by the design and voice file formats.
//
// Every operation returns true or false; nothing here shows a message or throws.
#pragma once

#include <cstdint>
#include <cstdio>

struct DataDescriptor {
    int32_t is_file = 0;            // 1: reading `file`; 0: reading `block`
    std::FILE* file = nullptr;      // owned while open (file mode)
    const uint8_t* block = nullptr; // not owned (block mode)
    int32_t position = 0;           // next byte of the block (block mode)
    int32_t size = 0;               // block length in bytes (block mode)
};

// File mode: opens the path for binary reading. Only a regular file (or a link to one) is
// opened; a folder, pipe, socket or device fails with errno set (sources/safe_file.h) and
// is never opened, so the call cannot block.
bool DataDescriptor_OpenFile(DataDescriptor* descriptor, const char* path);
// The same for a settings file of the data folder: a symbolic link counts as no file.
bool DataDescriptor_OpenSettingsFile(DataDescriptor* descriptor, const char* path);
// Block mode: reads `size` bytes at `bytes` (for example the bytes of an embedded resource).
// A null block or a size of 0 fails.
bool DataDescriptor_OpenBlock(DataDescriptor* descriptor, const void* bytes, int32_t size);
// Reads item_count items of item_size bytes to destination.
bool DataDescriptor_Read(void* destination, int32_t item_size, int32_t item_count,
                         DataDescriptor* descriptor);
// origin: 0 start, 1 current, 2 end (file mode); block mode always skips from the current
// position.
bool DataDescriptor_Skip(DataDescriptor* descriptor, int32_t offset, int32_t origin);
// Bytes left between the read position and the end; readers use it to refuse counts that
// the data cannot hold before they allocate. Returns -1 when unknown.
int64_t DataDescriptor_Remaining(DataDescriptor* descriptor);
// Safe after a failed open and when called twice.
void DataDescriptor_Close(DataDescriptor* descriptor);

// Bytes (1..5) the writer produces for value.
int32_t VarInt_Length(uint32_t value);
// Writes value in one write; on success adds the byte count to *counter when given.
bool VarInt_Write(uint32_t value, std::FILE* output, int32_t* counter);
// Reads one var-int (at most five bytes).
bool VarInt_Read(DataDescriptor* descriptor, uint32_t* value);
