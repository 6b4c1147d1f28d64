/*
 * Sends one open request over the program's local socket and reads the instance's one-line answer.
 * SendOpen builds the request from the absolute path, finds the socket, connects and writes, then
 * ReadAnswer collects the reply. Connecting, writing and reading all draw on a single deadline, so
 * the whole exchange stays within timeoutMs rather than each step getting its own.
 */
#include "CShellOpenClient.h"

#include "CShellOpenRequest.h"
#include "CShellOpenServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>

namespace {

using Result = CShellOpenClient::Result;

Result ReadAnswer(QLocalSocket& socket, QDeadlineTimer deadline) {
    QByteArray answer;
    // The longest answer, "NACK\n", is 5 bytes: reading stops at a line feed or at 16 bytes, so a
    // peer that keeps sending cannot hold the caller.
    constexpr qsizetype kMaxAnswer = 16;
    while (!answer.contains('\n') && answer.size() < kMaxAnswer) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        answer += socket.read(kMaxAnswer - answer.size());
    }
    // Only an exact match counts: "ACK" cut short by the deadline, or bytes after the line feed,
    // give Failed.
    if (answer == CShellOpenRequest::kAccepted) {
        return Result::Accepted;
    }
    return answer == CShellOpenRequest::kRejected ? Result::Rejected : Result::Failed;
}

} // namespace

CShellOpenClient::Result CShellOpenClient::SendOpen(const QString& programName, const QString& path,
                                                    int timeoutMs) {
    const std::optional<QByteArray> request =
        CShellOpenRequest::Format(QFileInfo(path).absoluteFilePath());
    const QString socketPath = CShellOpenServer::SocketPath(programName);
    // The path is checked before the socket, so an unsendable path is Failed even when no instance
    // runs.
    if (!request) {
        return Result::Failed;
    }
    if (socketPath.isEmpty()) {
        return Result::NoInstance;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        return Result::NoInstance;
    }
    socket.write(*request);
    // waitForBytesWritten may return after part of the request, so it is repeated until nothing is
    // left to write.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            return Result::Failed;
        }
    }
    return ReadAnswer(socket, deadline);
}
