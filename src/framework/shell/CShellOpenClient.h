#pragma once

#include <QString>

// Asks a running instance of the program to open a file (the other end of CShellOpenServer).
// It blocks for at most the given time, so call it where blocking is acceptable: at start-up,
// or on a thread other than the one running the server it talks to.
class CShellOpenClient {
public:
    enum class Result {
        Accepted,   // the instance took the request and will open the file
        Rejected,   // the instance refused the request
        NoInstance, // nobody answers on the program's socket
        Failed,     // the path cannot be sent, or the exchange broke off or timed out
    };

    static constexpr int kDefaultTimeoutMs = 3000;

    // Sends an open request for the path, made absolute first.
    static Result SendOpen(const QString& programName, const QString& path,
                           int timeoutMs = kDefaultTimeoutMs);
};
