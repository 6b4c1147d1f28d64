#include "XvfbViewer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <iostream>

namespace {

// The sunken edge between the main window's border and the view.
constexpr int kClientEdge = 2;
constexpr int kPollMs = 120;
// Qt reads two presses closer than its double-click interval (400 ms) as a double-click:
// single clicks wait this long after the previous one.
constexpr int kAfterClickMs = 450;

// Without --sync: it waits for the pointer to move, which never happens when it is already
// there (seconds lost); the X server handles the move and the clicks in order anyway.
bool RunXdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

XvfbViewer::XvfbViewer() : m_scratchPath(m_scratch.path()) {
    QDir(m_scratchPath).mkpath("runtime");
    QFile::setPermissions(m_scratchPath + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_CONFIG_HOME", m_scratchPath + "/config");
    environment.insert("XDG_DATA_HOME", m_scratchPath + "/data");
    environment.insert("XDG_RUNTIME_DIR", m_scratchPath + "/runtime");
    m_reader.setProcessEnvironment(environment);
    m_reader.start(QStringLiteral(QXV_READER_PATH), {QStringLiteral(QXV_SAMPLE_PATH)});
    m_started = m_reader.waitForStarted();
}

XvfbViewer::~XvfbViewer() {
    if (m_reader.state() == QProcess::NotRunning) {
        return;
    }
    m_reader.terminate();
    if (!m_reader.waitForFinished(5000)) {
        m_reader.kill();
        m_reader.waitForFinished();
    }
}

QRect XvfbViewer::ViewOnScreen() {
    return QGuiApplication::primaryScreen()->geometry().adjusted(kClientEdge, kClientEdge,
                                                                 -kClientEdge, -kClientEdge);
}

QImage XvfbViewer::Screenshot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

QImage XvfbViewer::WaitForScreen(const std::function<bool(const QImage&)>& shows, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QImage previous;
    QImage shot;
    while (timer.elapsed() < timeoutMs) {
        QThread::msleep(kPollMs);
        shot = Screenshot();
        if (shot == previous && shows(shot)) {
            return shot;
        }
        previous = shot;
    }
    std::cerr << "no settled screen showing the expected state after " << timeoutMs << " ms\n";
    return shot;
}

QImage XvfbViewer::WaitForChangeFrom(const QImage& before, int timeoutMs) {
    return WaitForScreen([&before](const QImage& shot) { return shot != before; }, timeoutMs);
}

bool XvfbViewer::Click(const QPoint& at) {
    QThread::msleep(kAfterClickMs);
    return RunXdotool(
        {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

bool XvfbViewer::DoubleClick(const QPoint& at) {
    QThread::msleep(kAfterClickMs);
    return RunXdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                       "--repeat", "2", "--delay", "80", "1"});
}

void XvfbViewer::Keep(const QImage& shot, const QString& name) {
    shot.save(QStringLiteral(QXV_E2E_ARTIFACTS) + "/" + name + ".png");
}
