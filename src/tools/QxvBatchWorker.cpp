#include "QxvBatchWorker.h"

#include "ProbeTokens.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qxvtool::batch {

namespace {

// A request's size is bounded, so that a broken channel cannot make a worker allocate without
// limit: the arguments are options and two paths.
constexpr std::uint32_t kMostArguments = 4096;
constexpr std::uint32_t kMostArgumentBytes = 1u << 20; // all of them together
constexpr std::uint32_t kMostRequestBytes =
    kMostArgumentBytes + (kMostArguments + 1) * sizeof(std::uint32_t);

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

// Reads the parts of a request's body, never past its end.
class RequestReader {
public:
    explicit RequestReader(QByteArrayView body) : m_body(body) {}

    std::optional<std::uint32_t> Number() {
        const std::optional<QByteArrayView> bytes = Bytes(sizeof(std::uint32_t));
        if (!bytes) {
            return std::nullopt;
        }
        std::uint32_t number = 0;
        std::memcpy(&number, bytes->data(), sizeof number);
        return number;
    }
    std::optional<QByteArrayView> Bytes(std::uint32_t count) {
        if (count > static_cast<std::size_t>(m_body.size() - m_at)) {
            return std::nullopt;
        }
        const QByteArrayView bytes = m_body.sliced(m_at, count);
        m_at += count;
        return bytes;
    }
    bool AtEnd() const { return m_at == m_body.size(); }

private:
    QByteArrayView m_body;
    qsizetype m_at = 0;
};

} // namespace

bool SendRequest(int channel, const QStringList& arguments) {
    // The request's size, then counted strings: an argument may be empty or hold any byte but
    // NUL. The size first lets the worker take the whole request in one read.
    QByteArray body;
    AppendNumber(body, static_cast<std::uint32_t>(arguments.size()));
    for (const QString& argument : arguments) {
        const QByteArray encoded = QFile::encodeName(argument);
        AppendNumber(body, static_cast<std::uint32_t>(encoded.size()));
        body.append(encoded);
    }
    QByteArray bytes;
    AppendNumber(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.append(body);
    return WriteAll(channel, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<QStringList> ReceiveRequest(int channel) {
    const std::optional<std::uint32_t> size = ReadNumber(channel);
    if (!size || *size > kMostRequestBytes) {
        return std::nullopt;
    }
    QByteArray body(static_cast<qsizetype>(*size), Qt::Uninitialized);
    if (!ReadAll(channel, body.data(), *size)) {
        return std::nullopt;
    }
    RequestReader reader(body);
    const std::optional<std::uint32_t> count = reader.Number();
    if (!count || *count == 0 || *count > kMostArguments) {
        return std::nullopt;
    }
    QStringList arguments;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::optional<std::uint32_t> length = reader.Number();
        const std::optional<QByteArrayView> encoded = length ? reader.Bytes(*length) : std::nullopt;
        if (!encoded) {
            return std::nullopt;
        }
        arguments << QFile::decodeName(encoded->toByteArray());
    }
    if (!reader.AtEnd()) {
        return std::nullopt;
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

namespace {

// Free heap a worker keeps between files. Handing every free page back after each file made
// the next file fault the same pages in again, and shrinking the heap flushes the TLB: on a
// virtual machine those cost more than checking a small file, and they serialise the workers
// of a run. Beyond this much free heap (a large file's buffers), the pages go back to the
// system, so that a worker holds what one file needs, not the most any file of the run needed.
constexpr std::size_t kKeptFreeHeap = std::size_t{16} << 20;

void KeepHeapForNextFile() {
    // Above kKeptFreeHeap free at its top, free() itself shrinks the heap.
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeHeap));
}

void ReturnFreeHeapBeyondKept() {
    if (::mallinfo2().fordblks > kKeptFreeHeap) {
        ::malloc_trim(0);
    }
}

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) >= 0;
}

// The run's tokens, when it passed its pipe; kept from any process this one may start.
std::optional<PipeTokens> InheritedTokens() {
    if (!IsOpen(kWorkerTokenReadFd) || !IsOpen(kWorkerTokenWriteFd)) {
        return std::nullopt;
    }
    for (const int fd : {kWorkerTokenReadFd, kWorkerTokenWriteFd}) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::fcntl(kWorkerTokenReadFd, F_SETFL, ::fcntl(kWorkerTokenReadFd, F_GETFL) | O_NONBLOCK);
    return std::make_optional<PipeTokens>(kWorkerTokenReadFd, kWorkerTokenWriteFd,
                                          UsableCores() - 1);
}

} // namespace

int ServeBatchFiles(const ToolCommand& command) {
    KeepHeapForNextFile();
    std::optional<PipeTokens> tokens = InheritedTokens();
    if (tokens) {
        SetWorkerTokens(&*tokens);
    }
    while (const std::optional<QStringList> arguments = ReceiveRequest(kWorkerChannelFd)) {
        const int exitCode = command.run(command, *arguments);
        // A time limit a file set is that file's alone.
        ::alarm(0);
        // The file's output is all written before its answer, so the batch run finds it whole.
        std::fflush(stdout);
        std::fflush(stderr);
        ReturnFreeHeapBeyondKept();
        if (!SendAnswer(kWorkerChannelFd, exitCode)) {
            break;
        }
    }
    SetWorkerTokens(nullptr);
    return kDone;
}

} // namespace qxvtool::batch
