/*
 * CWnd gives each window object one QWidget as its handle and turns that widget's Qt events into
 * window messages. CreateEx fills a CREATESTRUCT, lets PreCreateWindow change it, checks the class
 * in WindowClassRegistry, makes the widget through CreateWidget and links it back to this object
 * with a WndEventBridge. From then on, FromHandle finds the object from the widget, and the
 * bridge's events enter HandleWidgetEvent. SendMessage runs WindowProc at once: it searches the
 * message-map chain and falls back to DefWindowProc, while PostMessage queues the same call for
 * later. A WndHostWidget paints through DispatchPaint, which sends WM_ERASEBKGND then WM_PAINT,
 * and its mouse releases are routed as if no window held the mouse; m_nEventDepth lets
 * DestroyWindow defer deleting a widget that is still inside its own event.
 */
#include "CWnd.h"

#include "WindowClassRegistry.h"
#include "WindowMessageEvent.h"
#include "WindowSystemPump.h"
#include "WndEventBridge.h"
#include "WndHostWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>

IMPLEMENT_DYNAMIC(CWnd, CObject)

namespace {
// All four edges move by the same amount, so the size is kept: {10,20,110,70} offset by (5,-5)
// becomes {15,15,115,65}.
void OffsetBy(LPRECT lpRect, int dx, int dy) {
    lpRect->left += dx;
    lpRect->right += dx;
    lpRect->top += dy;
    lpRect->bottom += dy;
}
} // namespace

// SetWindowPos compares against these two objects only by address; nothing inside them is read.
const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom;

// The root of every message map: owner-draw requests that a parent leaves alone go back to the
// control they are about.
const MessageMap* CWnd::GetThisMessageMap() {
    // The empty last entry has a null pfnDispatch, which stops OnWndMsg's scan of this table.
    static constexpr MessageMapEntry kEntries[] = {
        ON_WM_DRAWITEM<&CWnd::OnDrawItem>(),
        ON_WM_MEASUREITEM<&CWnd::OnMeasureItem>(),
        ON_WM_COMPAREITEM<&CWnd::OnCompareItem>(),
        MessageMapEntry{},
    };
    // With no base map, OnWndMsg's walk up the chain of maps ends at this one.
    static constexpr MessageMap kMap{nullptr, kEntries};
    return &kMap;
}

const MessageMap* CWnd::GetMessageMap() const {
    return GetThisMessageMap();
}

CWnd::CWnd() = default;

// When the window was never created or is already gone, DestroyWindow returns FALSE and does
// nothing.
CWnd::~CWnd() {
    CWnd::DestroyWindow();
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (hWnd == nullptr) {
        return nullptr;
    }
    // The owner is found through the WndEventBridge that CreateEx makes as a direct child of the
    // widget; a widget without such a child gives null.
    const auto* bridge = hWnd->findChild<WndEventBridge*>(QString(), Qt::FindDirectChildrenOnly);
    return bridge != nullptr ? bridge->Owner() : nullptr;
}

// ---- creation and destruction

BOOL CWnd::Create(const QString& className, const QString& windowName, DWORD dwStyle,
                  const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, className, windowName, dwStyle, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, const QString& className, const QString& windowName,
                    DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    // Each object holds at most one widget, so creating a live window again fails and leaves it as
    // it is.
    if (m_hWnd != nullptr) {
        return FALSE;
    }
    CREATESTRUCT cs;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = dwStyle;
    cs.dwExStyle = dwExStyle;
    cs.x = rect.left;
    cs.y = rect.top;
    // The size comes from the rectangle: {10,20,110,70} gives cx 100 and cy 50. A reversed
    // rectangle gives a negative size, which is clamped to 0 when the geometry is set.
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
    cs.nID = nID;
    // PreCreateWindow may rewrite any field, class and parent included, so every later step reads
    // cs and not the arguments.
    if (!PreCreateWindow(cs)) {
        return FALSE;
    }
    const WNDCLASS* wndClass = WindowClassRegistry::Find(cs.lpszClass);
    // A WS_CHILD window must have a parent widget; without one, creation fails before any widget
    // exists.
    if (wndClass == nullptr || ((cs.style & WS_CHILD) != 0 && cs.hwndParent == nullptr)) {
        return FALSE;
    }
    QWidget* widget = CreateWidget(cs.hwndParent, cs);
    if (widget == nullptr) {
        return FALSE;
    }
    m_hWnd = widget;
    m_nID = cs.nID;
    m_dwStyle = cs.style;
    m_dwExStyle = cs.dwExStyle;
    m_nClassStyle = wndClass->style;
    // Only a WndHostWidget is painted through DispatchPaint and gets the release routing; a widget
    // from an overridden CreateWidget keeps Qt's own painting.
    m_bPaintsItself = dynamic_cast<WndHostWidget*>(widget) != nullptr;
    m_bErasePending = true;
    // The bridge exists before SetWindowText and WM_CREATE run, so FromHandle already finds this
    // object inside OnCreate.
    m_pBridge = new WndEventBridge(this, widget);
    widget->setGeometry(cs.x, cs.y, std::max(0, cs.cx), std::max(0, cs.cy));
    SetWindowText(cs.lpszName);

    // A WM_CREATE handler that returns -1 cancels creation: the widget is destroyed and CreateEx
    // fails.
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // The WM_CREATE handler may have destroyed the window itself without returning -1.
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    // The first WM_SIZE is sent at once, with (-1,-1) as the old size, so OnSize sees the starting
    // client size before the window is shown; SendResize also clears Qt's pending resize, so no
    // second one follows.
    SendResize(QSize(-1, -1));
    // Without WS_VISIBLE a window stays hidden until shown, even when its parent, not shown
    // yet, is shown later (Qt would show such a child along with its parent).
    m_hWnd->setVisible((m_dwStyle & WS_VISIBLE) != 0);
    return TRUE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}

QWidget* CWnd::CreateWidget(QWidget* pParentWidget, const CREATESTRUCT&) {
    return new WndHostWidget(pParentWidget);
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    // Both handles are cleared before the widget goes, so any call on this object made during the
    // deletion finds no window and returns early.
    QWidget* widget = m_hWnd;
    m_pBridge->Detach();
    m_pBridge = nullptr;
    m_hWnd = nullptr;
    // Whatever the widget signals while it goes (a list clearing its selection) must not
    // reach a window object that may be half destroyed.
    widget->blockSignals(true);
    // HandleWidgetEvent counts m_nEventDepth; above zero, deleting at once would free a widget
    // that Qt's event dispatch still holds.
    if (m_nEventDepth > 0) {
        // Destroyed from inside one of its own events: Qt is still using the widget.
        widget->hide();
        widget->deleteLater();
    } else {
        delete widget;
    }
    return TRUE;
}

// The handles are dropped without touching the widget or the bridge, which are already going;
// after this, every call finds no window.
void CWnd::OnWidgetDestroyed() {
    m_pBridge = nullptr;
    m_hWnd = nullptr;
}

// ---- visibility, geometry, stacking

BOOL CWnd::ShowWindow(int nCmdShow) {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    // The result is the earlier WS_VISIBLE bit, not Qt's visibility, so a styled-visible child of
    // a hidden parent counts as visible.
    const BOOL wasVisible = (m_dwStyle & WS_VISIBLE) != 0 ? TRUE : FALSE;
    switch (nCmdShow) {
    case SW_HIDE:
        m_dwStyle &= ~WS_VISIBLE;
        m_hWnd->hide();
        break;
    case SW_SHOWMAXIMIZED:
        m_dwStyle |= WS_VISIBLE;
        m_hWnd->showMaximized();
        break;
    case SW_RESTORE:
        // Back from the task bar to the size it had (maximised stays maximised); a window
        // that is not minimised leaves its maximised size.
        m_dwStyle |= WS_VISIBLE;
        // A window that is minimised and maximised comes back maximised; a maximised window that
        // is not minimised goes back to its normal size.
        m_hWnd->setWindowState(m_hWnd->isMinimized()
                                   ? m_hWnd->windowState() & ~Qt::WindowMinimized
                                   : m_hWnd->windowState() & ~Qt::WindowMaximized);
        m_hWnd->show();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        m_dwStyle |= WS_VISIBLE;
        m_hWnd->showMinimized();
        break;
    // Every other command, such as SW_SHOW or SW_SHOWNORMAL, shows the window in its current
    // state.
    default:
        m_dwStyle |= WS_VISIBLE;
        m_hWnd->show();
        break;
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
    return m_hWnd != nullptr && m_hWnd->isVisible();
}

// The repaint flag is ignored, because Qt repaints a moved or resized widget by itself.
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL) {
    if (m_hWnd != nullptr) {
        ApplyGeometry(x, y, nWidth, nHeight);
    }
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    if (lpRect != nullptr) {
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                   lpRect->bottom - lpRect->top, bRepaint);
    }
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    const QRect current = m_hWnd->geometry();
    const bool move = (nFlags & SWP_NOMOVE) == 0;
    const bool size = (nFlags & SWP_NOSIZE) == 0;
    // SWP_NOMOVE keeps the current position and SWP_NOSIZE keeps the current size: with
    // SWP_NOMOVE, (0,0,300,200) leaves x and y as they are and makes the window 300 by 200.
    ApplyGeometry(move ? x : current.x(), move ? y : current.y(), size ? cx : current.width(),
                  size ? cy : current.height());
    if ((nFlags & SWP_NOZORDER) == 0) {
        // A null insert-after counts as wndTop. A window object with no widget leaves the stacking
        // order unchanged.
        if (pWndInsertAfter == nullptr || pWndInsertAfter == &wndTop) {
            m_hWnd->raise();
        } else if (pWndInsertAfter == &wndBottom) {
            m_hWnd->lower();
        } else if (pWndInsertAfter->m_hWnd != nullptr) {
            m_hWnd->stackUnder(pWndInsertAfter->m_hWnd);
        }
    }
    // When both flags are set, SWP_SHOWWINDOW wins.
    if ((nFlags & SWP_SHOWWINDOW) != 0) {
        ShowWindow(SW_SHOW);
    } else if ((nFlags & SWP_HIDEWINDOW) != 0) {
        ShowWindow(SW_HIDE);
    }
    return TRUE;
}

void CWnd::BringWindowToTop() {
    if (m_hWnd != nullptr) {
        m_hWnd->raise();
    }
}

// The caller must make sure the widget exists. Negative sizes are clamped to 0.
void CWnd::ApplyGeometry(int x, int y, int cx, int cy) {
    const QSize oldSize = m_hWnd->size();
    m_hWnd->setGeometry(x, y, std::max(0, cx), std::max(0, cy));
    // Qt defers the resize of a hidden widget until it is shown; the window's WM_SIZE must
    // arrive now, as the caller relies on the new layout at once.
    if (m_hWnd->testAttribute(Qt::WA_PendingResizeEvent)) {
        // When the size is unchanged, only the pending flag is cleared, so showing the window
        // later sends no stale resize.
        if (m_hWnd->size() != oldSize) {
            SendResize(oldSize);
        } else {
            m_hWnd->setAttribute(Qt::WA_PendingResizeEvent, false);
        }
    }
}

// The flag is cleared first so Qt sends no second resize on show; the event goes to the widget,
// and OnWidgetEvent turns it into WM_SIZE.
void CWnd::SendResize(const QSize& oldSize) {
    m_hWnd->setAttribute(Qt::WA_PendingResizeEvent, false);
    QResizeEvent event(m_hWnd->size(), oldSize);
    QCoreApplication::sendEvent(m_hWnd, &event);
}

// The client rectangle always starts at (0,0); with no widget it stays empty.
void CWnd::GetClientRect(LPRECT lpRect) const {
    if (lpRect == nullptr) {
        return;
    }
    *lpRect = RECT{};
    if (m_hWnd != nullptr) {
        lpRect->right = m_hWnd->width();
        lpRect->bottom = m_hWnd->height();
    }
}

// This is the client area in screen coordinates; no frame is added.
void CWnd::GetWindowRect(LPRECT lpRect) const {
    GetClientRect(lpRect);
    ClientToScreen(lpRect);
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
    if (lpRect != nullptr && m_hWnd != nullptr) {
        const QPoint origin = m_hWnd->mapToGlobal(QPoint(0, 0));
        OffsetBy(lpRect, -origin.x(), -origin.y());
    }
}

void CWnd::ScreenToClient(POINT* lpPoint) const {
    if (lpPoint != nullptr && m_hWnd != nullptr) {
        const QPoint local = m_hWnd->mapFromGlobal(QPoint(lpPoint->x, lpPoint->y));
        *lpPoint = POINT{local.x(), local.y()};
    }
}

void CWnd::ClientToScreen(LPRECT lpRect) const {
    if (lpRect != nullptr && m_hWnd != nullptr) {
        const QPoint origin = m_hWnd->mapToGlobal(QPoint(0, 0));
        OffsetBy(lpRect, origin.x(), origin.y());
    }
}

void CWnd::ClientToScreen(POINT* lpPoint) const {
    if (lpPoint != nullptr && m_hWnd != nullptr) {
        const QPoint global = m_hWnd->mapToGlobal(QPoint(lpPoint->x, lpPoint->y));
        *lpPoint = POINT{global.x(), global.y()};
    }
}

// ---- painting

void CWnd::Invalidate(BOOL bErase) {
    InvalidateRect(nullptr, bErase);
}

// With bErase the next paint erases everything. Without it, the area is recorded, and
// DispatchPaint skips erasing only when the whole painted region lies inside such areas.
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    if (m_hWnd == nullptr) {
        return;
    }
    const QRect area = lpRect != nullptr
                           ? QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                                   lpRect->bottom - lpRect->top)
                           : m_hWnd->rect();
    if (bErase) {
        m_bErasePending = true;
    } else {
        m_noEraseRegion += area;
    }
    m_hWnd->update(area);
}

void CWnd::UpdateWindow() {
    if (m_hWnd == nullptr || !m_hWnd->isVisible()) {
        return;
    }
    // The pump may destroy this window, so the widget is checked again before repaint draws it at
    // once.
    WindowSystemPump::Run(m_hWnd);
    if (m_hWnd != nullptr) {
        m_hWnd->repaint();
    }
}

void CWnd::DispatchPaint(const QRegion& region) {
    // For example, after Invalidate(FALSE) a paint of the whole window subtracts to an empty
    // region and does not erase. It still erases when a show or resize set m_bErasePending, or
    // when Qt exposed area outside the recorded areas.
    const bool erase = m_bErasePending || !region.subtracted(m_noEraseRegion).isEmpty();
    m_bErasePending = false;
    m_noEraseRegion = QRegion();

    QPainter painter(m_hWnd);
    const QRect bounds = region.boundingRect();
    // m_paint holds data only during this call, which is what BeginPaint copies; once it is reset,
    // BeginPaint outside a paint returns a null hdc.
    m_paint.hdc = &painter;
    m_paint.rcPaint = RECT{bounds.left(), bounds.top(), bounds.left() + bounds.width(),
                           bounds.top() + bounds.height()};
    m_paint.fErase = FALSE;
    if (erase) {
        painter.save();
        // A handler returning nonzero has erased. Zero leaves fErase TRUE, so the WM_PAINT handler
        // knows the background is still due. save and restore keep the erase handler's pen and
        // brush changes out of the paint.
        const LRESULT erased = SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&painter), 0);
        painter.restore();
        m_paint.fErase = erased == 0 ? TRUE : FALSE;
    }
    // The erase handler may have destroyed the window.
    if (m_hWnd != nullptr) {
        painter.save();
        SendMessage(WM_PAINT, 0, 0);
        painter.restore();
    }
    m_paint = PAINTSTRUCT{};
}

HDC CWnd::BeginPaint(PAINTSTRUCT* lpPaint) {
    if (lpPaint != nullptr) {
        *lpPaint = m_paint;
    }
    return m_paint.hdc;
}

void CWnd::EndPaint(const PAINTSTRUCT*) {}

// ---- family, text, styles

CWnd* CWnd::GetParent() const {
    // The parent is the object behind the parent widget, or null when that widget has no window
    // object.
    return m_hWnd != nullptr ? FromHandle(m_hWnd->parentWidget()) : nullptr;
}

CWnd* CWnd::GetDlgItem(int nID) const {
    if (m_hWnd == nullptr) {
        return nullptr;
    }
    // Only direct children are searched. When two children share an ID, the first in Qt's child
    // order is returned.
    for (QObject* child : m_hWnd->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        CWnd* wnd = widget != nullptr ? FromHandle(widget) : nullptr;
        if (wnd != nullptr && wnd->GetDlgCtrlID() == nID) {
            return wnd;
        }
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const {
    return m_hWnd != nullptr ? static_cast<int>(m_nID) : 0;
}

// The text is kept even with no widget. ApplyWindowText sets a title only on a top-level widget,
// and GetWindowText reads back through ReadWindowText.
void CWnd::SetWindowText(const QString& text) {
    m_strWindowText = text;
    if (m_hWnd != nullptr) {
        ApplyWindowText(text);
    }
}

void CWnd::GetWindowText(QString& rString) const {
    rString = ReadWindowText();
}

void CWnd::ApplyWindowText(const QString& text) {
    if (m_hWnd->isWindow()) {
        m_hWnd->setWindowTitle(text);
    }
}

QString CWnd::ReadWindowText() const {
    return m_strWindowText;
}

// The result is FALSE when there is no widget or the result equals the old style, for example when
// removing a bit that is not set and adding nothing. StylesChanged runs only on a real change; the
// flags argument is ignored.
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
    const DWORD style = (m_dwStyle & ~dwRemove) | dwAdd;
    if (m_hWnd == nullptr || style == m_dwStyle) {
        return FALSE;
    }
    m_dwStyle = style;
    StylesChanged();
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT) {
    const DWORD style = (m_dwExStyle & ~dwRemove) | dwAdd;
    if (m_hWnd == nullptr || style == m_dwExStyle) {
        return FALSE;
    }
    m_dwExStyle = style;
    StylesChanged();
    return TRUE;
}

// ---- messages

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message is handled at once; with no widget, no handler runs and the result is 0.
    return m_hWnd != nullptr ? WindowProc(message, wParam, lParam) : 0;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    // The queued event reaches OnWidgetEvent later through the widget, where it runs WindowProc; a
    // window destroyed first never handles it.
    QCoreApplication::postEvent(m_hWnd, new WindowMessageEvent(message, wParam, lParam));
    return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Saving and restoring the outer message lets a handler send other messages and still call
    // Default for its own.
    const CurrentMessage outer = m_current;
    m_current = CurrentMessage{message, wParam, lParam};
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = DefWindowProc(message, wParam, lParam);
    }
    m_current = outer;
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // A control's notification goes to the control first, as reflection does.
    if (message == WM_COMMAND && lParam != 0) {
        CWnd* pChild = FromHandle(reinterpret_cast<HWND>(lParam));
        if (pChild != nullptr && pChild != this &&
            pChild->OnChildNotify(message, wParam, lParam, pResult)) {
            return TRUE;
        }
    }
    // The most derived map is searched first, then each base in turn; the first matching entry
    // wins, so a derived entry hides a base one.
    for (const MessageMap* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const MessageMapEntry* entry = map->pEntries; entry->pfnDispatch != nullptr; ++entry) {
            if (entry->nMessage != message) {
                continue;
            }
            // A WM_COMMAND entry must match both the notification code in HIWORD and the ID in
            // LOWORD: MAKEWPARAM(100, 0) matches only ID 100 with code 0.
            if (message == WM_COMMAND &&
                (entry->nCode != HIWORD(wParam) || entry->nID != LOWORD(wParam))) {
                continue;
            }
            *pResult = entry->pfnDispatch(this, wParam, lParam);
            return TRUE;
        }
    }
    return FALSE;
}

// The default handler does nothing and returns 0, so the base OnEraseBkgnd reports 'not erased'
// and OnCreate lets creation go on.
LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) {
    return 0;
}

LRESULT CWnd::Default() {
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

BOOL CWnd::ReflectToChild(CWnd* pChild, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // A window never reflects a message to itself, and a null child counts as not handled.
    return pChild != nullptr && pChild != this &&
           pChild->OnChildNotify(message, wParam, lParam, &result);
}

// ---- default handlers

int CWnd::OnCreate(LPCREATESTRUCT) {
    return static_cast<int>(Default());
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}

void CWnd::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // The drawn control is found from hwndItem. When no control claims the message, or the struct
    // is null, the default runs.
    if (lpDrawItemStruct == nullptr ||
        !ReflectToChild(FromHandle(lpDrawItemStruct->hwndItem), WM_DRAWITEM,
                        static_cast<WPARAM>(nIDCtl), reinterpret_cast<LPARAM>(lpDrawItemStruct))) {
        Default();
    }
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    // The control is found by its ID among direct children, through GetDlgItem.
    if (lpMeasureItemStruct == nullptr ||
        !ReflectToChild(GetDlgItem(nIDCtl), WM_MEASUREITEM, static_cast<WPARAM>(nIDCtl),
                        reinterpret_cast<LPARAM>(lpMeasureItemStruct))) {
        Default();
    }
}

int CWnd::OnCompareItem(int nIDCtl, LPCOMPAREITEMSTRUCT lpCompareItemStruct) {
    if (lpCompareItemStruct != nullptr) {
        CWnd* pChild = FromHandle(lpCompareItemStruct->hwndItem);
        LRESULT result = 0;
        if (pChild != nullptr && pChild != this &&
            pChild->OnChildNotify(WM_COMPAREITEM, static_cast<WPARAM>(nIDCtl),
                                  reinterpret_cast<LPARAM>(lpCompareItemStruct), &result)) {
            // The child's comparison result becomes the return value.
            return static_cast<int>(result);
        }
    }
    return static_cast<int>(Default());
}

// ---- the widget's events

bool CWnd::HandleWidgetEvent(QEvent* event) {
    ++m_nEventDepth;
    const bool consumed = OnWidgetEvent(event);
    --m_nEventDepth;
    return consumed;
}

bool CWnd::OnWidgetEvent(QEvent* event) {
    // A posted message is always consumed, so Qt does nothing more with it.
    if (event->type() == WindowMessageEvent::EventType()) {
        const auto* posted = static_cast<WindowMessageEvent*>(event);
        WindowProc(posted->message(), posted->wParam(), posted->lParam());
        return true;
    }
    switch (event->type()) {
    // Returning false lets Qt process the show as well.
    case QEvent::Show:
        // A window that appears is painted whole, background first, whatever was invalidated
        // while it was hidden.
        m_bErasePending = true;
        return false;
    case QEvent::Resize: {
        m_bErasePending = true;
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        // Each size is cast to WORD, so an 800 by 600 client gives a low word of 800 and a high
        // word of 600.
        SendMessage(WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<WORD>(size.width()), static_cast<WORD>(size.height())));
        return false;
    }
    case QEvent::MouseButtonRelease:
        // Only a WndHostWidget routes releases elsewhere; the release that ends a double-click
        // stays here wherever the pointer is.
        if (m_bPaintsItself && !TakeDoubleClickRelease(static_cast<QMouseEvent*>(event)) &&
            PassReleaseToWindowUnderPointer(static_cast<QMouseEvent*>(event))) {
            return true;
        }
        return DispatchMouse(event);
    case QEvent::MouseButtonDblClick:
        // The flag is set only for a left-button double-click on a CS_DBLCLKS class; any other
        // release goes through the routing.
        m_bDoubleClickReleasePending =
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            (m_nClassStyle & CS_DBLCLKS) != 0;
        return DispatchMouse(event);
    case QEvent::MouseButtonPress:
        // Qt follows the second press of a double-click with the double-click itself.
        m_bDoubleClickReleasePending = false;
        return DispatchMouse(event);
    case QEvent::Paint:
        // Any other widget paints itself through Qt.
        if (!m_bPaintsItself) {
            return false;
        }
        DispatchPaint(static_cast<QPaintEvent*>(event)->region());
        return true;
    default:
        return false;
    }
}

// The release that ends a double-click belongs to the window that got the double-click,
// wherever the pointer is then: what the double-click did (a zoom, a restore) may have moved
// another window under the pointer before the button comes up, and that window did not get
// the click. True when `mouse` is that release.
bool CWnd::TakeDoubleClickRelease(const QMouseEvent* mouse) {
    if (!m_bDoubleClickReleasePending || mouse->button() != Qt::LeftButton) {
        return false;
    }
    // The flag is one-shot: only the first left release after the double-click is claimed.
    m_bDoubleClickReleasePending = false;
    return true;
}

// A plain window does not capture the mouse, so a release belongs to the window under the
// pointer, not to the one that got the press (Qt's implicit grab sends it there). Another
// plain window under the pointer gets it as its own release; a control there (a button, a
// list) acts only on releases that follow its own press, so it gets nothing, nor does a
// window that a modal dialog blocks, nor anything outside the program. True when the release
// is not this window's.
bool CWnd::PassReleaseToWindowUnderPointer(QMouseEvent* mouse) {
    const QPointF global = mouse->globalPosition();
    QWidget* under = QApplication::widgetAt(global.toPoint());
    // Where the window system knows no window (this one is not on screen), a release over the
    // window's own area stays with it.
    if (under == m_hWnd ||
        (under == nullptr && m_hWnd->rect().contains(mouse->position().toPoint()))) {
        return false;
    }
    QWidget* modal = QApplication::activeModalWidget();
    const bool blocked = modal != nullptr && under != modal && !modal->isAncestorOf(under);
    // Only another WndHostWidget gets the release, sent at once as a new event. This window
    // returns true in every such case, so it sends no WM_LBUTTONUP.
    if (dynamic_cast<WndHostWidget*>(under) != nullptr && !blocked) {
        QMouseEvent release(QEvent::MouseButtonRelease, under->mapFromGlobal(global),
                            under->window()->mapFromGlobal(global), global, mouse->button(),
                            mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
        QCoreApplication::sendEvent(under, &release);
    }
    return true;
}

bool CWnd::DispatchMouse(QEvent* event) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Only left-button events become messages; other buttons go on to Qt untouched.
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    UINT message = WM_LBUTTONDOWN;
    if (event->type() == QEvent::MouseButtonRelease) {
        message = WM_LBUTTONUP;
    } else if (event->type() == QEvent::MouseButtonDblClick && (m_nClassStyle & CS_DBLCLKS) != 0) {
        message = WM_LBUTTONDBLCLK;
    }
    UINT flags = 0;
    const Qt::MouseButtons buttons = mouse->buttons();
    // During a release, buttons() no longer holds the button that came up, so WM_LBUTTONUP has
    // MK_LBUTTON clear.
    flags |= buttons.testFlag(Qt::LeftButton) ? MK_LBUTTON : 0;
    flags |= buttons.testFlag(Qt::RightButton) ? MK_RBUTTON : 0;
    flags |= buttons.testFlag(Qt::MiddleButton) ? MK_MBUTTON : 0;
    flags |= mouse->modifiers().testFlag(Qt::ShiftModifier) ? MK_SHIFT : 0;
    flags |= mouse->modifiers().testFlag(Qt::ControlModifier) ? MK_CONTROL : 0;
    const QPoint point = mouse->position().toPoint();
    // Coordinates are cast to WORD, so a point at x = -3, left of the window, gives a low word of
    // 65533. The event returns false, so Qt also handles it.
    SendMessage(message, flags,
                MAKELPARAM(static_cast<WORD>(point.x()), static_cast<WORD>(point.y())));
    return false;
}
