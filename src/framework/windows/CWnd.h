#pragma once

// CWnd: a window of the program, over one Qt widget.
//
// The window object and its widget: Create makes the widget (CreateWidget), ties it to the
// object and sends WM_CREATE then WM_SIZE; the handle m_hWnd is that widget. Destroying the
// object destroys the widget and, with it, the widgets of its child windows; when Qt destroys
// a widget first, its window's handle becomes null. Child windows are widgets whose parent is
// the parent window's widget; geometry is in logical pixels, relative to the parent's client
// area.
//
// Messages: each window class binds messages to its handlers in its message map
// (MessageMap.h). SendMessage dispatches at once and returns the handler's LRESULT;
// PostMessage queues a WindowMessageEvent on the widget, dispatched later, in post order,
// through the same map. The widget's own events arrive as the usual messages: a resize as
// WM_SIZE, left-button presses and releases as WM_LBUTTONDOWN and WM_LBUTTONUP, and the second
// press of a double-click as WM_LBUTTONDBLCLK when the window's class has CS_DBLCLKS (as
// WM_LBUTTONDOWN otherwise). A plain window does not capture the mouse: a release goes to the
// plain window under the pointer, wherever the press went (controls, which capture, keep
// theirs). A paint of a plain window arrives as WM_ERASEBKGND (when the background is to be
// erased) followed by WM_PAINT. The background is erased when the window was invalidated with
// erase, or when any part of the paint was not asked for without erase (shown, resized,
// uncovered), as a system invalidation would.
//
// Owner-drawn and notifying controls (WM_DRAWITEM, WM_MEASUREITEM, WM_COMPAREITEM, WM_COMMAND
// from a control) go to the parent; a parent that does not handle them itself reflects them to
// the control's OnChildNotify, so a control class can draw and measure its own items.
//
// Deriving a window class:
// - Supply the widget: override CreateWidget and return a new widget, child of the given
//   parent widget (a QPushButton for a button, a list widget for a list box, a top-level
//   widget for a frame or dialog). The default is a plain widget painted through WM_PAINT.
//   Signals of that widget become notifications to the parent in the same override
//   (SendMessage(WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)m_hWnd) on the parent).
// - Bind messages: DECLARE_MESSAGE_MAP() in the class, BEGIN_MESSAGE_MAP(CMine, CBase) in the
//   source; the table chains to CBase's, so CBase's bindings apply to what CMine leaves out.
// - Default handling: a handler calls the base class's handler (CWnd::OnSize, ...), which
//   runs Default(), the window's DefWindowProc for the message being handled. The widget's own
//   Qt handling of an input or resize event runs after the message has been dispatched.
// - Other Qt events: override OnWidgetEvent, handle what the class needs and pass the rest to
//   the base; return true to keep an event from the widget.
// - Text and styles: override ApplyWindowText/ReadWindowText where the text lives in the
//   widget (a button's caption, an edit's contents), StylesChanged where styles change the
//   widget's look (a sunken edge).

#include "CObject.h"
#include "CPoint.h"
#include "CRect.h"
#include "MessageMap.h"
#include "WindowConstants.h"
#include "WindowStructs.h"

#include <QRegion>
#include <QString>

class QEvent;
class QMouseEvent;
class QSize;
class WndEventBridge;

class CWnd : public CObject {
    DECLARE_DYNAMIC(CWnd)

public:
    CWnd();
    ~CWnd() override;

    // The window's widget; null before Create and after the window is destroyed.
    HWND m_hWnd = nullptr;

    // SetWindowPos's stacking targets: above, or below, every sibling.
    static const CWnd wndTop;
    static const CWnd wndBottom;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The window object of a widget made by Create, or null for any other widget.
    static CWnd* FromHandle(HWND hWnd);

    // Creates the window. className names a registered window class (empty: the default
    // class); rect is in the parent's client coordinates (origin and far corner). A child
    // window (WS_CHILD) needs a parent. Fails when the window exists already, the class is
    // unknown, PreCreateWindow refuses or WM_CREATE answers -1.
    virtual BOOL Create(const QString& className, const QString& windowName, DWORD dwStyle,
                        const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateEx(DWORD dwExStyle, const QString& className, const QString& windowName,
                  DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL DestroyWindow();
    // Called before the window is made; may change the creation parameters. FALSE cancels.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

    // Visibility, geometry and stacking. Each does nothing on a window without a widget.
    // ShowWindow answers whether the window was visible (its own WS_VISIBLE) before.
    BOOL ShowWindow(int nCmdShow);
    // Visible itself and every ancestor.
    BOOL IsWindowVisible() const;
    // Sizes below 0 count as 0. WM_SIZE is sent before these return, hidden or not. Qt
    // repaints whatever a move or resize uncovers, so bRepaint changes nothing.
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void BringWindowToTop();

    // The client area from (0, 0); the window rectangle in screen coordinates. A window's
    // rectangle is its widget's: the frame a window manager adds to a top-level window is not
    // counted.
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void ScreenToClient(LPRECT lpRect) const;
    void ScreenToClient(POINT* lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ClientToScreen(POINT* lpPoint) const;

    // Schedules a paint of the client area (or of lpRect); with bErase the background is
    // erased first.
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    // Paints a shown window now, without running any posted message, as the system's
    // UpdateWindow does. The window system's own notifications are handled first
    // (WindowSystemPump), so a window just shown is on screen to be painted even while the
    // program is busy, and windows it uncovered meanwhile are repainted.
    void UpdateWindow();

    CWnd* GetParent() const;
    // The direct child window with that control id, or null.
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;

    void SetWindowText(const QString& text);
    void GetWindowText(QString& rString) const;

    DWORD GetStyle() const { return m_dwStyle; }
    DWORD GetExStyle() const { return m_dwExStyle; }
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);

    // Synchronous dispatch through the message map; 0 for a window without a widget.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queued dispatch; FALSE for a window without a widget.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The paint in progress (CPaintDC): a null device context outside a paint.
    HDC BeginPaint(PAINTSTRUCT* lpPaint);
    void EndPaint(const PAINTSTRUCT* lpPaint);

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;

    // Message dispatch: the message map first, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The default handling of a message; does nothing for a plain window and answers 0.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // DefWindowProc for the message being handled.
    LRESULT Default();
    // A message about this control, reflected by its parent. TRUE when handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    // Extension points for the widget behind the window (see the header comment).
    virtual QWidget* CreateWidget(QWidget* pParentWidget, const CREATESTRUCT& cs);
    virtual bool OnWidgetEvent(QEvent* event);
    virtual void ApplyWindowText(const QString& text);
    virtual QString ReadWindowText() const;
    virtual void StylesChanged() {}

    // Handlers with the default handling, for subclasses to call first or instead.
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnSize(UINT nType, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    // Reflect the request to the control it is about, else default handling.
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    int OnCompareItem(int nIDCtl, LPCOMPAREITEMSTRUCT lpCompareItemStruct);

private:
    friend class WndEventBridge;

    struct CurrentMessage {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };

    bool HandleWidgetEvent(QEvent* event);
    void OnWidgetDestroyed();
    bool TakeDoubleClickRelease(const QMouseEvent* mouse);
    bool PassReleaseToWindowUnderPointer(QMouseEvent* mouse);
    bool DispatchMouse(QEvent* event);
    void DispatchPaint(const QRegion& region);
    void ApplyGeometry(int x, int y, int cx, int cy);
    void SendResize(const QSize& oldSize);
    BOOL ReflectToChild(CWnd* pChild, UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_nID = 0;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    UINT m_nClassStyle = 0;
    QString m_strWindowText;
    WndEventBridge* m_pBridge = nullptr;
    bool m_bPaintsItself = false; // a plain window painted through WM_PAINT
    // It got a double-click whose release is still to come: that release is its own.
    bool m_bDoubleClickReleasePending = false;
    int m_nEventDepth = 0; // widget events being handled right now
    bool m_bErasePending = true;
    QRegion m_noEraseRegion;
    PAINTSTRUCT m_paint;
    CurrentMessage m_current;
};
