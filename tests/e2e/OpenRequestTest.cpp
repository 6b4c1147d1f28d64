// End to end: open requests sent to the real qxv-reader on X displays of the test's own (Xvfb
// with the openbox window manager). A minimised viewer asked to open a file comes back on the
// screen; each display has its own viewer socket, also without $XDG_RUNTIME_DIR, so a request
// reaches the viewer on the sender's display only; the socket is gone once the viewer has ended.
// Every check reads the X server: map state, window-manager state and title of the window.

#include "CShellOpenClient.h"
#include "CShellOpenServer.h"
#include "CUserRuntimeDir.h"
#include "QxvWriter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int kPollMs = 100;
constexpr int kStartMs = 30000;
constexpr int kReactMs = 15000;

QString Path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired();) {
        if (done()) {
            return true;
        }
        QThread::msleep(kPollMs);
    }
    return done();
}

// An X server of the test's own on a free display number, with openbox managing its windows.
// Its processes run without a runtime folder and with temporary files in `tempDir`, which
// stands for the /tmp that every login of a user shares.
class XDisplay {
public:
    explicit XDisplay(const QString& tempDir) : m_tempDir(tempDir) {
        m_server.start(QStringLiteral("Xvfb"),
                       {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
        // Xvfb writes the display number it took once it accepts clients.
        QByteArray number;
        for (QDeadlineTimer up(kStartMs); !number.contains('\n') && !up.hasExpired();) {
            m_server.waitForReadyRead(kPollMs);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n')) {
            return;
        }
        m_name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        m_windowManager.setProcessEnvironment(Environment());
        m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
        m_ready = WaitUntil([this] { return Run("wmctrl", {"-m"}).has_value(); }, kStartMs);
    }
    ~XDisplay() {
        for (QProcess* process : {&m_windowManager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Ready() const { return m_ready; }
    const QString& Name() const { return m_name; }

    // The environment of a process on this display.
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", m_name);
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", m_tempDir);
        environment.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        environment.insert("XDG_DATA_HOME", m_home.path() + "/data");
        return environment;
    }

    // A tool's standard output, or nothing when it fails.
    std::optional<QString> Run(const QString& program, const QStringList& arguments) const {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(program, arguments);
        if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0) {
            return std::nullopt;
        }
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    // What the X server says of a top-level window.
    QString MapState(const QString& window) const {
        const QString info = Run("xwininfo", {"-id", window}).value_or(QString());
        const QRegularExpressionMatch state =
            QRegularExpression(QStringLiteral("Map State: (\\w+)")).match(info);
        return state.hasMatch() ? state.captured(1) : QString();
    }
    QString Title(const QString& window) const {
        return Run("xdotool", {"getwindowname", window}).value_or(QString()).trimmed();
    }
    // The window manager's word: "Normal" or "Iconic" (ICCCM WM_STATE), and whether the window
    // is hidden (EWMH _NET_WM_STATE).
    bool Iconic(const QString& window) const {
        const QString state =
            Run("xprop", {"-id", window, "WM_STATE", "_NET_WM_STATE"}).value_or(QString());
        return !state.contains("window state: Normal") || state.contains("_NET_WM_STATE_HIDDEN");
    }
    bool OnScreen(const QString& window) const {
        return MapState(window) == "IsViewable" && !Iconic(window);
    }

private:
    QString m_tempDir;
    QTemporaryDir m_home;
    QProcess m_server;
    QProcess m_windowManager;
    QString m_name;
    bool m_ready = false;
};

// This process's environment as a process on that display has it, while the object lives:
// what the open-request client reads to find the viewer's socket.
class ScopedDisplayEnvironment {
public:
    explicit ScopedDisplayEnvironment(const XDisplay& display) {
        const QProcessEnvironment environment = display.Environment();
        for (const char* name : kNames) {
            m_saved.emplace_back(name, qgetenv(name));
            if (environment.contains(name)) {
                qputenv(name, environment.value(name).toLocal8Bit());
            } else {
                qunsetenv(name);
            }
        }
    }
    ~ScopedDisplayEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        }
    }
    ScopedDisplayEnvironment(const ScopedDisplayEnvironment&) = delete;
    ScopedDisplayEnvironment& operator=(const ScopedDisplayEnvironment&) = delete;

private:
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                             "TMPDIR"};
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// The real viewer on a display, started with a file.
class Viewer {
public:
    Viewer(const XDisplay& display, const QString& file) : m_display(display) {
        QProcessEnvironment environment = display.Environment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(QXV_READER_PATH), {file});
        const QString pid = QString::number(m_process.processId());
        WaitUntil(
            [&] {
                const QString found =
                    display
                        .Run("xdotool", {"search", "--all", "--onlyvisible", "--pid", pid, "--name",
                                         "^QXV-Reader - "})
                        .value_or(QString())
                        .trimmed();
                m_window = found.contains('\n') ? QString() : found;
                return !m_window.isEmpty() && Shows(file);
            },
            kStartMs);
    }
    ~Viewer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    const QString& Window() const { return m_window; }
    QProcess& Process() { return m_process; }

    // The title shows this file, i.e. the viewer opened it.
    bool Shows(const QString& file) const {
        return m_display.Title(m_window) == "QXV-Reader - " + QFileInfo(file).fileName();
    }

private:
    const XDisplay& m_display;
    QProcess m_process;
    QString m_window;
};

class OpenRequestOnXvfb : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"first.qxv", "second.qxv", "third.qxv"}) {
            const std::filesystem::path path =
                std::filesystem::path(m_files.path().toStdString()) / name;
            qxvtest::QxvWriter{u"[FMS]", u"Visible=0", u"Back=8421504"}.Save(path);
            m_paths.append(Path(path));
        }
    }

    // Sends the request as another process on that display does: to the socket its
    // environment names.
    static CShellOpenClient::Result SendOpen(const XDisplay& display, const QString& file) {
        const ScopedDisplayEnvironment environment(display);
        return CShellOpenClient::SendOpen(ProgramName(), file);
    }

    // The socket the viewer on that display listens on.
    static QString SocketPath(const XDisplay& display) {
        const ScopedDisplayEnvironment environment(display);
        return CShellOpenServer::SocketPath(ProgramName());
    }

    static QString ProgramName() {
        return QFileInfo(QStringLiteral(QXV_READER_PATH)).completeBaseName();
    }

    QTemporaryDir m_files;
    QStringList m_paths;
    QTemporaryDir m_sharedTemp;
};

// Minimised, then asked to open the file it shows (nothing reloads) or another one: either
// way the window comes back on the screen.
TEST_F(OpenRequestOnXvfb, MinimisedViewerComesBackForEveryRequest) {
    const XDisplay display(m_sharedTemp.path());
    ASSERT_TRUE(display.Ready()) << "no Xvfb with openbox";
    Viewer viewer(display, m_paths[0]);
    ASSERT_FALSE(viewer.Window().isEmpty()) << "the viewer's window never showed";
    ASSERT_TRUE(WaitUntil([&] { return display.OnScreen(viewer.Window()); }, kReactMs));

    struct Case {
        const char* what;
        QString file;
    };
    for (const Case& c : {Case{"the file shown", m_paths[0]}, Case{"another file", m_paths[1]}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(display.Run("xdotool", {"windowminimize", "--sync", viewer.Window()}));
        ASSERT_TRUE(WaitUntil([&] { return display.Iconic(viewer.Window()); }, kReactMs));
        ASSERT_NE(display.MapState(viewer.Window()), "IsViewable");

        ASSERT_EQ(SendOpen(display, c.file), CShellOpenClient::Result::Accepted);
        EXPECT_TRUE(WaitUntil([&] { return display.OnScreen(viewer.Window()); }, kReactMs))
            << "map state " << display.MapState(viewer.Window()).toStdString();
        EXPECT_TRUE(WaitUntil([&] { return viewer.Shows(c.file); }, kReactMs))
            << display.Title(viewer.Window()).toStdString();
    }
}

// Two viewers of one user on two displays, neither with a runtime folder: each display's
// requests reach its own viewer. Closed, a viewer leaves no socket behind.
TEST_F(OpenRequestOnXvfb, EachDisplayHasItsOwnViewerAndSocket) {
    const XDisplay first(m_sharedTemp.path());
    const XDisplay second(m_sharedTemp.path());
    ASSERT_TRUE(first.Ready() && second.Ready()) << "no Xvfb with openbox";
    Viewer onFirst(first, m_paths[0]);
    Viewer onSecond(second, m_paths[0]);
    ASSERT_FALSE(onFirst.Window().isEmpty());
    ASSERT_FALSE(onSecond.Window().isEmpty());

    const QString firstSocket = SocketPath(first);
    const QString secondSocket = SocketPath(second);
    EXPECT_NE(firstSocket.toStdString(), secondSocket.toStdString());
    ASSERT_TRUE(
        WaitUntil([&] { return QFileInfo::exists(firstSocket) && QFileInfo::exists(secondSocket); },
                  kStartMs))
        << firstSocket.toStdString() << " " << secondSocket.toStdString();
    // The fallback folder is this user's alone.
    EXPECT_TRUE(CUserRuntimeDir::IsPrivateToUser(QFileInfo(firstSocket).path()));

    ASSERT_EQ(SendOpen(first, m_paths[1]), CShellOpenClient::Result::Accepted);
    EXPECT_TRUE(WaitUntil([&] { return onFirst.Shows(m_paths[1]); }, kReactMs));
    ASSERT_EQ(SendOpen(second, m_paths[2]), CShellOpenClient::Result::Accepted);
    EXPECT_TRUE(WaitUntil([&] { return onSecond.Shows(m_paths[2]); }, kReactMs));
    EXPECT_TRUE(onFirst.Shows(m_paths[1])) << first.Title(onFirst.Window()).toStdString();

    // Closed from its window manager, as its close box does.
    ASSERT_TRUE(first.Run("wmctrl", {"-i", "-c", onFirst.Window()}));
    ASSERT_TRUE(onFirst.Process().waitForFinished(kReactMs));
    EXPECT_EQ(onFirst.Process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(firstSocket));
    EXPECT_TRUE(QFileInfo::exists(secondSocket));
    // The other display's viewer still answers, and only for its display.
    EXPECT_EQ(SendOpen(first, m_paths[2]), CShellOpenClient::Result::NoInstance);
    EXPECT_EQ(SendOpen(second, m_paths[1]), CShellOpenClient::Result::Accepted);
    EXPECT_TRUE(WaitUntil([&] { return onSecond.Shows(m_paths[1]); }, kReactMs));
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The open-request client's socket needs an application object; no window is opened.
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
