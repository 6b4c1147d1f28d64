#pragma once

// CStatic: a static control over QLabel: text, or with SS_ICON an icon of the program's
// resources named by its text ("#128" for icon 128).

#include "CWnd.h"

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)

public:
    CStatic() = default;

    using CWnd::Create; // the window's own form stays available beside the control's
    BOOL Create(const QString& text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, const CREATESTRUCT& cs) override;
    void ApplyWindowText(const QString& text) override;

private:
    bool IsIcon() const;
};
