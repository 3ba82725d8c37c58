// dddc: compiles a model source into a device description pair (docs/model-source.md).
//
//   dddc -o MODEL.DDD [--base-out BASE.DDD] SOURCE.json
//
// The base file's name comes from the source's header; without --base-out the base file
// goes next to the model file. Errors go to stderr as "SOURCE: $.path: error: TEXT";
// the exit status is 1 and no output is written. Usage errors exit with 2.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "../read_file.h"
#include "model_compiler.h"
#include "source.h"

namespace {

constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

int usage() {
    std::fprintf(stderr, "usage: dddc -o MODEL.DDD [--base-out BASE.DDD] SOURCE.json\n");
    return kExitUsage;
}

using tools::read_file;

// Writes a temporary file beside the output; the caller renames it into place once
// every output has been written, so that a failed run leaves nothing half-written.
bool write_temp(const std::string& path, const dddc::Bytes& data, std::string& tmp) {
    tmp = path + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::remove(tmp.c_str());
    return ok;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// nlohmann's messages begin with "[json.exception.parse_error.101] "; the tag says nothing
// to the author of the source.
std::string without_tag(const char* what) {
    std::string s = what;
    if (!s.empty() && s[0] == '[') {
        size_t end = s.find("] ");
        if (end != std::string::npos)
            s = s.substr(end + 2);
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    std::string modelOut, baseOut, source;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o" || arg == "--base-out") {
            std::string& target = arg == "-o" ? modelOut : baseOut;
            if (i + 1 >= argc || !target.empty())
                return usage();
            target = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (source.empty()) {
            source = arg;
        } else {
            return usage();
        }
    }
    if (modelOut.empty() || source.empty())
        return usage();

    std::string text, reason;
    if (!read_file(source, tools::kModelSource, text, reason)) {
        std::fprintf(stderr, "%s: error: cannot read: %s\n", source.c_str(), reason.c_str());
        return kExitErrors;
    }

    dddc::CompiledPair pair;
    try {
        dddc::Json json = dddc::Json::parse(text);
        pair = dddc::compile_model(json);
    } catch (const dddc::SourceError& e) {
        std::fprintf(stderr, "%s: %s: error: %s\n", source.c_str(), e.path.c_str(), e.message.c_str());
        return kExitErrors;
    } catch (const dddc::Json::exception& e) {
        std::fprintf(stderr, "%s: error: %s\n", source.c_str(), without_tag(e.what()).c_str());
        return kExitErrors;
    }

    if (!baseOut.empty() && !pair.hasBase) {
        std::fprintf(stderr, "%s: error: --base-out given, but the header names no base file\n",
                     source.c_str());
        return kExitErrors;
    }
    if (pair.hasBase && baseOut.empty())
        baseOut = folder_of(modelOut) + pair.baseName;

    std::string modelTmp, baseTmp;
    if (!write_temp(modelOut, pair.model, modelTmp)) {
        std::fprintf(stderr, "%s: error: cannot write: %s\n", modelOut.c_str(), std::strerror(errno));
        return kExitErrors;
    }
    if (pair.hasBase && !write_temp(baseOut, pair.base, baseTmp)) {
        std::fprintf(stderr, "%s: error: cannot write: %s\n", baseOut.c_str(), std::strerror(errno));
        std::remove(modelTmp.c_str());
        return kExitErrors;
    }
    if (std::rename(modelTmp.c_str(), modelOut.c_str()) != 0) {
        std::fprintf(stderr, "%s: error: cannot write: %s\n", modelOut.c_str(), std::strerror(errno));
        std::remove(modelTmp.c_str());
        if (!baseTmp.empty())
            std::remove(baseTmp.c_str());
        return kExitErrors;
    }
    if (pair.hasBase && std::rename(baseTmp.c_str(), baseOut.c_str()) != 0) {
        std::fprintf(stderr, "%s: error: cannot write: %s\n", baseOut.c_str(), std::strerror(errno));
        std::remove(baseTmp.c_str());
        std::remove(modelOut.c_str());
        return kExitErrors;
    }
    return 0;
}
