// The driver files of a build and their installed names: "lib<name>.so" is installed as
// "<name>.dll" (the Windows name that description files and printer data use); every
// other file (resource file, description files, resource libraries) keeps its name.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kavrod {

struct DriverFile {
    std::filesystem::path built;
    std::string installedName;
};

inline std::string installed_name(const std::string& builtName) {
    const std::string prefix = "lib", suffix = ".so";
    if (builtName.size() > prefix.size() + suffix.size() &&
        builtName.compare(0, prefix.size(), prefix) == 0 &&
        builtName.compare(builtName.size() - suffix.size(), suffix.size(), suffix) == 0)
        return builtName.substr(prefix.size(), builtName.size() - prefix.size() - suffix.size()) + ".dll";
    return builtName;
}

// The regular files of the folder, sorted by installed name.
inline std::vector<DriverFile> list_driver_files(const std::filesystem::path& folder, std::error_code& ec) {
    std::vector<DriverFile> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file())
            files.push_back({entry.path(), installed_name(entry.path().filename().string())});
    }
    std::sort(files.begin(), files.end(),
              [](const DriverFile& a, const DriverFile& b) { return a.installedName < b.installedName; });
    return files;
}

// Copies every driver file into the host folder of a machine's driver directory.
inline bool install_driver_files(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::vector<std::string>& installed, std::string& error) {
    std::error_code ec;
    std::vector<DriverFile> files = list_driver_files(from, ec);
    if (ec) {
        error = "cannot read " + from.string() + ": " + ec.message();
        return false;
    }
    std::filesystem::create_directories(to, ec);
    for (const auto& file : files) {
        std::filesystem::copy_file(file.built, to / file.installedName,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot install " + file.built.string() + ": " + ec.message();
            return false;
        }
        installed.push_back(file.installedName);
    }
    return true;
}

} // namespace kavrod
