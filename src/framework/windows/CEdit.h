#pragma once

#include "CWnd.h"

#include <QFont>

// CEdit: a text box over QPlainTextEdit.
//
// ES_MULTILINE wraps words at the box's width and breaks lines at CR LF (a lone CR or LF
// breaks nothing, as in the system's edit control); without it the text stays on one line.
// ES_READONLY refuses typing and shows the box on the dialog-face colour, as a read-only edit
// does. WS_EX_CLIENTEDGE gives the sunken edge. The box has no scroll bars of its own.
// WM_SETFONT (wParam an HFONT, such as GetStockObject(DEFAULT_GUI_FONT)) sets the font and,
// with lParam TRUE, repaints; WM_GETFONT answers it (null until one was set).

inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;

inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_READONLY = 0x0800;

// A font handle: a font the process keeps for its whole run.
using HFONT = const QFont*;

// Stock objects; only the fonts are kept here.
inline constexpr int DEFAULT_GUI_FONT = 17;
// The stock font of that id (the desktop's general user-interface font for
// DEFAULT_GUI_FONT), or null for any other id.
HFONT GetStockObject(int nIndex);

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)

public:
    CEdit() = default;

    using CWnd::Create; // the window's own form stays available beside the control's
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, const CREATESTRUCT& cs) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ApplyWindowText(const QString& text) override;
    void StylesChanged() override;

private:
    void ApplyStyles();

    HFONT m_hFont = nullptr;
};
