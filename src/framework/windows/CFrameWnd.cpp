#include "CFrameWnd.h"

#include "CAppIcon.h"
#include "CDC.h"
#include "CDocTemplate.h"
#include "CDocument.h"
#include "CPaintDC.h"
#include "CView.h"
#include "CWinApp.h"
#include "ResourceModule.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QUrl>
#include <QWidget>
#include <QWindowStateChangeEvent>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

// clang-format off
BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_SIZE<&CFrameWnd::OnSize>(),
    ON_WM_PAINT<&CFrameWnd::OnPaint>(),
END_MESSAGE_MAP()
// clang-format on

namespace {
QStringList LocalFilesOf(const QMimeData* mimeData) {
    QStringList paths;
    if (mimeData == nullptr) {
        return paths;
    }
    for (const QUrl& url : mimeData->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}
} // namespace

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
    // The view object goes with the frame object; its widget went with the frame's.
    delete m_pViewActive;
    m_pViewActive = nullptr;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                          CCreateContext* pContext) {
    // The base title is the first field of the resource string.
    m_strTitle = ResourceModule::LoadString(nIDResource).section(u'\n', 0, 0);
    const RECT rect{0, 0, 640, 480};
    if (!CreateEx(0, QString(), m_strTitle, dwDefaultStyle & ~WS_VISIBLE, rect, pParentWnd, 0)) {
        return FALSE;
    }
    m_rcNormalPosition = m_hWnd->geometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if ((GetStyle() & WS_MAXIMIZE) != 0 && screen != nullptr) {
        // A frame made maximised is maximised from the start, so that showing it shows it
        // maximised, and starts at its final size, so that its view lays out once. It has
        // no rectangle of its own yet: restored, it takes the default one, three quarters of
        // the screen each way, in the middle, where its title bar is in reach.
        const QRect area = screen->availableGeometry();
        m_rcNormalPosition = QRect(0, 0, area.width() * 3 / 4, area.height() * 3 / 4);
        m_rcNormalPosition.moveCenter(area.center());
        MoveWindow(area.x(), area.y(), area.width(), area.height());
        m_hWnd->setWindowState(Qt::WindowMaximized);
    }
    m_hWnd->setWindowIcon(CAppIcon::ProgramIcon());
    if (pContext != nullptr && !CreateView(pContext)) {
        DestroyWindow();
        return FALSE;
    }
    RecalcLayout();
    return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if ((cs.style & FWS_ADDTOTITLE) != 0) {
        cs.style |= FWS_PREFIXTITLE;
    }
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

QWidget* CFrameWnd::CreateWidget(QWidget*, const CREATESTRUCT& cs) {
    // A top-level window even when an owner is given: frames are never children.
    QWidget* widget = CWnd::CreateWidget(nullptr, cs);
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    return widget;
}

BOOL CFrameWnd::CreateView(CCreateContext* pContext) {
    if (pContext->m_pNewViewClass == nullptr) {
        return FALSE;
    }
    CObject* object = pContext->m_pNewViewClass->CreateObject();
    auto* pView = dynamic_cast<CView*>(object);
    if (pView == nullptr) {
        delete object;
        return FALSE;
    }
    if (!pView->Create(QString(), QString(), WS_CHILD | WS_VISIBLE, RECT{}, this,
                       AFX_IDW_PANE_FIRST)) {
        delete pView;
        return FALSE;
    }
    m_pViewActive = pView;
    if (pContext->m_pCurrentDoc != nullptr) {
        pContext->m_pCurrentDoc->AddView(pView);
    }
    return TRUE;
}

CDocument* CFrameWnd::GetActiveDocument() const {
    return m_pViewActive != nullptr ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    if ((GetStyle() & FWS_ADDTOTITLE) == 0) {
        return;
    }
    const CDocument* pDoc = GetActiveDocument();
    if (!bAddToTitle || pDoc == nullptr) {
        SetWindowText(m_strTitle);
        return;
    }
    const QString separator = QStringLiteral(" - ");
    SetWindowText((GetStyle() & FWS_PREFIXTITLE) != 0 ? pDoc->GetTitle() + separator + m_strTitle
                                                      : m_strTitle + separator + pDoc->GetTitle());
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
    if (m_hWnd == nullptr) {
        return;
    }
    if (nCmdShow == -1) {
        // A hidden frame is shown and a minimised one restored: brought forward, it must be
        // seen.
        if (!m_hWnd->isVisible()) {
            nCmdShow = SW_SHOW;
        } else if (m_hWnd->isMinimized()) {
            nCmdShow = SW_RESTORE;
        }
    }
    if (nCmdShow != -1) {
        ShowWindow(nCmdShow);
    }
    BringWindowToTop();
    m_hWnd->activateWindow();
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
    if (m_pViewActive != nullptr) {
        m_pViewActive->OnInitialUpdate();
    }
    OnUpdateFrameTitle(pDoc != nullptr);
    if (bMakeVisible) {
        ActivateFrame();
    }
}

void CFrameWnd::RecalcLayout() {
    if (m_hWnd == nullptr || m_pViewActive == nullptr) {
        return;
    }
    RECT client;
    GetClientRect(&client);
    const int edge = (GetExStyle() & WS_EX_CLIENTEDGE) != 0 ? CX_CLIENTEDGE : 0;
    m_pViewActive->MoveWindow(client.left + edge, client.top + edge,
                              client.right - client.left - 2 * edge,
                              client.bottom - client.top - 2 * edge);
}

void CFrameWnd::DragAcceptFiles(BOOL bAccept) {
    if (m_hWnd != nullptr) {
        m_hWnd->setAcceptDrops(bAccept != FALSE);
    }
}

BOOL CFrameWnd::OnCmdMsg(UINT nID) {
    if (m_pViewActive != nullptr && m_pViewActive->OnCmdMsg(nID)) {
        return TRUE;
    }
    LRESULT result = 0;
    if (CWnd::OnWndMsg(WM_COMMAND, nID, 0, &result)) {
        return TRUE;
    }
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr && pApp->OnCmdMsg(nID);
}

BOOL CFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND && lParam == 0) {
        *pResult = 0;
        return OnCmdMsg(LOWORD(wParam));
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

void CFrameWnd::OnDropFiles(const QStringList& paths) {
    ActivateFrame();
    CWinApp* pApp = AfxGetApp();
    for (const QString& path : paths) {
        if (pApp != nullptr) {
            pApp->OpenDocumentFile(path);
        }
    }
}

void CFrameWnd::OnSize(UINT, int, int) {
    RecalcLayout();
}

void CFrameWnd::OnPaint() {
    CPaintDC dc(this);
    if (dc.m_hDC == nullptr || (GetExStyle() & WS_EX_CLIENTEDGE) == 0) {
        return;
    }
    // The sunken edge around the view.
    QStyleOptionFrame option;
    option.initFrom(m_hWnd);
    option.rect = m_hWnd->rect();
    option.lineWidth = CX_CLIENTEDGE / 2;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.frameShape = QFrame::StyledPanel;
    m_hWnd->style()->drawPrimitive(QStyle::PE_Frame, &option, dc.m_hDC, m_hWnd);
}

void CFrameWnd::OnClose() {
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == this) {
        // Documents are never modified here, so nothing is asked and nothing written.
        pApp->CloseAllDocuments(FALSE);
        pApp->m_pMainWnd = nullptr;
        QCoreApplication::quit();
        return;
    }
    DestroyWindow();
}

bool CFrameWnd::OnWidgetEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (LocalFilesOf(drag->mimeData()).isEmpty()) {
            return false;
        }
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = LocalFilesOf(drop->mimeData());
        if (paths.isEmpty()) {
            return false;
        }
        drop->acceptProposedAction();
        OnDropFiles(paths);
        return true;
    }
    case QEvent::Close:
        event->ignore();
        OnClose();
        return true;
    case QEvent::Move:
    case QEvent::Resize:
        KeepNormalPosition();
        return CWnd::OnWidgetEvent(event);
    case QEvent::WindowStateChange:
        if ((static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized) != 0 &&
            !IsMaximisedOrMinimised()) {
            RestoreNormalPosition();
        }
        return CWnd::OnWidgetEvent(event);
    default:
        return CWnd::OnWidgetEvent(event);
    }
}

bool CFrameWnd::IsMaximisedOrMinimised() const {
    return (m_hWnd->windowState() &
            (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) != 0;
}

// A normal window's rectangle is remembered only while the whole window, title bar included,
// lies on the screen: a window manager that restores a window to the screen's full size
// leaves its title bar out of reach, and that is no place to return to.
void CFrameWnd::KeepNormalPosition() {
    const QScreen* screen = m_hWnd->screen();
    if (m_hWnd->isVisible() && !IsMaximisedOrMinimised() && screen != nullptr &&
        screen->availableGeometry().contains(m_hWnd->frameGeometry())) {
        m_rcNormalPosition = m_hWnd->geometry();
    }
}

// Leaving the maximised state, the window goes back to its normal rectangle, whatever size
// the window system gives it.
void CFrameWnd::RestoreNormalPosition() {
    if (!m_rcNormalPosition.isEmpty()) {
        MoveWindow(m_rcNormalPosition.x(), m_rcNormalPosition.y(), m_rcNormalPosition.width(),
                   m_rcNormalPosition.height());
    }
}
