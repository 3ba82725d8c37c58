// A stand-in for the settings-access library that loads but has neither of its exports.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) uint32_t KavDdmDoubleNoExports() {
    return 1;
}
