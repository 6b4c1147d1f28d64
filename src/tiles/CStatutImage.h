#pragma once

// CStatutImage: the image tile, a child window of the view that shows one slot of a QXV file.
//
// It holds up to TILE_MAX_IMAGES images and paints the current one fitted (aspect kept) and
// centred in the picture area (the client area less TILE_MARGIN on every side), the slot's
// label in a white box at the top-right corner of the picture, and, when the slot is marked,
// the alert badge with its bottom-right corner on the picture area's. A chooser button sits in
// its top-right corner. Mouse actions become private messages to its parent (TileMessages.h):
// a double-click posts UWM_TILE_ZOOM, a left-button release posts UWM_TILE_TO_VIEWER, a click
// of the chooser button sends UWM_TILE_CHOOSE.
//
// The fields are public: the loader and the view read and write them directly. Images are
// shared: a tile that borrows another tile's images (the viewer slot's copy) holds them as
// long as it shows them, so they neither leak nor dangle, whichever tile goes first.
//
// The imaging services must be running when a tile is constructed (it decodes its badge).

#include "Bitmap.h"
#include "CButton.h"
#include "CWnd.h"
#include "DecodeRequest.h"
#include "Image.h"
#include "QxvFormat.h"
#include "RectF.h"

#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

inline constexpr int TILE_MAX_IMAGES = qxv::kMaxImagesPerSlot;
// Inset of the picture area inside the client rectangle, on each side, in pixels.
inline constexpr int TILE_MARGIN = 8;

class CStatutImage : public CWnd {
    DECLARE_DYNAMIC(CStatutImage)

public:
    CStatutImage();
    ~CStatutImage() override;

    // Background colour of the erase; the view's layout sets it. Light grey until then.
    COLORREF m_crBack;
    // The slot's images in file order; null is an empty entry.
    std::array<std::shared_ptr<Gdiplus::Image>, TILE_MAX_IMAGES> m_apImages;
    // The slot's label; empty draws no label box.
    QString m_strLabel;
    // The chooser button (IDC_TILE_BUTTON); the loader and the view show and hide it.
    CButton m_btnChooser;
    // Index of the image shown, 0 to TILE_MAX_IMAGES - 1.
    std::int32_t m_nCurrent;
    // The images belong to another tile (the viewer slot's copy). Never cleared once set.
    bool m_bBorrowed;
    // Draw the alert badge.
    bool m_bAlert;
    // The alert badge, decoded once when the tile is made; null when its resource is missing.
    std::unique_ptr<Gdiplus::Bitmap> m_pAlertIcon;

    // Stores the flag and repaints the whole tile, background included.
    void SetAlert(bool bAlert);
    bool IsAlert() const { return m_bAlert; }
    // Stores the flag; no repaint.
    void SetBorrowed(bool bBorrowed) { m_bBorrowed = bBorrowed; }

    // Starts decoding the current image, on the decoding workers, at the size the next paint
    // will draw it, in place of any decode asked for before (the view calls it once the tile
    // is placed or shows another image). The paint uses that decode, or waits for it alone.
    void StartDecoding();
    // The same for a tile about to be given a client area of that size: a load starts the
    // decodes of the slots it fills before it places them, so decoding overlaps the load.
    void StartDecodingAt(const QSize& clientSize);
    // Gives up the decode asked for: one not begun is abandoned, one underway is not kept.
    void StopDecoding();
    // The last paint drew the current picture without its decode at the drawn size (its
    // placeholder, the tile's background, or a smaller decode scaled up); the tile repaints
    // when that decode lands.
    bool IsPicturePending() const { return m_bPicturePending; }
    // The next paint, once done, tells the parent (UWM_TILE_PAINTED).
    void AwaitPaint() { m_bPaintAwaited = true; }

    // Fits the source's aspect ratio into dest, centred, scaling up or down so the picture
    // touches two opposite sides of dest. A source without a positive, finite area leaves
    // dest unchanged.
    static void FitImageRect(const Gdiplus::RectF& rcBounds, Gdiplus::RectF& rcDest);
    // A bitmap decoded from the program's "PNG" resource of that id, or null when the
    // resource is missing or empty. The bitmap may have failed to decode (no native image).
    static std::unique_ptr<Gdiplus::Bitmap> LoadPngResource(UINT nID);

protected:
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnPaint();
    void OnSize(UINT nType, int cx, int cy);
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    void OnChooserClicked();
    void OnLButtonUp(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

private:
    // The picture rectangle a paint would draw the image into: the picture area of a client
    // area of that size, fitted.
    static Gdiplus::RectF FittedPicture(Gdiplus::Image& image, const QSize& clientSize);

    // After a paint that drew the picture pending: the decode it needs stays asked for.
    void KeepDecodeRequested(std::uint64_t imageId, const QSize& decodeSize);
    void OnDecodeLanded(std::uint64_t imageId);
    Gdiplus::Image* CurrentImage() const;

    std::unique_ptr<Gdiplus::DecodeRequest> m_pDecodeRequest;
    bool m_bPicturePending = false;
    bool m_bPaintAwaited = false;
    int m_nLandingToken = 0;
};
