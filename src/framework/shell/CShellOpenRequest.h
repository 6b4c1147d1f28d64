#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The request by which another process asks a running instance to open a file, on the
// program's local socket. In UTF-8, exactly two lines, each ended by a line feed:
//
//   system
//   [open("/absolute/path")]
//
// the topic, then the command; the path is everything between `[open("` and `")]`. The
// instance answers one line, "ACK" when it takes the request and "NACK" otherwise, then closes
// the connection. One request per connection.
class CShellOpenRequest {
public:
    static constexpr qsizetype kMaxBytes = 16 * 1024;
    static constexpr const char* kTopic = "system";
    static constexpr const char* kAccepted = "ACK\n";
    static constexpr const char* kRejected = "NACK\n";

    // The request for an absolute path; nullopt for a path that no request can carry (relative,
    // empty, or with a line break, NUL or other control character) or that is too long.
    static std::optional<QByteArray> Format(const QString& absolutePath);

    // The path a complete request asks to open; nullopt for anything else: another topic or
    // command, a relative path, control characters, invalid UTF-8, extra bytes, too long.
    static std::optional<QString> Parse(const QByteArray& request);

    // Whether the bytes received so far hold a whole request (both line feeds). A request
    // that is not complete within kMaxBytes never will be.
    static bool IsComplete(const QByteArray& received);
};
