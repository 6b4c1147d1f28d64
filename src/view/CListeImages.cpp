/*
 * Shows the images of one tile (m_pTile) as square items of an owner-drawn list box and has the
 * shared DecodeScheduler decode them at the size they are drawn. MeasureItem and OnSize keep each
 * item's height equal to the list's width. DrawItem draws what the Graphics layer holds. When a
 * picture is still pending, DrawItem records the image id and requests its decode, and
 * DecodeLandings later calls OnDecodeLanded, which repaints the list when one of the recorded ids
 * lands. StartDecoding asks for the visible page and the page after it. Requests live in
 * m_decodeRequests, keyed by item index.
 */
#include "CListeImages.h"

#include "CStatutImage.h"
#include "DecodeJob.h"
#include "DecodeLandings.h"
#include "DecodeScheduler.h"
#include "Gdiplus.h"

#include <QWidget>

#include <algorithm>
#include <utility>

using namespace Gdiplus;

IMPLEMENT_DYNAMIC(CListeImages, CListBox)

// clang-format off
BEGIN_MESSAGE_MAP(CListeImages, CListBox)
    ON_WM_SIZE<&CListeImages::OnSize>(),
    ON_WM_ERASEBKGND<&CListeImages::OnEraseBkgnd>(),
END_MESSAGE_MAP()
// clang-format on

namespace {
constexpr DWORD kChooserStyles =
    LBS_DISABLENOSCROLL | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_NOTIFY;
static_assert(kChooserStyles == 0x1111);
} // namespace

CListeImages::CListeImages() : m_pTile(nullptr), m_nTileId(0) {}

// The landing callback captures this, so it is removed here; otherwise a landing after destruction
// would call into the destroyed list.
CListeImages::~CListeImages() {
    if (m_nLandingToken != 0) {
        DecodeLandings::StopListening(m_nLandingToken);
    }
}

// The listener is registered lazily and at most once: a token of 0 means not yet listening.
void CListeImages::ListenForLandings() {
    if (m_nLandingToken == 0) {
        m_nLandingToken =
            DecodeLandings::Listen([this](std::uint64_t imageId) { OnDecodeLanded(imageId); });
    }
}

void CListeImages::OnDecodeLanded(std::uint64_t imageId) {
    // Only ids recorded by DrawItem or StartDecoding cause a repaint, each at most once because
    // erase removes it; without a window there is nothing to repaint.
    if (m_pendingImageIds.erase(imageId) != 0 && m_hWnd != nullptr) {
        InvalidateRect(nullptr, TRUE);
    }
}

BOOL CListeImages::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= kChooserStyles;
    return CListBox::PreCreateWindow(cs);
}

void CListeImages::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    // The height is set to the width, so every item is square.
    lpMeasureItemStruct->itemHeight = lpMeasureItemStruct->itemWidth;
}

// Every pair compares equal; the items keep the order in which they were added.
int CListeImages::CompareItem(LPCOMPAREITEMSTRUCT) {
    return 0;
}

void CListeImages::OnSize(UINT nType, int cx, int cy) {
    CListBox::OnSize(nType, cx, cy);
    // On each resize the item height follows the new width, so the items stay square (a width of
    // 120 makes items 120 high). Zero sizes, as when the list is minimised or hidden, are skipped,
    // since they would give items a height of 0.
    if (cx != 0 && cy != 0) {
        SendMessage(LB_SETITEMHEIGHT, 0, MAKELPARAM(LOWORD(static_cast<std::uintptr_t>(cx)), 0));
    }
}

BOOL CListeImages::OnEraseBkgnd(CDC* pDC) {
    CRect rcClient;
    GetClientRect(&rcClient);
    // The whole client area is filled with the chooser's background, including the space below the
    // last item.
    pDC->FillSolidRect(&rcClient, CHOOSER_BACK);
    return FALSE;
}

void CListeImages::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // An empty list taking the focus asks for item -1: there is nothing to draw.
    if (lpDrawItemStruct->itemID < 0) {
        return;
    }
    CRect rcItem(lpDrawItemStruct->rcItem);
    // The one-pixel ring left between items keeps neighbouring selection fills apart.
    rcItem.DeflateRect(1, 1);
    CDC dc(lpDrawItemStruct->hDC);
    // The background is filled only when the whole item is drawn or its selection changes; a
    // focus-only action just toggles the focus rectangle.
    if ((lpDrawItemStruct->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) {
        const bool selected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
        dc.FillSolidRect(&rcItem, selected ? GetSysColor(COLOR_HIGHLIGHT) : CHOOSER_BACK);
    }
    if ((lpDrawItemStruct->itemAction & ODA_FOCUS) != 0 ||
        (lpDrawItemStruct->itemState & ODS_FOCUS) != 0) {
        DrawFocusRect(lpDrawItemStruct->hDC, &rcItem);
    }
    // With no tile, or an index at or beyond TILE_MAX_IMAGES, only the background and the focus
    // ring are drawn.
    if (m_pTile == nullptr || lpDrawItemStruct->itemID >= TILE_MAX_IMAGES) {
        return;
    }
    Image* pImage = m_pTile->m_apImages[static_cast<std::size_t>(lpDrawItemStruct->itemID)].get();
    if (pImage == nullptr) {
        return;
    }
    Graphics graphics(lpDrawItemStruct->hDC);
    // The destination lies 2 more pixels inside the ring, and the clip keeps the drawn image
    // within it.
    RectF rcDest(static_cast<REAL>(rcItem.left + 2), static_cast<REAL>(rcItem.top + 2),
                 static_cast<REAL>(rcItem.Width() - 4), static_cast<REAL>(rcItem.Height() - 4));
    graphics.SetClip(rcDest, CombineModeReplace);
    RectF rcBounds;
    Unit unit = UnitPixel;
    pImage->GetBounds(&rcBounds, &unit);
    // The source bounds and the destination are adjusted together, so the image is fitted to the
    // item as ThumbnailRect computes it.
    m_pTile->FitImageRect(rcBounds, rcDest);
    graphics.DrawImage(pImage, rcDest, rcBounds.X, rcBounds.Y, rcBounds.Width, rcBounds.Height,
                       UnitPixel);
    // The picture is not decoded yet: its id is recorded so that its landing repaints the list,
    // and its decode is requested with Shown priority.
    if (graphics.PicturePending()) {
        ListenForLandings();
        m_pendingImageIds.insert(graphics.PendingImageId());
        RequestThumbnail(static_cast<int>(lpDrawItemStruct->itemID), DecodePriority::Shown);
    }
    // While drawing is held for pending pictures, the page after this item is requested too.
    if (Graphics::GetPendingPictures() == Graphics::PendingPictures::DrawHeld) {
        RequestPageAfter(static_cast<int>(lpDrawItemStruct->itemID));
    }
}

// This has to match DrawItem, so that the decode is asked at the size drawn. Example: a 100 by 100
// item at the origin is deflated by DrawItem to a 98-pixel-wide rectangle, then inset by 2 and
// narrowed by 4, giving 94 pixels at (3, 3); here 3 and 100 - 6 give the same.
RectF CListeImages::ThumbnailRect(const CRect& rcItem, Image& image) {
    // As DrawItem places it: inside the 1-pixel ring, less 2 pixels on every side, fitted.
    RectF rcDest(static_cast<REAL>(rcItem.left + 3), static_cast<REAL>(rcItem.top + 3),
                 static_cast<REAL>(rcItem.Width() - 6), static_cast<REAL>(rcItem.Height() - 6));
    RectF rcBounds;
    Unit unit = UnitPixel;
    image.GetBounds(&rcBounds, &unit);
    CStatutImage::FitImageRect(rcBounds, rcDest);
    return rcDest;
}

void CListeImages::StartDecoding() {
    // The old requests are kept until the new ones are made, so a thumbnail still shown at the
    // same size keeps its decode instead of having it given up and asked for again.
    const auto previousRequests = std::exchange(m_decodeRequests, {});
    // Every shown item is requested again below, so the old pending ids are cleared.
    m_pendingImageIds.clear();
    if (m_pTile == nullptr || m_hWnd == nullptr) {
        return;
    }
    ListenForLandings();
    CRect rcClient;
    GetClientRect(&rcClient);
    const int count = std::min(GetCount(), TILE_MAX_IMAGES);
    // The first thumbnail still to decode is the one the person who opened the list waits for:
    // it is decoded alone, before the rest of the page.
    bool firstAsked = false;
    // GetTopIndex may answer -1, hence the clamp. The loop stops at the first item whose top is at
    // or below the client's bottom, that is, the first item not visible.
    int k = std::max(0, GetTopIndex());
    for (; k < count; ++k) {
        CRect rcItem;
        if (GetItemRect(k, &rcItem) == LB_ERR || rcItem.top >= rcClient.bottom) {
            break;
        }
        // firstAsked turns true only after a request succeeds, so an item without an image does
        // not use up the First priority. Example: if item 0 has no image, item 1 is asked First
        // and item 2 Shown.
        firstAsked |=
            RequestThumbnail(k, firstAsked ? DecodePriority::Shown : DecodePriority::First);
    }
    // k is one past the last visible item; k - 1 makes the page ahead start right after it.
    RequestPageAfter(k - 1);
}

int CListeImages::ItemsPerPage() const {
    CRect rcClient;
    GetClientRect(&rcClient);
    // Item height equals the client width; the lower bound of 1 avoids a division by zero when the
    // width is 0.
    const int itemHeight = std::max(1, rcClient.Width());
    // A partly visible item counts as one more. Example: a client 100 wide and 350 high gives 350
    // / 100 + 1 = 4 items.
    return std::clamp(rcClient.Height() / itemHeight + 1, 1, TILE_MAX_IMAGES);
}

void CListeImages::RequestPageAfter(int k) {
    // The page ahead stops at the list's last item and at TILE_MAX_IMAGES - 1. Example: with k =
    // 3, 4 items per page and 20 items, it asks items 4 to 7; with k = -1 it starts at item 0.
    const int last = std::min({k + ItemsPerPage(), GetCount() - 1, TILE_MAX_IMAGES - 1});
    for (int ahead = std::max(0, k + 1); ahead <= last; ++ahead) {
        RequestThumbnail(ahead, DecodePriority::Ahead);
    }
}

bool CListeImages::RequestThumbnail(int k, DecodePriority priority) {
    // Out-of-range items, or no tile or no window: false, nothing asked.
    if (m_pTile == nullptr || m_hWnd == nullptr || k < 0 || k >= TILE_MAX_IMAGES) {
        return false;
    }
    Image* pImage = m_pTile->m_apImages[static_cast<std::size_t>(k)].get();
    CRect rcItem;
    if (pImage == nullptr || GetItemRect(k, &rcItem) == LB_ERR) {
        return false;
    }
    const auto found = m_decodeRequests.find(k);
    // A look-ahead request for an item whose unfinished request is already for this same image
    // keeps that request and answers true. A Shown or First request always asks again, so that a
    // higher priority can replace the look-ahead one.
    if (found != m_decodeRequests.end() && found->second != nullptr &&
        found->second->Job().ImageId() == pImage->DecodeId() && !found->second->Job().Finished() &&
        priority == DecodePriority::Ahead) {
        return true;
    }
    // A request again at once replaces the old one only after the new one holds the job.
    auto request = DecodeScheduler::Instance().Request(*pImage, ThumbnailRect(rcItem, *pImage),
                                                       m_hWnd->devicePixelRatioF(), priority);
    // When the scheduler gives no request, the item's old one, if any, stays in the map.
    if (request == nullptr) {
        return false;
    }
    // Assigning replaces the old request only now, after the new one holds the job.
    m_decodeRequests[k] = std::move(request);
    return true;
}
