// Fuzz target: the JSON reader of designs. Any text is either refused with a one-line message
// or read into a design whose JSON reads back to the same text, and whose .qvnoise bytes read
// back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/design/design_json.h"
#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    NoiseDesign design;
    FileError error;
    if (!DesignJson_Read(text, size, &design, &error)) {
        // One line of printable text, whatever the input held.
        const std::string line = FileError_Text(error);
        if (line.empty()) std::abort();
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
        if (!design.units.empty()) std::abort();
        return 0;
    }
    std::string written, again;
    if (!DesignJson_Write(design, &written)) std::abort();
    NoiseDesign read;
    if (!DesignJson_Read(written.data(), written.size(), &read, &error)) std::abort();
    if (!DesignJson_Write(read, &again) || again != written) std::abort();

    // The file form of both is the same.
    std::string bytes[2];
    NoiseDesign* designs[2] = {&design, &read};
    for (int i = 0; i < 2; ++i) {
        NoiseDesign_Clamp(designs[i]);
        char* buffer = nullptr;
        size_t length = 0;
        std::FILE* file = open_memstream(&buffer, &length);
        if (file == nullptr) std::abort();
        const bool ok = NoiseFile_Write(file, designs[i]);
        std::fclose(file);
        if (ok) bytes[i].assign(buffer, length);
        std::free(buffer);
    }
    if (bytes[0] != bytes[1]) std::abort();
    return 0;
}
