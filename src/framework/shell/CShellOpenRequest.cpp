/*
 * Builds and checks the two-line open request exchanged between CShellOpenClient and
 * CShellOpenServer. Format and Parse share the command framing and IsAcceptablePath, so a request
 * Format builds passes Parse. The server collects bytes until IsComplete sees two line feeds, then
 * calls Parse, which rejects anything beyond exactly one topic line and one command line.
 */
#include "CShellOpenRequest.h"

#include <QStringDecoder>

namespace {

const QByteArray kCommandStart = QByteArrayLiteral("[open(\"");
const QByteArray kCommandEnd = QByteArrayLiteral("\")]");

bool IsAcceptablePath(const QString& path) {
    // Also refuses the empty path, and any path that is not absolute.
    if (!path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    for (const QChar c : path) {
        // Other_Control covers NUL, tab, CR and LF, so a path can never add a line to the request.
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QByteArray> CShellOpenRequest::Format(const QString& absolutePath) {
    if (!IsAcceptablePath(absolutePath)) {
        return std::nullopt;
    }
    // For "/tmp/a.qxv" this gives "system\n[open(\"/tmp/a.qxv\")]\n", 28 bytes.
    QByteArray request =
        QByteArray(kTopic) + '\n' + kCommandStart + absolutePath.toUtf8() + kCommandEnd + '\n';
    // The limit covers the 18 framing bytes too, so the UTF-8 path may be at most 16366 bytes.
    if (request.size() > kMaxBytes) {
        return std::nullopt;
    }
    return request;
}

bool CShellOpenRequest::IsComplete(const QByteArray& received) {
    return received.count('\n') >= 2;
}

std::optional<QString> CShellOpenRequest::Parse(const QByteArray& request) {
    if (request.size() > kMaxBytes || request.count('\n') != 2 || !request.endsWith('\n')) {
        return std::nullopt;
    }
    const qsizetype topicEnd = request.indexOf('\n');
    if (request.left(topicEnd) != kTopic) {
        return std::nullopt;
    }
    const QByteArray command = request.mid(topicEnd + 1).chopped(1);
    // The size check refuses a start and end that overlap: `[open(")]` begins with `[open("` and
    // ends with `")]` yet is only 9 bytes, under the 10 they need apart.
    if (!command.startsWith(kCommandStart) || !command.endsWith(kCommandEnd) ||
        command.size() < kCommandStart.size() + kCommandEnd.size()) {
        return std::nullopt;
    }
    const QByteArray pathBytes = command.mid(
        kCommandStart.size(), command.size() - kCommandStart.size() - kCommandEnd.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decoder.decode(pathBytes);
    // Checked again after decoding, since the bytes come from another process and may hold a
    // relative path or control characters.
    if (decoder.hasError() || !IsAcceptablePath(path)) {
        return std::nullopt;
    }
    return path;
}
