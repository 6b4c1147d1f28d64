#pragma once

// The real qxv-reader on the test's X display (Xvfb) under a window manager (openbox), as a
// user's desktop runs it: windows are decorated, placed and focused by the window manager, so
// a window is found on the screen by what the X server says of it (mapped, viewable, where),
// and keys and the mouse are driven through XTEST with xdotool.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>

// openbox on the display, for the lifetime of the object.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // True once openbox manages the display.
    bool Running() const { return m_running; }

private:
    QTemporaryDir m_home;
    QProcess m_openbox;
    bool m_running = false;
};

// One qxv-reader process with a private settings and runtime folder, answering the test
// window query (the texts of its top-level windows) on a socket in that folder.
class ManagedViewer {
public:
    // `prefix` runs the program through another (setpriv), empty for none; `environment`
    // adds variables ("NAME=value") to the test's own.
    ManagedViewer(const QStringList& arguments, const QStringList& prefix = {},
                  const QStringList& environment = {});
    ~ManagedViewer();
    ManagedViewer(const ManagedViewer&) = delete;
    ManagedViewer& operator=(const ManagedViewer&) = delete;

    bool Started() const { return m_started; }
    QProcess& Process() { return m_process; }
    const QString& RuntimeDir() const { return m_runtimeDir; }

    // What the program says of its top-level windows; empty when it does not answer.
    QJsonArray QueryWindows() const;
    // Sends one request line to the program's test socket; its answer, empty when none.
    QByteArray Ask(const QByteArray& request) const;
    // The program's top-level window that `matches` and that the window system shows (mapped
    // and viewable), once there is one within `timeoutMs`.
    std::optional<QJsonObject>
    WaitForShownWindow(const std::function<bool(const QJsonObject&)>& matches,
                       int timeoutMs = 30000) const;
    // Its message box, as above.
    std::optional<QJsonObject> WaitForMessageBox(int timeoutMs = 30000) const;

private:
    QTemporaryDir m_scratch;
    QString m_runtimeDir;
    QString m_querySocket;
    QProcess m_process;
    bool m_started = false;
};

namespace screen {

// The ids of the windows that the X server maps and shows now (xdotool search --onlyvisible).
QStringList VisibleWindowIds();
// Whether the X server reports the window mapped and viewable (xwininfo).
bool IsViewable(const QString& windowId);
// The window's area on the screen, as the X server has it; empty when it has none.
QRect WindowGeometry(const QString& windowId);
// Gives the window the focus through the window manager, as a click on it would.
bool Activate(const QString& windowId);
// Presses and releases a key through XTEST, as a keyboard does (xdotool key).
bool PressKey(const QString& key);
// Runs xdotool with these arguments; false when it fails.
bool Xdotool(const QStringList& arguments);

} // namespace screen
