// Fuzz target: var-ints read from a memory block until a read fails. Every value read must
// have taken between its shortest length and five bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/sources/data_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    DataDescriptor descriptor;
    if (!DataDescriptor_OpenBlock(&descriptor, data, static_cast<int32_t>(size))) return 0;
    for (;;) {
        const int32_t before = descriptor.position;
        uint32_t value = 0;
        if (!VarInt_Read(&descriptor, &value)) {
            // A failed read stops at the end of the block or after five continuation bytes.
            const int32_t consumed = descriptor.position - before;
            if (consumed > 5 || (consumed < 5 && descriptor.position != descriptor.size))
                std::abort();
            break;
        }
        const int32_t consumed = descriptor.position - before;
        if (consumed < VarInt_Length(value) || consumed > 5) std::abort();
        if (DataDescriptor_Remaining(&descriptor) != descriptor.size - descriptor.position)
            std::abort();
    }
    DataDescriptor_Close(&descriptor);
    return 0;
}
