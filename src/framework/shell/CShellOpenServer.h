#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// Answers requests from other processes to open a file in this running instance: a local
// socket named after the program and the display in the user's private runtime folder
// (CUserRuntimeDir), so other users cannot connect, and peers are checked to be this user as
// well; the socket is removed when the server is destroyed. Each connection
// carries one CShellOpenRequest, bounded in size and time; a valid one is acknowledged and
// handed to the open handler on the next turn of the event loop, as if the file had been
// dropped on the window.
//
// This is no single-instance lock: when another live instance already answers, this one simply
// does not listen, and a socket left by a crashed instance is replaced.
class CShellOpenServer : public QObject {
    Q_OBJECT

public:
    using OpenHandler = std::function<void(const QString& path)>;

    static constexpr int kDefaultRequestTimeoutMs = 2000;
    static constexpr int kMaxConnections = 8;

    CShellOpenServer(QString programName, OpenHandler handler, QObject* parent = nullptr);
    ~CShellOpenServer() override;

    // Starts answering. Returns false (and does not listen) when another instance answers
    // already, or when no private folder or socket can be had.
    bool EnableShellOpen();
    bool IsListening() const;

    // Where the program's socket lives for this process's display ($WAYLAND_DISPLAY and
    // $DISPLAY), e.g. "$XDG_RUNTIME_DIR/qxv-reader.:0.socket"; empty when there is no private
    // runtime folder.
    static QString SocketPath(const QString& programName);

    // A connection whose sender stays silent this long, before its request is whole, is
    // dropped. Only time in which this instance was free to read counts: while the interface
    // thread is busy (a long load, a paint) the sender is not idle, and bytes that arrived
    // meanwhile are read before anything is dropped.
    void SetRequestTimeout(int milliseconds) { m_requestTimeoutMs = milliseconds; }

private:
    void OnNewConnection();
    struct PendingRequest {
        QByteArray received;
        bool answered = false;
        qint64 idleMs = 0;       // silence of the sender while this instance could read
        QElapsedTimer sinceTick; // since the idle clock last ticked
    };
    void OnReadyRead(QLocalSocket& socket, PendingRequest& request);
    void OnIdleTick(QLocalSocket& socket, PendingRequest& request);
    int IdleTickMs() const;
    void Answer(QLocalSocket& socket, PendingRequest& request, bool accepted);
    bool AnotherInstanceAnswers(const QString& path) const;

    QString m_programName;
    OpenHandler m_handler;
    QLocalServer* m_server;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
    int m_openConnections = 0;
};
