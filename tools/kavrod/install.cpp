// kavrod install: makes a machine root and installs the driver files into its driver
// directory under their Windows names.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "driver_files.h"
#include "kavrod.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace kavrod {

namespace {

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
    std::vector<std::string> installed;
    std::string error;
    if (!install_driver_files(driver_files_dir(), driverDir, installed, error)) {
        std::fprintf(stderr, "kavrod install: %s\n", error.c_str());
        return 1;
    }
    for (const auto& name : installed)
        std::printf("installed %s%s\n", utf8(KAVPLAT_DRIVER_DIRECTORY).c_str(), name.c_str());
    std::printf("machine root %s\n", KavPlat_GetMachineRoot());
    return 0;
}

} // namespace kavrod
