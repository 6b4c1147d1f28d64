#pragma once

// A parent window for tiles that records the private messages it receives, and whether each
// arrived while the sender was still dispatching (sent) or later (posted).

#include "CWnd.h"

#include <vector>

struct TileMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const TileMessage&) const = default;
};

class RecordingParent : public CWnd {
public:
    std::vector<TileMessage> m_received;

protected:
    LRESULT OnTileMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnTileZoom(WPARAM wParam, LPARAM lParam);
    LRESULT OnTileChoose(WPARAM wParam, LPARAM lParam);
    LRESULT OnTileToViewer(WPARAM wParam, LPARAM lParam);
    BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()
};
