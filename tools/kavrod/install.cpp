// kavrod install: makes a machine root and installs the driver files into its driver
// directory under their Windows names.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kavrod.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace kavrod {

namespace {

// Built file -> installed name.
constexpr std::pair<const char*, const char*> driver_files[] = {
    {"libkavrodhk.so", "kavrodhk.dll"},
    {"libkavrodhm.so", "kavrodhm.dll"},
    {"libkavrodhu.so", "kavrodhu.dll"},
    {"kavrodhr.vrz", "kavrodhr.vrz"},
};

std::string driver_files_dir() {
    const char* env = std::getenv("KAVROD_DRIVER_FILES");
    return (env && *env) ? env : KAV_DRIVER_FILES_DIR;
}

} // namespace

int cmd_install(const Options& options) {
    if (!options.args.empty()) {
        std::fprintf(stderr, "kavrod install: unexpected argument '%s'\n", options.args[0].c_str());
        return 2;
    }
    std::error_code ec;
    fs::create_directories(options.root, ec);
    if (!KavPlat_CreateMachineRoot(options.root.c_str()) || !KavPlat_SetMachineRoot(options.root.c_str())) {
        std::fprintf(stderr, "kavrod install: cannot make a machine root at %s\n", options.root.c_str());
        return 1;
    }
    char driverDir[4096];
    if (!KavPlat_HostPathOf(KAVPLAT_DRIVER_DIRECTORY, driverDir, sizeof driverDir)) {
        std::fprintf(stderr, "kavrod install: the driver directory cannot be mapped\n");
        return 1;
    }
    const fs::path from = driver_files_dir();
    for (const auto& [built, name] : driver_files) {
        fs::copy_file(from / built, fs::path(driverDir) / name, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "kavrod install: cannot install %s: %s\n", (from / built).c_str(),
                         ec.message().c_str());
            return 1;
        }
        std::printf("installed %s%s\n", utf8(KAVPLAT_DRIVER_DIRECTORY).c_str(), name);
    }
    std::printf("machine root %s\n", KavPlat_GetMachineRoot());
    return 0;
}

} // namespace kavrod
