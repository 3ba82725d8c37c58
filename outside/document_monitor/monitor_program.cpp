// The monitor program that the document monitor's registry key names: it shows the
// jobs registered on a machine, the lines of the root's "pandor-jobs.jsonl" as they are.
// Usage: kavpandor [ROOT]; without ROOT, $KAVROD_ROOT, else ./kavrod-root.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* env = std::getenv("KAVROD_ROOT");
    const std::string root = argc > 1 ? argv[1] : (env != nullptr && *env != 0 ? env : "./kavrod-root");
    const std::string path = root + "/pandor-jobs.jsonl";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "kavpandor: no job was registered on %s (%s is missing)\n", root.c_str(),
                     path.c_str());
        return 1;
    }
    char piece[4096];
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, f)) > 0;)
        std::fwrite(piece, 1, n, stdout);
    std::fclose(f);
    return 0;
}
