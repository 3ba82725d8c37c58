// Test double of a library of ours: one export and its own string table
// (module_double.txt), loaded by the module tests from a machine root.
extern "C" __attribute__((visibility("default"))) int KavDoubleAnswer(void) {
    return 42;
}

#include <cstdio>
#include <cstdlib>

namespace {

// Each call appends "<tag>attach" or "<tag>detach" to the file named by $KAV_ENTRY_LOG;
// with $KAV_ENTRY_FAIL set the attach answers FALSE.
int entry(void* module, unsigned long reason, const char* tag) {
    const char* log = std::getenv("KAV_ENTRY_LOG");
    if (log != nullptr && module != nullptr) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s%s\n", tag, reason == 1 ? "attach" : reason == 0 ? "detach" : "other");
            std::fclose(f);
        }
    }
    return reason == 1 && std::getenv("KAV_ENTRY_FAIL") != nullptr ? 0 : 1;
}

} // namespace

// Built twice: with both entry points, of which only DllEntryPoint may be called (a call
// of its DllInitialize is logged as such), and with KAV_DOUBLE_INITIALIZE_ONLY, whose
// DllInitialize is the entry point.
#ifndef KAV_DOUBLE_INITIALIZE_ONLY
extern "C" __attribute__((visibility("default"))) int DllEntryPoint(void* module, unsigned long reason,
                                                                    void*) {
    return entry(module, reason, "");
}

extern "C" __attribute__((visibility("default"))) int DllInitialize(void* module, unsigned long reason,
                                                                    void*) {
    return entry(module, reason, "DllInitialize ");
}
#else
extern "C" __attribute__((visibility("default"))) int DllInitialize(void* module, unsigned long reason,
                                                                    void*) {
    return entry(module, reason, "");
}
#endif
