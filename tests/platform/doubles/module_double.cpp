// Test double of a library of ours: one export and its own string table
// (module_double.txt), loaded by the module tests from a machine root.
extern "C" __attribute__((visibility("default"))) int KavDoubleAnswer(void) {
    return 42;
}
