#include "CShellOpenServer.h"

#include "CShellOpenRequest.h"
#include "CUserRuntimeDir.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kProbeTimeoutMs = 500;
constexpr int kSetupLockTimeoutMs = 2000;
// A socket's path must fit in 108 bytes: a display name longer than this is cut.
constexpr qsizetype kLongestDisplayTag = 48;

// The displays this process shows on (Wayland's and X's), as one file-name part: empty when
// there is none. Characters other than letters, digits, '.', ':', '-' and '_' become '_'.
QString DisplayTag() {
    QStringList displays;
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        QString name = qEnvironmentVariable(variable).left(kLongestDisplayTag);
        for (QChar& c : name) {
            const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                              (c >= u'0' && c <= u'9') || c == u'.' || c == u':' || c == u'-' ||
                              c == u'_';
            c = kept ? c : QChar(u'_');
        }
        if (!name.isEmpty()) {
            displays.append(name);
        }
    }
    return displays.join(u'+');
}
// How finely a sender's silence is measured.
constexpr int kIdleTicksPerTimeout = 10;

// The kernel's word on who is at the other end; the folder's mode already keeps other users
// out, this also refuses a peer that got in some other way.
bool PeerIsThisUser(const QLocalSocket& socket) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                     &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::geteuid();
}

} // namespace

CShellOpenServer::CShellOpenServer(QString programName, OpenHandler handler, QObject* parent)
    : QObject(parent), m_programName(std::move(programName)), m_handler(std::move(handler)),
      m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxConnections);
    connect(m_server, &QLocalServer::newConnection, this, &CShellOpenServer::OnNewConnection);
}

CShellOpenServer::~CShellOpenServer() = default;

QString CShellOpenServer::SocketPath(const QString& programName) {
    // The name becomes part of a path: it must stay one name inside the private folder.
    if (programName.isEmpty() || programName.contains(QLatin1Char('/')) ||
        programName.startsWith(QLatin1Char('.'))) {
        return {};
    }
    const QString folder = CUserRuntimeDir::Path(programName);
    if (folder.isEmpty()) {
        return {};
    }
    // One socket a display: a request reaches the viewer on the sender's screen, never one
    // that the same user runs on another display (another login, a test run), even when both
    // share the runtime folder.
    const QString display = DisplayTag();
    return folder + QLatin1Char('/') + programName +
           (display.isEmpty() ? QString() : QLatin1Char('.') + display) + QStringLiteral(".socket");
}

bool CShellOpenServer::IsListening() const {
    return m_server->isListening();
}

bool CShellOpenServer::AnotherInstanceAnswers(const QString& path) const {
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return connected;
}

bool CShellOpenServer::EnableShellOpen() {
    if (m_server->isListening()) {
        return true;
    }
    const QString path = SocketPath(m_programName);
    if (path.isEmpty()) {
        return false;
    }
    // Two instances starting together must not both take a leftover socket for stale and
    // remove each other's fresh one; the lock is held only while deciding.
    QLockFile setupLock(path + ".lock");
    if (!setupLock.tryLock(kSetupLockTimeoutMs) || AnotherInstanceAnswers(path)) {
        return false;
    }
    // Nobody answers: whatever is left at the path belongs to a crashed instance.
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

void CShellOpenServer::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (m_openConnections >= kMaxConnections || !PeerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        connect(socket, &QObject::destroyed, this, [this] { --m_openConnections; });
        auto request = std::make_shared<PendingRequest>();
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, request] { OnReadyRead(*socket, *request); });
        // A clock that ticks while the event loop runs, not one deadline: a tick that comes
        // late tells that the interface thread was busy, and that time is not the sender's.
        auto* idleClock = new QTimer(socket);
        idleClock->setInterval(IdleTickMs());
        connect(idleClock, &QTimer::timeout, this,
                [this, socket, request] { OnIdleTick(*socket, *request); });
        request->sinceTick.start();
        idleClock->start();
        if (socket->bytesAvailable() > 0) {
            OnReadyRead(*socket, *request);
        }
    }
}

int CShellOpenServer::IdleTickMs() const {
    return std::max(1, m_requestTimeoutMs / kIdleTicksPerTimeout);
}

void CShellOpenServer::OnIdleTick(QLocalSocket& socket, PendingRequest& request) {
    const qint64 sinceLastTick = request.sinceTick.restart();
    if (request.answered) {
        return;
    }
    // Whatever came while the loop was busy is read first, even if its notification has not
    // been handled yet: a request whose bytes are here is answered, never dropped.
    const qsizetype before = request.received.size();
    socket.waitForReadyRead(0);
    if (socket.bytesAvailable() > 0) {
        OnReadyRead(socket, request);
    }
    if (request.answered || request.received.size() != before) {
        return;
    }
    // A tick far later than asked for means the interface thread was busy: only the
    // interval itself counts as the sender's silence.
    const qint64 tick = IdleTickMs();
    request.idleMs += std::min(sinceLastTick, tick + tick / 2);
    if (request.idleMs >= m_requestTimeoutMs) {
        socket.abort();
        socket.deleteLater();
    }
}

void CShellOpenServer::OnReadyRead(QLocalSocket& socket, PendingRequest& request) {
    if (request.answered) {
        // One request per connection; whatever follows is dropped until the peer hangs up.
        socket.readAll();
        return;
    }
    const QByteArray arrived =
        socket.read(CShellOpenRequest::kMaxBytes + 1 - request.received.size());
    if (!arrived.isEmpty()) {
        request.idleMs = 0;
    }
    request.received += arrived;
    if (request.received.size() > CShellOpenRequest::kMaxBytes) {
        Answer(socket, request, false);
        return;
    }
    if (!CShellOpenRequest::IsComplete(request.received)) {
        return;
    }
    const std::optional<QString> path = CShellOpenRequest::Parse(request.received);
    Answer(socket, request, path.has_value());
    if (path && m_handler) {
        // Answer first: opening loads the whole file, and the sender should not wait for that.
        QTimer::singleShot(0, this, [this, openPath = *path] { m_handler(openPath); });
    }
}

void CShellOpenServer::Answer(QLocalSocket& socket, PendingRequest& request, bool accepted) {
    request.answered = true;
    request.received.clear();
    socket.write(accepted ? CShellOpenRequest::kAccepted : CShellOpenRequest::kRejected);
    socket.disconnectFromServer();
}
