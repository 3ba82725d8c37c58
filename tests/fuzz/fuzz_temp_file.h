// A fuzz input written to a file of its own in the temporary directory, for readers that
// take a path; removed when the object goes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

class FuzzTempFile {
public:
    // path() is empty when the file could not be written.
    FuzzTempFile(const std::string& name, const uint8_t* data, size_t size) {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("kav-" + std::to_string(::getpid()) + "-" + name))
                .string();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return;
        const bool written = std::fwrite(data, 1, size, f) == size;
        if (std::fclose(f) == 0 && written)
            path_ = path;
        else
            std::remove(path.c_str());
    }
    ~FuzzTempFile() {
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    FuzzTempFile(const FuzzTempFile&) = delete;
    FuzzTempFile& operator=(const FuzzTempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
