// Default options of the sanitizer runtime, linked into every program and library of the
// sanitize build (an ASAN_OPTIONS of the environment still adds to them).
//
// intercept_tls_get_addr=0: this compiler's runtime takes a dynamic TLS block that happens
// to start 16 bytes into a page for the block header of glibc before 2.25 and reads the
// two words before it as the block's range; LeakSanitizer then dies at exit reading that
// range ("Tracer caught signal 11") in a program that leaked nothing. Heap blocks are
// still checked for leaks. Weak: the archives of the build hold it too, and a library
// that takes an archive whole must not define it twice.
const char* __asan_default_options(void);

__attribute__((weak, visibility("default"))) const char* __asan_default_options(void) {
    return "intercept_tls_get_addr=0";
}
