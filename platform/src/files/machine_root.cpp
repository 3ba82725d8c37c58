// The machine root: which host directory holds the emulated machine the process works
// on, its creation, and the generation counter other areas watch.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <system_error>

#include "files/files_internal.h"

namespace fs = std::filesystem;

namespace kavplat {
namespace {

// Every root ever used stays in the list, so references handed out by machine_root()
// and KavPlat_GetMachineRoot() stay valid after a switch.
std::mutex g_rootMutex;
std::list<std::string> g_roots;
const std::string* g_current = nullptr;
std::atomic<uint64_t> g_generation{1};

// Serialises switches (a switch calls into the registry area, which reads the root).
std::mutex g_switchMutex;

std::string absolute_dir(const std::string& dir) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(dir), ec);
    if (ec)
        p = fs::path(dir);
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// With g_rootMutex held.
const std::string* remember_root(const std::string& dir) {
    for (const std::string& r : g_roots)
        if (r == dir)
            return &r;
    g_roots.push_back(dir);
    return &g_roots.back();
}

void switch_to(const std::string* root) {
    registry_close();
    {
        std::lock_guard<std::mutex> lock(g_rootMutex);
        g_current = root;
    }
    g_generation.fetch_add(1);
}

bool is_directory(const std::string& dir) {
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

const std::string& machine_root() {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    if (!g_current) {
        const char* env = std::getenv("KAVROD_ROOT");
        std::string dir = (env && *env) ? std::string(env) : std::string("./kavrod-root");
        g_current = remember_root(absolute_dir(dir));
    }
    return *g_current;
}

uint64_t machine_generation() {
    return g_generation.load();
}

} // namespace kavplat

using namespace kavplat;

KAVPLAT_API BOOL KavPlat_SetMachineRoot(const char* hostDir) {
    if (!hostDir || !*hostDir || !is_directory(hostDir)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_switchMutex);
    const std::string* root;
    {
        std::lock_guard<std::mutex> rootLock(g_rootMutex);
        root = remember_root(absolute_dir(hostDir));
    }
    switch_to(root);
    return TRUE;
}

KAVPLAT_API BOOL KavPlat_CreateMachineRoot(const char* hostDir) {
    if (!hostDir || !*hostDir) {
        SetLastError(hostDir ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    static const char* const kFolders[] = {
        "C/Windows",
        "C/Windows/System32",
        "C/Windows/System32/spool/drivers/x64/3",
        "C/Windows/System32/spool/PRINTERS",
        "C/Windows/Fonts",
        "C/Windows/Temp",
    };
    std::string dir = absolute_dir(hostDir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const char* sub : kFolders) {
        if (ec)
            break;
        fs::create_directories(fs::path(dir) / sub, ec);
    }
    if (ec || !is_directory(dir)) {
        SetLastError(ec ? files::error_from_errno(ec.value()) : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }

    std::lock_guard<std::mutex> lock(g_switchMutex);
    const std::string* previous;
    const std::string* root;
    {
        std::lock_guard<std::mutex> rootLock(g_rootMutex);
        previous = g_current;
        root = remember_root(dir);
    }
    switch_to(root);
    bool ok = registry_create_machine();
    DWORD error = GetLastError();
    // Back to where the process was; with no root in use before, the next use picks
    // the default again.
    switch_to(previous);
    if (!ok) {
        SetLastError(error ? error : ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

KAVPLAT_API DWORD KavPlat_CheckMachineRoot(const char* hostDir, char* reason, DWORD capacity) {
    std::string why;
    DWORD state = KAVPLAT_ROOT_NO_DIRECTORY;
    if (!hostDir || !*hostDir)
        why = "no directory named";
    else
        state = registry_check(absolute_dir(hostDir), why);
    if (reason && capacity > 0) {
        const size_t n = std::min(why.size(), size_t(capacity - 1));
        std::memcpy(reason, why.data(), n);
        reason[n] = '\0';
    }
    return state;
}

KAVPLAT_API const char* KavPlat_GetMachineRoot(void) {
    return machine_root().c_str();
}
