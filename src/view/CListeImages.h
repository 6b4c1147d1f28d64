#pragma once

// CListeImages: the image chooser, an owner-drawn list of one square thumbnail per image of a
// tile. Item k stands for image k of the tile it is attached to, whatever the list's order:
// every item compares equal, so items stay where they were added, and drawing and selection
// go by position.
//
// Items are squares as wide as the list's client area, whatever that width (no 255-pixel
// limit). Each is drawn as a fill (the highlight colour for the selection, else mid grey)
// inside a 1-pixel ring of the list's grey background, with the thumbnail fitted inside that
// fill less 2 pixels on every side; thumbnails are decoded at the size they are drawn.

#include "CListBox.h"
#include "DecodeRequest.h"
#include "DecodeScheduler.h"
#include "Image.h"
#include "RectF.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

class CStatutImage;

// The list's background and the fill of an unselected item.
inline constexpr COLORREF CHOOSER_BACK = 0x878787;

class CListeImages : public CListBox {
    DECLARE_DYNAMIC(CListeImages)

public:
    CListeImages();
    ~CListeImages() override;

    // The tile whose images the list shows; not owned. Null until the list is filled and
    // after every new file.
    CStatutImage* m_pTile;
    // Control id of the tile for which the list was last placed; 0 at first.
    std::int32_t m_nTileId;

    void SetTileId(int nTileId) { m_nTileId = nTileId; }
    int GetTileId() const { return m_nTileId; }

    // Starts decoding the thumbnails of the items in view, on the decoding workers, at the
    // size they are drawn (the first of them alone, before the others), and after them those
    // of the next page (asked for ahead), in place of those asked for before. As the list scrolls,
    // each item drawn asks for the page after it. A thumbnail not decoded yet is drawn as its
    // item's fill and repainted once it lands.
    void StartDecoding();

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    // The item height is the width the request carries: square items.
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    // Every pair is equal.
    int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct) override;

protected:
    // Owner-drawn fixed items with notifications, a scroll bar always there, any height.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    void OnSize(UINT nType, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()

private:
    // Where a thumbnail is drawn, fitted, in the item rectangle rcItem.
    static Gdiplus::RectF ThumbnailRect(const CRect& rcItem, Gdiplus::Image& image);

    // Asks for item k's thumbnail at the size it is drawn, unless it is asked for already.
    // False when it needs no decode (kept already, or no picture).
    bool RequestThumbnail(int k, Gdiplus::DecodePriority priority);
    // Asks ahead for the thumbnails of the page that follows item k.
    void RequestPageAfter(int k);
    int ItemsPerPage() const;
    void ListenForLandings();
    void OnDecodeLanded(std::uint64_t imageId);

    std::map<int, std::unique_ptr<Gdiplus::DecodeRequest>> m_decodeRequests; // by item
    // Images whose thumbnails were drawn without their decode; repainted when it lands.
    std::set<std::uint64_t> m_pendingImageIds;
    int m_nLandingToken = 0;
};
