#pragma once

// The fuzz input written to a private file, since the readers under test take a path. Each
// input gets a file of its own (the previous one is unlinked, so a reader still holding it keeps
// what it read); the name and folder are worked out once a process.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

class FuzzInputFile {
public:
    FuzzInputFile(const std::uint8_t* data, std::size_t size) {
        const int fd = ::open(Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return;
        }
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(fd, data + written, size - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~FuzzInputFile() { ::unlink(Path().c_str()); }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    static const std::filesystem::path& Path() {
        static const std::filesystem::path path =
            Folder() / ("input-" + std::to_string(::getpid()) + ".qxv");
        return path;
    }

private:
    static std::filesystem::path Folder() {
        std::error_code ignored;
        return std::filesystem::is_directory("/dev/shm", ignored)
                   ? std::filesystem::path("/dev/shm")
                   : std::filesystem::temp_directory_path();
    }
};
