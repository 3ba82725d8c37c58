// vrzc: compiles resource sources into a resource container (docs/resource-file.md).
//
//   vrzc -o OUT.vrz FILE...              the container file
//   vrzc --c-source -o OUT.cpp FILE...   a C++ source that defines the container as a
//                                        module's own resources
//
// The kind of each FILE comes from its extension (source_kinds.cpp). Errors go to
// stderr as "FILE:LINE: error: TEXT"; the exit status is 1 and no output is written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "../read_file.h"
#include "c_source.h"
#include "container_writer.h"
#include "source_kinds.h"

namespace {

constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

int usage() {
    std::fprintf(stderr,
                 "usage: vrzc [--c-source] -o OUTPUT FILE...\n"
                 "  sources: %s\n",
                 vrzc::known_extensions().c_str());
    return kExitUsage;
}

using tools::read_file;

// Writes through a temporary file and a rename, so that a failed run never leaves a
// half-written output behind for the build to pick up.
bool write_file(const std::string& path, const void* data, size_t size, vrzc::Diagnostics& diag) {
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        diag.error(vrzc::Origin{path, 0}, std::string("cannot write: ") + std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        diag.error(vrzc::Origin{path, 0}, std::string("cannot write: ") + std::strerror(errno));
        std::remove(tmp.c_str());
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    bool cSource = false;
    std::string output;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--c-source") {
            cSource = true;
        } else if (arg == "-o") {
            if (i + 1 >= argc || !output.empty())
                return usage();
            output = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage();
        } else {
            inputs.push_back(arg);
        }
    }
    if (output.empty() || inputs.empty())
        return usage();

    vrzc::Diagnostics diag;
    vrzc::Compilation compilation;
    for (const std::string& input : inputs) {
        const vrzc::SourceKind* kind = vrzc::source_kind_for(input);
        if (!kind) {
            diag.error(vrzc::Origin{input, 0},
                       "unknown kind of resource source (known: " + vrzc::known_extensions() + ")");
            continue;
        }
        std::string bytes, reason;
        if (!read_file(input, tools::kResourceSource, bytes, reason)) {
            diag.error(vrzc::Origin{input, 0}, "cannot read: " + reason);
            continue;
        }
        kind->compile(input, bytes, compilation, diag);
    }
    if (diag.failed())
        return kExitErrors;

    std::vector<uint8_t> container;
    if (!vrzc::finish_compilation(compilation, diag) ||
        !vrzc::build_container(compilation.resources, container, diag))
        return kExitErrors;

    if (cSource) {
        std::string text = vrzc::c_source(container, inputs);
        return write_file(output, text.data(), text.size(), diag) ? 0 : kExitErrors;
    }
    return write_file(output, container.data(), container.size(), diag) ? 0 : kExitErrors;
}
