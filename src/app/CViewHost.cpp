#include "CViewHost.h"

#include "CDuvedozovoReaderApp.h"
#include "CFrameWnd.h"
#include "RIduzevoderOdorirOzuv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <new>

namespace {
constexpr int kExposeWaitMs = 5000;

void WaitUntilExposed(const QWidget& widget) {
    const QWindow* window = widget.windowHandle();
    if (!widget.isVisible() || window == nullptr) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    while (!window->isExposed() && timer.elapsed() < kExposeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::sendPostedEvents();
}
} // namespace

CViewHost::CViewHost(const CRuntimeClass* pViewClass)
    : m_pTemplate(CDuvedozovoReaderApp::NewDocTemplate(pViewClass)) {
    if (!m_pTemplate) {
        throw std::bad_alloc();
    }
}

CViewHost::~CViewHost() = default;

bool CViewHost::Open(const QString& pathName, bool bMakeVisible) {
    return m_pTemplate->OpenDocumentFile(pathName, bMakeVisible ? TRUE : FALSE) != nullptr;
}

void CViewHost::SetViewSize(QSize size) {
    CFrameWnd* pFrame = Frame();
    const RIduzevoderOdorirOzuv* pView = View();
    if (pFrame == nullptr || pView == nullptr) {
        return;
    }
    QWidget* frameWidget = pFrame->GetSafeHwnd();
    // The window system reports a shown frame's maximised state once it is exposed; leaving
    // that state afterwards would move the frame back to its normal rectangle, undoing the size.
    WaitUntilExposed(*frameWidget);
    frameWidget->setWindowState(frameWidget->windowState() & ~Qt::WindowMaximized);
    pFrame->ModifyStyle(WS_MAXIMIZE, 0);
    QCoreApplication::sendPostedEvents();
    // The frame's client area holds the view and its edge. Leaving the maximised state may
    // move the frame to its normal rectangle after the first measure, so measure again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        CRect rcView;
        pView->GetClientRect(&rcView);
        if (rcView.Width() == size.width() && rcView.Height() == size.height()) {
            return;
        }
        CRect rcFrame;
        pFrame->GetWindowRect(&rcFrame);
        pFrame->MoveWindow(rcFrame.left, rcFrame.top,
                           rcFrame.Width() + size.width() - rcView.Width(),
                           rcFrame.Height() + size.height() - rcView.Height(), TRUE);
        QCoreApplication::sendPostedEvents();
    }
}

CFrameWnd* CViewHost::Frame() const {
    return m_pTemplate->GetOnlyFrame();
}

CDocument* CViewHost::Document() const {
    return m_pTemplate->GetOnlyDocument();
}

RIduzevoderOdorirOzuv* CViewHost::View() const {
    CFrameWnd* pFrame = Frame();
    return pFrame != nullptr ? dynamic_cast<RIduzevoderOdorirOzuv*>(pFrame->GetActiveView())
                             : nullptr;
}
