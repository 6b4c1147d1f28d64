#pragma once

// The fuzz input written to a private file, since the readers under test take a path.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

class FuzzInputFile {
public:
    FuzzInputFile(const std::uint8_t* data, std::size_t size)
        : m_path(Folder() / ("input-" + std::to_string(::getpid()) + ".qxv")) {
        if (std::FILE* f = std::fopen(m_path.c_str(), "wb")) {
            if (size > 0) {
                std::fwrite(data, 1, size, f);
            }
            std::fclose(f);
        }
    }
    ~FuzzInputFile() {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    static std::filesystem::path Folder() {
        std::error_code ignored;
        return std::filesystem::is_directory("/dev/shm", ignored)
                   ? std::filesystem::path("/dev/shm")
                   : std::filesystem::temp_directory_path();
    }

    std::filesystem::path m_path;
};
