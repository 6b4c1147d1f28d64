/*
 * Puts a CWnd on screen and reads back what it shows: ShowTopLevel creates and shows the window,
 * waits until it is exposed and flushes events; ScreenPixels flushes again and grabs the top-level
 * window, and ChildPixels crops that grab to a child's area.
 */
#include "WindowFixtures.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <stdexcept>

namespace fixtures {

void ProcessPending() {
    // Three rounds let events posted while handling one round be delivered by the next.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void ShowTopLevel(CWnd& window, int width, int height) {
    if (!window.CreateEx(0, QString(), QStringLiteral("test window"), 0, CRect(0, 0, width, height),
                         nullptr, 0)) {
        throw std::runtime_error("cannot create the top-level window");
    }
    window.ShowWindow(SW_SHOW);
    if (!QTest::qWaitForWindowExposed(window.m_hWnd)) {
        throw std::runtime_error("the top-level window is not exposed");
    }
    ProcessPending();
}

QImage ScreenPixels(const CWnd& topLevel) {
    ProcessPending();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(topLevel.m_hWnd->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage ChildPixels(const CWnd& topLevel, const CWnd& child) {
    // mapTo needs the top-level widget to be an ancestor of the child's widget.
    const QPoint origin = child.m_hWnd->mapTo(topLevel.m_hWnd, QPoint(0, 0));
    return ScreenPixels(topLevel).copy(QRect(origin, child.m_hWnd->size()));
}

QWindow* WindowHandle(const CWnd& topLevel) {
    return topLevel.m_hWnd->windowHandle();
}

} // namespace fixtures
