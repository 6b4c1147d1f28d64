#pragma once

#include "CWnd.h"

// A push button over QPushButton. A click sends BN_CLICKED to the parent in a WM_COMMAND
// (SendMessage, with the button's handle as lParam). With BS_OWNERDRAW the button draws
// nothing itself: each paint sends WM_DRAWITEM to the parent, with ODS_SELECTED while the
// button is held down, and a parent that does not draw it reflects the request to DrawItem.
// An owner-drawn button, or one with BS_NOTIFY, reports the second press of a double-click as
// BN_DOUBLECLICKED instead of a second click. The button keeps its mouse events from the
// window beneath it.
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)

public:
    CButton() = default;

    using CWnd::Create; // the window's own form stays available beside the control's
    BOOL Create(const QString& caption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID);

    // Draws an owner-drawn button whose parent leaves the request to the button; draws
    // nothing here.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, const CREATESTRUCT& cs) override;
    bool OnWidgetEvent(QEvent* event) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void ApplyWindowText(const QString& text) override;

private:
    bool IsOwnerDrawn() const { return (GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW; }
    bool ReportsDoubleClicks() const { return IsOwnerDrawn() || (GetStyle() & BS_NOTIFY) != 0; }
    void NotifyParent(UINT nCode);
    void SendDrawItem();
};
