/*
 * Records every tile message the parent receives into m_received, in arrival order, and paints its
 * client area black. The message map sends each of the three tile messages to a handler that adds
 * its message id and passes it to OnTileMessage, which appends the entry and returns 0.
 */
#include "RecordingParent.h"

#include "TileMessages.h"

LRESULT RecordingParent::OnTileMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    m_received.push_back({message, wParam, lParam});
    return 0;
}

LRESULT RecordingParent::OnTileZoom(WPARAM wParam, LPARAM lParam) {
    return OnTileMessage(UWM_TILE_ZOOM, wParam, lParam);
}

LRESULT RecordingParent::OnTileChoose(WPARAM wParam, LPARAM lParam) {
    return OnTileMessage(UWM_TILE_CHOOSE, wParam, lParam);
}

LRESULT RecordingParent::OnTileToViewer(WPARAM wParam, LPARAM lParam) {
    return OnTileMessage(UWM_TILE_TO_VIEWER, wParam, lParam);
}

BOOL RecordingParent::OnEraseBkgnd(CDC* pDC) {
    CRect rect;
    GetClientRect(&rect);
    pDC->FillSolidRect(&rect, RGB(0, 0, 0));
    return TRUE;
}

// clang-format off
BEGIN_MESSAGE_MAP(RecordingParent, CWnd)
    ON_MESSAGE<UWM_TILE_ZOOM, &RecordingParent::OnTileZoom>(),
    ON_MESSAGE<UWM_TILE_CHOOSE, &RecordingParent::OnTileChoose>(),
    ON_MESSAGE<UWM_TILE_TO_VIEWER, &RecordingParent::OnTileToViewer>(),
    ON_WM_ERASEBKGND<&RecordingParent::OnEraseBkgnd>(),
END_MESSAGE_MAP();
// clang-format on
