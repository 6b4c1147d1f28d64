#pragma once

// XvfbViewer: the real qxv-reader on the bundled sample, running on the X display of the test
// (Xvfb), driven with xdotool and watched through screenshots of the whole screen.
//
// No window manager runs there, so the maximised window covers the screen without
// decoration, and screen coordinates are window coordinates.

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class XvfbViewer {
public:
    // Starts the viewer with its settings and runtime files in a scratch folder.
    XvfbViewer();
    ~XvfbViewer();
    XvfbViewer(const XvfbViewer&) = delete;
    XvfbViewer& operator=(const XvfbViewer&) = delete;

    bool Started() const { return m_started; }
    // The view's client area on the screen: the screen less the frame's sunken edge.
    static QRect ViewOnScreen();
    const QString& ScratchDir() const { return m_scratchPath; }

    static QImage Screenshot();
    // Screenshots until `shows` holds on two alike in a row: the program has reacted and
    // finished painting. The last screenshot when that does not happen within `timeoutMs`.
    static QImage WaitForScreen(const std::function<bool(const QImage&)>& shows,
                                int timeoutMs = 20000);
    // Screenshots until one differs from `before` and the next is alike.
    static QImage WaitForChangeFrom(const QImage& before, int timeoutMs = 20000);

    // Mouse actions at a screen point; false when xdotool fails.
    static bool Click(const QPoint& at);
    static bool DoubleClick(const QPoint& at);

    // Keeps a screenshot in the build folder's artifacts as NAME.png.
    static void Keep(const QImage& shot, const QString& name);

private:
    QTemporaryDir m_scratch;
    QString m_scratchPath;
    QProcess m_reader;
    bool m_started = false;
};
