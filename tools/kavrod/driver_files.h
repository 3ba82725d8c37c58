// The driver files of a build and their installed names: "lib<name>.so" is installed as
// "<name>.dll" (the Windows name that description files and printer data use); every
// other file (resource file, description files, resource libraries) keeps its name.
//
// A file is installed beside its target under a temporary name and renamed over it:
// a process that has the old file loaded or mapped keeps reading it whole, and no
// process ever sees a file half written.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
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
        std::error_code kind;
        if (entry.is_regular_file(kind))
            files.push_back({entry.path(), installed_name(entry.path().filename().string())});
    }
    std::sort(files.begin(), files.end(),
              [](const DriverFile& a, const DriverFile& b) { return a.installedName < b.installedName; });
    return files;
}

// Makes target through a temporary file beside it that `write` fills, renamed over
// target once it is whole; on failure the temporary file is removed and target stays.
// The temporary file of this process beside target: ".NAME.tmp-PID".
inline std::filesystem::path temporary_beside(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    temporary.replace_filename("." + target.filename().string() + ".tmp-" + std::to_string(getpid()));
    return temporary;
}

// Where a file named by the user is written whole: a link is followed (the file it names
// is replaced, the link stays). Empty, with ec clear, for a device or pipe, which takes
// the bytes as they come.
inline std::filesystem::path whole_file_place(const std::filesystem::path& name, std::error_code& ec) {
    ec.clear();
    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return {};
    std::error_code missing; // a file not there yet is no link
    if (std::filesystem::is_symlink(name, missing))
        return std::filesystem::weakly_canonical(name, ec);
    return name;
}

template <class Write>
bool replace_file_with(const std::filesystem::path& target, Write write, std::error_code& ec) {
    const std::filesystem::path temporary = temporary_beside(target);
    ec.clear();
    if (write(temporary, ec) && !ec)
        std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

// Writes bytes as the file target, the way described above.
inline bool replace_file(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec) {
    return replace_file_with(
        target,
        [&](const std::filesystem::path& temporary, std::error_code& e) {
            errno = 0;
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (out)
                out.write(bytes.data(), std::streamsize(bytes.size()));
            out.close();
            if (!out)
                e = errno != 0 ? std::error_code(errno, std::generic_category())
                               : std::make_error_code(std::errc::io_error);
            return !e;
        },
        ec);
}

// Copies the bytes and permissions of the file from into the new file to; false with
// the errno of the step that failed (ENOSPC for a full disk, where a short copy is no
// error of its own).
inline bool copy_file_bytes(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::error_code& ec) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || ::fstat(in, &st) != 0) {
        ec = std::error_code(errno, std::generic_category());
        if (in >= 0)
            ::close(in);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        ec = std::error_code(errno, std::generic_category());
        ::close(in);
        return false;
    }
    int error = 0;
    char buffer[65536];
    for (ssize_t n; error == 0 && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        for (ssize_t done = 0; error == 0 && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                error = errno;
            else if (w == 0)
                error = ENOSPC; // no room for a single byte more
            else if (w > 0)
                done += w;
        }
    }
    if (error == 0 && ::fchmod(out, st.st_mode & 07777) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error != 0)
        ec = std::error_code(error, std::generic_category());
    return error == 0;
}

// Copies the file from as the file target, the way described above.
inline bool replace_file_by_copy(const std::filesystem::path& from, const std::filesystem::path& target,
                                 std::error_code& ec) {
    return replace_file_with(
        target,
        [&](const std::filesystem::path& temporary, std::error_code& e) {
            return copy_file_bytes(from, temporary, e);
        },
        ec);
}

// What a failed write says: a full disk in those words, anything else as errno says.
inline std::string write_error_words(const std::error_code& ec) {
    if (ec.category() == std::generic_category() && (ec.value() == ENOSPC || ec.value() == EDQUOT))
        return "the disk is full (" + ec.message() + ")";
    return ec.message();
}

// Copies every driver file into the host folder of a machine's driver directory.
inline bool install_driver_files(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::vector<std::string>& installed, std::string& error) {
    std::error_code ec;
    std::vector<DriverFile> files = list_driver_files(from, ec);
    if (ec) {
        error = "cannot read the built driver files in " + from.string() + ": " + ec.message() +
                " (make builds them)";
        return false;
    }
    std::filesystem::create_directories(to, ec);
    for (const auto& file : files) {
        if (!replace_file_by_copy(file.built, to / file.installedName, ec)) {
            error = "cannot install " + file.built.string() + ": " + ec.message();
            return false;
        }
        installed.push_back(file.installedName);
    }
    return true;
}

} // namespace kavrod
