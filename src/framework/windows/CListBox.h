#pragma once

#include "CWnd.h"

#include <QString>

#include <cstdint>
#include <vector>

// CListBox: a single-selection list box over a scroll area.
//
// Items are kept by the list, each with its item data (and its text with LBS_HASSTRINGS). With
// LBS_OWNERDRAWFIXED the list draws nothing of an item itself: each item it shows is asked
// for with WM_DRAWITEM to the parent (ODA_DRAWENTIRE, ODS_SELECTED for the selection,
// ODS_FOCUS for the selection while the list has the focus, the item's rectangle in list
// client coordinates), all items have one height, asked once with WM_MEASUREITEM when the
// list is created (itemWidth the client width then) and changed with LB_SETITEMHEIGHT. With
// LBS_SORT an added item goes after every item that WM_COMPAREITEM does not order after it.
// A parent that does not handle these requests reflects them to DrawItem, MeasureItem and
// CompareItem.
//
// The client area is the inside of the border (WS_BORDER) less the vertical scroll bar,
// which is always there (it is disabled while every item fits); WM_SIZE carries that size.
// A click on an item selects it; with LBS_NOTIFY the release then sends LBN_SELCHANGE to the
// parent (WM_COMMAND, the list's handle as lParam). Up and Down move the selection likewise.
// LB_SETCURSEL changes the selection without a notification and scrolls it into view.
//
// Item heights are not limited to 255 pixels as the system's control limits them: a list
// whose items are as wide as the list stays right on wide screens.

// List box styles.
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;

// List box messages and answers.
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMRECT = 0x0198;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr UINT LBN_SELCHANGE = 1;

// System colours used by owner-drawn items.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_HIGHLIGHT = 13;
// The desktop's colour for that index (the application palette), as 0x00BBGGRR.
COLORREF GetSysColor(int nIndex);
// The dotted rectangle that marks the focused item, just inside the rectangle.
void DrawFocusRect(HDC hDC, LPCRECT lpRect);

class ListBoxWidget;

class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)

public:
    CListBox() = default;
    ~CListBox() override;

    BOOL DestroyWindow() override;

    using CWnd::Create; // the window's own form stays available beside the control's
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // What the list shows, as its LB_GET messages answer (the program drives the list with the
    // messages themselves).
    int GetCount() const;
    int GetCurSel() const;
    // The first item in view.
    int GetTopIndex() const;
    int GetItemHeight(int nIndex) const;
    int GetItemRect(int nIndex, LPRECT lpRect) const;

    // An item of an owner-drawn list; the parent left the request to the list. Nothing here.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    // Negative, 0 or positive as item 1 sorts before, with or after item 2. 0 here.
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, const CREATESTRUCT& cs) override;
    bool OnWidgetEvent(QEvent* event) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void StylesChanged() override;

private:
    friend class ListBoxWidget;

    struct Item {
        std::uintptr_t data = 0;
        QString text;
    };

    bool IsOwnerDrawn() const { return (GetStyle() & LBS_OWNERDRAWFIXED) != 0; }
    bool HasStrings() const { return (GetStyle() & LBS_HASSTRINGS) != 0; }
    ListBoxWidget* Widget() const;

    // Messages of the list, answered as the system's list box answers them.
    LRESULT InsertItem(LPARAM lParam);
    int SortedPosition(std::uintptr_t data);
    LRESULT SelectItem(int nIndex);
    void SendMeasureItem();
    void NotifyParent(UINT nCode);

    // The widget's side.
    QSize ClientSizeFor(QSize windowSize) const;
    int ItemsPerPage() const;
    int ItemAt(int y) const;
    void ScrollIntoView(int nIndex);
    void UpdateScrollBar();
    void PaintClient(QPainter& painter, const QRect& area);
    void OnItemPressed(int y);
    void OnItemReleased(int y);
    void OnKey(int key);

    std::vector<Item> m_items;
    int m_nSelected = -1;
    int m_nTop = 0;
    int m_nItemHeight = 16;
    int m_nPressed = -1; // the item a press selected, until its release
};
