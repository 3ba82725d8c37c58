// Test double without resources of its own that depends on module_double, which has
// them: the loader must not take the dependency's resources or exports for its own.
extern "C" int KavDoubleAnswer(void);

extern "C" __attribute__((visibility("default"))) int KavDoublePlain(void) {
    return KavDoubleAnswer() + 1;
}
