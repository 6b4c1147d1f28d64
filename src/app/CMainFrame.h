#pragma once

// The main window: a maximised frame holding the view and nothing else (no menu bar, toolbar,
// status bar or keyboard shortcut), titled "QXV-Reader - " and the file's name.

#include "CFrameWnd.h"

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)

public:
    CMainFrame() = default;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    DECLARE_MESSAGE_MAP()
};
