#include "CMainFrame.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
END_MESSAGE_MAP()

namespace {
// Overlapped window with caption, system menu, sizing border and both boxes, maximised, the
// document's title added after the program's.
constexpr DWORD kMainFrameStyle = WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | FWS_ADDTOTITLE;
static_assert(kMainFrameStyle == 0x01CF8000);
} // namespace

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) {
        return FALSE;
    }
    // The frame has no menu to drop: this framework makes no menu bar. Replacing the style
    // also removes the prefix-title flag the base added, so the file's name comes second.
    cs.style = kMainFrameStyle;
    return TRUE;
}
