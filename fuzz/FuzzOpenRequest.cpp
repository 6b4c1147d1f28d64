// The request another process sends to open a file in a running instance, as the instance
// reads it: whatever bytes arrive, deciding completeness and parsing stay in bounds, and a
// request that parses is exactly what the sender would have formatted for that path.

#include "CShellOpenRequest.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray received =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool complete = CShellOpenRequest::IsComplete(received);
    const std::optional<QString> path = CShellOpenRequest::Parse(received);
    if (!path) {
        return 0;
    }
    // Only a whole request parses, and it is the one form the sender writes.
    const std::optional<QByteArray> formatted = CShellOpenRequest::Format(*path);
    if (!complete || !formatted || *formatted != received) {
        std::abort();
    }
    return 0;
}
