// Test double of a library of ours: one export and its own string table
// (module_double.txt), loaded by the module tests from a machine root.
extern "C" __attribute__((visibility("default"))) int KavDoubleAnswer(void) {
    return 42;
}

#include <cstdio>
#include <cstdlib>

// The entry point: each call appends "attach" or "detach" to the file named by
// $KAV_ENTRY_LOG; with $KAV_ENTRY_FAIL set the attach answers FALSE.
extern "C" __attribute__((visibility("default"))) int DllEntryPoint(void* module, unsigned long reason,
                                                                    void*) {
    const char* log = std::getenv("KAV_ENTRY_LOG");
    if (log != nullptr && module != nullptr) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fputs(reason == 1 ? "attach\n" : reason == 0 ? "detach\n" : "other\n", f);
            std::fclose(f);
        }
    }
    return reason == 1 && std::getenv("KAV_ENTRY_FAIL") != nullptr ? 0 : 1;
}
