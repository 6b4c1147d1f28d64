/*
 * A CWnd push button backed by a QPushButton. CreateWidget makes the widget and turns its clicked
 * signal into a WM_COMMAND with BN_CLICKED sent to the parent. OnWidgetEvent takes paint events of
 * owner-drawn buttons and left double-clicks, when the button reports them, before CWnd sees them.
 * Owner drawing goes out as WM_DRAWITEM to the parent through SendDrawItem; when that message
 * reaches the button through OnChildNotify, DrawItem does the painting, and without a parent
 * DrawItem is called directly. Text set on the window lands on the QPushButton through
 * ApplyWindowText.
 */
#include "CButton.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::Create(const QString& caption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                     UINT nID) {
    return CWnd::Create(QString(), caption, dwStyle, rect, pParentWnd, nID);
}

// Draws nothing: an owner-drawn button with this DrawItem leaves its area unpainted.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

QWidget* CButton::CreateWidget(QWidget* pParentWidget, const CREATESTRUCT&) {
    auto* button = new QPushButton(pParentWidget);
    // The button takes the mouse itself: a press or release it does not act on (a release
    // dragged off it, the release after a double-click) never reaches the window beneath.
    button->setAttribute(Qt::WA_NoMousePropagation);
    // The button is the connection's context, so the lambda stops being called once the widget is
    // destroyed.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [this] { NotifyParent(BN_CLICKED); });
    return button;
}

void CButton::NotifyParent(UINT nCode) {
    if (CWnd* pParent = GetParent()) {
        // The control ID fills the low 16 bits of wParam and the code the high 16: ID 7 with code
        // 5 gives 0x00050007.
        pParent->SendMessage(
            WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), static_cast<WORD>(nCode)),
            reinterpret_cast<LPARAM>(m_hWnd));
    }
}

bool CButton::OnWidgetEvent(QEvent* event) {
    // Returning true keeps the QPushButton from painting itself over what DrawItem drew.
    if (event->type() == QEvent::Paint && IsOwnerDrawn()) {
        SendDrawItem();
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick && ReportsDoubleClicks() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The second press of a double-click is no click: the button is not pushed, and its
        // release clicks nothing.
        NotifyParent(BN_DOUBLECLICKED);
        return true;
    }
    return CWnd::OnWidgetEvent(event);
}

void CButton::SendDrawItem() {
    // Null when the widget is no QAbstractButton; the button is then never reported as pressed.
    const auto* button = qobject_cast<QAbstractButton*>(m_hWnd);
    // The painter lives until SendDrawItem returns, so whoever handles WM_DRAWITEM draws through
    // hDC while it is valid.
    QPainter painter(m_hWnd);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
    dis.itemAction = ODA_DRAWENTIRE;
    const bool down = button != nullptr && button->isDown();
    dis.itemState = (down ? ODS_SELECTED : 0) | (m_hWnd->hasFocus() ? ODS_FOCUS : 0) |
                    (m_hWnd->isEnabled() ? 0 : ODS_DISABLED);
    dis.hwndItem = m_hWnd;
    dis.hDC = &painter;
    // rcItem is the whole client area, in the button's own coordinates.
    GetClientRect(&dis.rcItem);
    if (CWnd* pParent = GetParent()) {
        pParent->SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    } else {
        DrawItem(&dis);
    }
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        // pResult may be null; the TRUE return is then the only sign that the message was handled.
        if (pResult != nullptr) {
            *pResult = TRUE;
        }
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CButton::ApplyWindowText(const QString& text) {
    // A widget that is no QAbstractButton keeps its text unchanged.
    if (auto* button = qobject_cast<QAbstractButton*>(m_hWnd)) {
        button->setText(text);
    }
}
