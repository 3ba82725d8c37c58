// A colour engine of the tests: it records every call in a log, refuses the call that
// the test names, and converts by inverting every byte, so that a test sees which images
// the engine converted. Built once with all seven exports and once without
// VUQ_ColorConvert32.
#include <cstdint>
#include <cstring>
#include <string>

#define VUQDOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

std::string gLog;
std::string gRefused;
int gToken = 1;

uint16_t l_answer(const char* call, const std::string& line) {
    gLog += line + "\n";
    return gRefused == call ? 1 : 0;
}

} // namespace

// Test controls: the call to refuse ("" none), the log and a fresh start.
VUQDOUBLE_API void vuqdouble_Refuse(const char* call) {
    gRefused = call != nullptr ? call : "";
}
VUQDOUBLE_API const char* vuqdouble_Log() {
    return gLog.c_str();
}
VUQDOUBLE_API void vuqdouble_Reset() {
    gLog.clear();
    gRefused.clear();
}

VUQDOUBLE_API void* VUQ_LoadVUQ32(const char* path) {
    const char* name = path != nullptr ? std::strrchr(path, '\\') : nullptr;
    gLog += std::string("Load ") + (name != nullptr ? name + 1 : "?") + "\n";
    return gRefused == "Load" ? nullptr : &gToken;
}
VUQDOUBLE_API uint16_t VUQ_FreeVUQ32(void*) {
    return l_answer("Free", "Free");
}
VUQDOUBLE_API uint16_t VUQ_CreateParam_Begin32(void*, uint8_t mode) {
    return l_answer("Begin", "Begin " + std::to_string(mode));
}
VUQDOUBLE_API uint16_t VUQ_CreateParam32(void*, const uint8_t* bgr, uint32_t width, uint32_t height) {
    return l_answer("Add", "Add " + std::to_string(width) + "x" + std::to_string(height) + " " +
                               std::to_string(bgr[0]));
}
VUQDOUBLE_API uint16_t VUQ_CreateParam_End32(void*) {
    return l_answer("End", "End");
}
VUQDOUBLE_API uint16_t VUQ_DeleteParam32(void*) {
    return l_answer("Delete", "Delete");
}
#ifndef VUQ_DOUBLE_WITHOUT_CONVERT
VUQDOUBLE_API uint16_t VUQ_ColorConvert32(void*, const uint8_t* source, uint8_t* destination, uint32_t width,
                                          uint32_t height) {
    for (size_t i = 0; i < size_t(width) * height * 3; ++i)
        destination[i] = uint8_t(255 - source[i]);
    return l_answer("Convert", "Convert " + std::to_string(width) + "x" + std::to_string(height) + " " +
                                   std::to_string(source[0]));
}
#endif
