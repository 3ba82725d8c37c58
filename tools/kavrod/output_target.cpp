// Where a job's printer bytes go for --output FILE: FILE itself when it lies in the
// machine root, else a file in the machine's temporary folder that is moved to FILE
// after the job (the spooler writes only files of the machine).
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "kavplat_text.h"
#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

namespace fs = std::filesystem;

bool output_target(const std::string& file, std::u16string_view tempPrefix, OutputTarget& target,
                   std::string& error) {
    target = OutputTarget{};
    if (file.empty())
        return true;
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    if (ec || fs::is_directory(absolute, ec)) {
        error = "--output " + file + " names no file it can write";
        return false;
    }
    WCHAR path[MAX_PATH];
    if (KavPlat_WindowsPathOf(absolute.string().c_str(), path, MAX_PATH) != 0) {
        target.windowsPath = path;
        target.hostPath = absolute.string();
        return true;
    }
    WCHAR folder[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH) {
        error = "the machine has no temporary folder for the output (" + error_words(GetLastError()) + ")";
        return false;
    }
    target.windowsPath =
        std::u16string(folder) + std::u16string(tempPrefix) + kavplat::from_utf8(std::to_string(::getpid())) + u".out";
    char host[KAVPLAT_HOST_PATH_MAX];
    if (KavPlat_HostPathOf(target.windowsPath.c_str(), host, sizeof host) == 0) {
        error = "the machine's temporary folder cannot take the output";
        return false;
    }
    target.hostPath = host;
    target.moveTo = absolute.string();
    return true;
}

bool move_output(const OutputTarget& target, std::string& error) {
    if (target.moveTo.empty())
        return true;
    std::error_code ec;
    fs::rename(target.hostPath, target.moveTo, ec);
    if (ec) {
        fs::copy_file(target.hostPath, target.moveTo, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "the printer's bytes cannot be written to " + target.moveTo + ": " + ec.message();
            return false;
        }
        fs::remove(target.hostPath, ec);
    }
    return true;
}

// Removes the machine's copy of an output that is not to be moved (a failed job).
void drop_output(const OutputTarget& target) {
    std::error_code ec;
    if (!target.moveTo.empty())
        fs::remove(target.hostPath, ec);
}

} // namespace kavrod
