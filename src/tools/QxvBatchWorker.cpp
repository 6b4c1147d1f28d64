#include "QxvBatchWorker.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qxvtool::batch {

namespace {

// A request's size is bounded, so that a broken channel cannot make a worker allocate without
// limit: the arguments are options and two paths.
constexpr std::uint32_t kMostArguments = 4096;
constexpr std::uint32_t kMostArgumentBytes = 1u << 20;

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A worker that died must not take its batch run with it (SIGPIPE).
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void AppendNumber(QByteArray& bytes, std::uint32_t number) {
    bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
}

std::optional<std::uint32_t> ReadNumber(int fd) {
    std::uint32_t number = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&number), sizeof number)) {
        return std::nullopt;
    }
    return number;
}

} // namespace

bool SendRequest(int channel, const QStringList& arguments) {
    // Counted strings: an argument may be empty or hold any byte but NUL.
    QByteArray bytes;
    AppendNumber(bytes, static_cast<std::uint32_t>(arguments.size()));
    for (const QString& argument : arguments) {
        const QByteArray encoded = QFile::encodeName(argument);
        AppendNumber(bytes, static_cast<std::uint32_t>(encoded.size()));
        bytes.append(encoded);
    }
    return WriteAll(channel, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<QStringList> ReceiveRequest(int channel) {
    const std::optional<std::uint32_t> count = ReadNumber(channel);
    if (!count || *count == 0 || *count > kMostArguments) {
        return std::nullopt;
    }
    QStringList arguments;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::optional<std::uint32_t> size = ReadNumber(channel);
        if (!size || *size > kMostArgumentBytes) {
            return std::nullopt;
        }
        QByteArray encoded(static_cast<qsizetype>(*size), Qt::Uninitialized);
        if (!ReadAll(channel, encoded.data(), *size)) {
            return std::nullopt;
        }
        arguments << QFile::decodeName(encoded);
    }
    return arguments;
}

bool SendAnswer(int channel, int exitCode) {
    const std::int32_t code = exitCode;
    return WriteAll(channel, reinterpret_cast<const char*>(&code), sizeof code);
}

std::optional<int> ReceiveAnswer(int channel) {
    std::int32_t code = 0;
    if (!ReadAll(channel, reinterpret_cast<char*>(&code), sizeof code)) {
        return std::nullopt;
    }
    return code;
}

int ServeBatchFiles(const ToolCommand& command) {
    while (const std::optional<QStringList> arguments = ReceiveRequest(kWorkerChannelFd)) {
        const int exitCode = command.run(command, *arguments);
        // A time limit a file set is that file's alone.
        ::alarm(0);
        // The file's output is all written before its answer, so the batch run finds it whole.
        std::fflush(stdout);
        std::fflush(stderr);
        // A large file's buffers go back to the system before the next file, so that a worker
        // holds what one file needs, not the most any file of the run needed.
        ::malloc_trim(0);
        if (!SendAnswer(kWorkerChannelFd, exitCode)) {
            break;
        }
    }
    return kDone;
}

} // namespace qxvtool::batch
