// Reading an input file, shared by the command-line tools (each stays its own
// executable; this header has no source of its own). An input is a regular file no
// larger than its format allows: a directory, a device such as /dev/zero, a pipe or an
// oversized file is refused before anything is read, with the reason in words.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tools {

// A kind of input: the most bytes a file of it can have, and its name for messages.
struct InputKind {
    size_t maxBytes;
    const char* what;
};

inline constexpr InputKind kModelSource{8u << 20, "a model source"};
inline constexpr InputKind kResourceSource{8u << 20, "a resource source"};
inline constexpr InputKind kDescriptionFile{8u << 20, "a device description file"};
inline constexpr InputKind kCommandStream{size_t(64) << 30, "a command stream"};

// The reason for a file of `size` bytes (a number, or "more than N") that is too large.
inline std::string too_large(const InputKind& kind, const std::string& size) {
    return std::string(std::strerror(EFBIG)) + ": " + size + " bytes, where " + kind.what + " has at most " +
           std::to_string(kind.maxBytes);
}

// Opens path for reading when it is a regular file of at most kind.maxBytes; -1 with
// the reason in error ("No such file or directory", "Is a directory", ...).
inline int open_input(const std::string& path, const InputKind& kind, std::string& error) {
    // Without O_NONBLOCK, opening a pipe would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        error = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        error = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        error = "Not a regular file (a device, a pipe or a socket)";
    else if (size_t(st.st_size) > kind.maxBytes)
        error = too_large(kind, std::to_string(st.st_size));
    else
        return fd;
    ::close(fd);
    return -1;
}

// The bytes of the input file; false with the reason in error.
inline bool read_file(const std::string& path, const InputKind& kind, std::string& bytes,
                      std::string& error) {
    const int fd = open_input(path, kind, error);
    if (fd < 0)
        return false;
    bytes.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // A file that grows while it is read is cut off at the limit, not followed.
        if (bytes.size() + size_t(n) > kind.maxBytes) {
            error = too_large(kind, "more than " + std::to_string(kind.maxBytes));
            ok = false;
            break;
        }
        bytes.append(buffer, size_t(n));
    }
    ::close(fd);
    return ok;
}

// A whole input file mapped for reading, unmapped when it goes.
struct Mapping {
    void* data = MAP_FAILED;
    size_t size = 0;
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (data != MAP_FAILED)
            ::munmap(data, size);
    }
    const uint8_t* bytes() const { return data == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(data); }
    size_t length() const { return data == MAP_FAILED ? 0 : size; }
};

// Maps the file open on fd, which it closes; false with the reason in error.
inline bool map_input(int fd, Mapping& mapping, std::string& error) {
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        mapping.size = size_t(st.st_size);
        ok = mapping.size == 0 ||
             (mapping.data = ::mmap(nullptr, mapping.size, PROT_READ, MAP_PRIVATE, fd, 0)) != MAP_FAILED;
    }
    if (!ok)
        error = std::strerror(errno);
    ::close(fd);
    return ok;
}

} // namespace tools
