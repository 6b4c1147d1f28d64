/*
 * Starts the X-side helpers and the viewer process, talks to the viewer over its query socket, and
 * reads the screen through the command-line X tools. WindowManager runs openbox with its home
 * folders pointed at a temporary folder, then polls the root window until a manager announces
 * itself. ManagedViewer runs the reader with private config, data and runtime folders, and passes
 * the socket path through its environment. Its window wait joins the program's own window list
 * with what the screen functions get from xdotool and xwininfo. Both destructors end their process
 * through Stop.
 */
#include "ManagedScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

namespace {

// Pause between polls in the openbox start and WaitForShownWindow, and the longest single read
// wait in Ask.
constexpr int kPollMs = 100;

// The standard output of a short command; null when it fails.
QByteArray Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return {};
    }
    const QByteArray out = process.readAllStandardOutput();
    // A run that succeeds but prints nothing still gives a non-null empty array, so callers can
    // tell it apart from a failure.
    return out.isNull() ? QByteArray("") : out;
}

// Creates any missing parents, then leaves the folder owner-only (0700); failures of either step
// are not reported.
QString MakePrivateFolder(const QString& path) {
    QDir().mkpath(path);
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Allows five seconds after terminate, then kills and waits without a limit.
void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

WindowManager::WindowManager() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // openbox keeps its settings and session files here, not in the user's home.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        // All four variables name the same temporary folder, so openbox reads and writes nothing
        // of the user's.
        environment.insert(QString::fromLatin1(name), m_home.path());
    }
    m_openbox.setProcessEnvironment(environment);
    m_openbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_openbox.waitForStarted()) {
        return;
    }
    // A window manager announces itself on the root window.
    for (QDeadlineTimer up(15000); !up.hasExpired(); QThread::msleep(kPollMs)) {
        if (Output("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id")) {
            m_running = true;
            return;
        }
    }
}

WindowManager::~WindowManager() {
    Stop(m_openbox);
}

ManagedViewer::ManagedViewer(const QStringList& arguments, const QStringList& prefix,
                             const QStringList& extraEnvironment) {
    // The folder is made owner-only before the program starts, because the program receives it as
    // XDG_RUNTIME_DIR.
    m_runtimeDir = MakePrivateFolder(m_scratch.path() + "/runtime");
    m_querySocket = m_runtimeDir + "/window-query";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_CONFIG_HOME", m_scratch.path() + "/config");
    environment.insert("XDG_DATA_HOME", m_scratch.path() + "/data");
    environment.insert("XDG_RUNTIME_DIR", m_runtimeDir);
    environment.insert("QXV_TEST_WINDOW_QUERY_SOCKET", m_querySocket);
    // Its boxes wait for a key, as a user's do.
    environment.remove("QXV_TEST_CLOSE_MESSAGE_BOXES_AFTER_MS");
    // Each entry splits at its first '=': "A=b=c" sets A to "b=c", and an entry with no '=' sets
    // an empty value. Entries override the values set above and earlier entries.
    for (const QString& variable : extraEnvironment) {
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    }
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // With prefix {"setpriv", "--x"}, the command is setpriv --x <reader> followed by the
    // arguments.
    if (prefix.isEmpty()) {
        m_process.start(QStringLiteral(QXV_READER_PATH), arguments);
    } else {
        m_process.start(prefix.first(),
                        prefix.mid(1) + QStringList{QStringLiteral(QXV_READER_PATH)} + arguments);
    }
    // True once the process has started, which says nothing about any window.
    m_started = m_process.waitForStarted();
}

ManagedViewer::~ManagedViewer() {
    Stop(m_process);
}

QJsonArray ManagedViewer::QueryWindows() const {
    return QJsonDocument::fromJson(Ask("windows")).array();
}

// Waits up to 1 s to connect, then reads until the program closes the connection or 5 s pass. The
// answer is complete only when the program closes the socket after replying.
QByteArray ManagedViewer::Ask(const QByteArray& request) const {
    QLocalSocket socket;
    socket.connectToServer(m_querySocket);
    if (!socket.waitForConnected(1000)) {
        return {};
    }
    socket.write(request + '\n');
    socket.flush();
    QByteArray answer;
    for (QDeadlineTimer done(5000);
         socket.state() == QLocalSocket::ConnectedState && !done.hasExpired();) {
        socket.waitForReadyRead(kPollMs);
        answer += socket.readAll();
    }
    // Collects any bytes that arrived together with the disconnect.
    answer += socket.readAll();
    return answer;
}

std::optional<QJsonObject> ManagedViewer::WaitForMessageBox(int timeoutMs) const {
    return WaitForShownWindow(
        [](const QJsonObject& window) { return window["class"].toString() == "QMessageBox"; },
        timeoutMs);
}

std::optional<QJsonObject>
ManagedViewer::WaitForShownWindow(const std::function<bool(const QJsonObject&)>& matches,
                                  int timeoutMs) const {
    // A window counts only if all four checks pass: it matches, the program reports it visible,
    // xdotool lists its id, and xwininfo finds it viewable. The id check is an exact string
    // comparison, so the program must write ids in the same form that xdotool prints them.
    for (QDeadlineTimer shown(timeoutMs); !shown.hasExpired(); QThread::msleep(kPollMs)) {
        const QStringList onScreen = screen::VisibleWindowIds();
        for (const QJsonValue& value : QueryWindows()) {
            const QJsonObject window = value.toObject();
            const QString id = window["window"].toString();
            if (matches(window) && window["visible"].toBool() && onScreen.contains(id) &&
                screen::IsViewable(id)) {
                return window;
            }
        }
    }
    return std::nullopt;
}

namespace screen {

QStringList VisibleWindowIds() {
    // Every window with a name that the X server shows; the program names each of its own.
    return QString::fromLatin1(Output("xdotool", {"search", "--onlyvisible", "--name", "."}))
        .split('\n', Qt::SkipEmptyParts);
}

bool IsViewable(const QString& windowId) {
    return Output("xwininfo", {"-id", windowId}).contains("Map State: IsViewable");
}

// Each missing field reads as -1. A missing or non-positive size gives an empty rectangle, but the
// position fields are not checked.
QRect WindowGeometry(const QString& windowId) {
    const QString info = QString::fromLatin1(Output("xwininfo", {"-id", windowId}));
    auto field = [&info](const char* name) {
        const QRegularExpression pattern(QString::fromLatin1(name) + ":\\s*(-?\\d+)");
        const QRegularExpressionMatch match = pattern.match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    const int width = field("Width");
    const int height = field("Height");
    if (width <= 0 || height <= 0) {
        return {};
    }
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), width, height);
}

bool Activate(const QString& windowId) {
    return Xdotool({"windowactivate", "--sync", windowId});
}

bool PressKey(const QString& key) {
    return Xdotool({"key", key});
}

// QProcess::execute returns a negative value when xdotool cannot start or crashes, so only exit
// code 0 counts as success.
bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace screen
