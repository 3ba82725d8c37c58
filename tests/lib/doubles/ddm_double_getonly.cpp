// A stand-in for the settings-access library with dma_GetValue only: every id reads as
// the type-3 value 0x1234 of the settings record, so a test sees that a read went
// through this library.
#include <cstdint>
#include <cstring>

extern "C" __attribute__((visibility("default"))) uint16_t
dma_GetValue(uint16_t, void*, void*, uint16_t* type, uint32_t* size, void* value, uint16_t* area) {
    if (type == nullptr || size == nullptr || value == nullptr)
        return 16;
    const uint16_t answer = 0x1234;
    std::memcpy(value, &answer, sizeof answer);
    *type = 3;
    *size = 2;
    if (area != nullptr)
        *area = 0;
    return 0;
}
