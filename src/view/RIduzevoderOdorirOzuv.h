#pragma once

// RIduzevoderOdorirOzuv: the view of the main frame, which shows one QXV file.
//
// It owns 64 slots, each an image tile (CStatutImage, control id IDC_TILE_FIRST + slot) and a
// read-only text box (CEdit, IDC_TEXT_FIRST + slot), and the image chooser list (IDC_CHOOSER).
// It places the slots over its client area at the rectangles the header gives in thousandths
// of the client width and height, again at every resize, and paints nothing itself but its
// background colour. Each initial update (a document opened or created in the frame) empties
// the tiles, loads the document's file (LoadQxvFile) and lays it out.
//
// The tiles talk to it through their private messages (TileMessages.h): a double-click lets a
// tile fill the view or puts it back, a click copies a tile into the viewer slot, the chooser
// button opens the chooser list beside the tile; a pick in the list shows that image.
//
// Images are shared: each tile holds its images, the viewer tile shares those of the tile it
// copied, and every image keeps its slice of the file's bytes; an image goes with the last
// tile that shows it, the file's bytes with the last image.

#include "CEdit.h"
#include "CListeImages.h"
#include "CStatutImage.h"
#include "CView.h"
#include "QxvFormat.h"
#include "QxvLoad.h"
#include "SharedBytes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

inline constexpr int VIEW_SLOT_COUNT = qxv::kSlotCount;
inline constexpr UINT IDC_TILE_FIRST = 1000;
inline constexpr UINT IDC_TEXT_FIRST = 1100;
inline constexpr UINT IDC_CHOOSER = 2001;
// The background of a view without a file, or of a file without a "Back" value.
inline constexpr COLORREF VIEW_DEFAULT_BACK = qxv::kDefaultBack;

class RIduzevoderOdorirOzuv : public CView {
    DECLARE_DYNCREATE(RIduzevoderOdorirOzuv)

public:
    RIduzevoderOdorirOzuv();
    ~RIduzevoderOdorirOzuv() override;

    // The file as one load read it (records, and the open file the images' ranges are read
    // from) while it is being loaded; null at all other times.
    std::unique_ptr<qxv::LoadResult> m_pFileData;
    // Placement of each slot in thousandths of the client area: x and width of its width,
    // y and height of its height.
    std::array<qxv::QxvRect, VIEW_SLOT_COUNT> m_aRects;
    // Bit i set: slot i is shown.
    std::uint64_t m_qwVisibleMask;
    // Bit i set: a shown slot i shows its text box instead of its tile.
    std::uint64_t m_qwTextMask;
    // The slot into which a clicked tile is copied; only 0 to 63 name one.
    std::int32_t m_nViewerSlot;
    std::array<CStatutImage, VIEW_SLOT_COUNT> m_aTiles;
    std::array<CEdit, VIEW_SLOT_COUNT> m_aTexts;
    // Background of the view and of every tile shown.
    COLORREF m_crBack;
    CListeImages m_wndChooser;

    // The tile for which the chooser list was last placed, for the whole process.
    static CStatutImage* s_pLastChooserTile;

    // Which stored images a load gives a readable range of the file: all (on screen any may
    // be shown), or only those the first paint draws, the first image of each shown tile (one
    // image made and done, as `qxv render` and `qxv thumbnail` make). Either way an image's
    // bytes are read only when it is decoded. The images left without a range still count
    // (chooser buttons), as pictures that are missing.
    enum class ImagesRead { All, Drawn };
    static void SetImagesRead(ImagesRead imagesRead);
    static ImagesRead GetImagesRead();

    // Empties the tiles, loads the document's file and lays it out. A file that cannot be
    // loaded leaves as its CFileException (for the framework to report), with the tiles given
    // back what they held: the file shown so far stays on screen.
    void OnInitialUpdate() override;
    // Creates the tiles and text boxes that have no window yet and empties every tile.
    void CreateChildren();
    // Shows, hides and places the 64 slots over a client area of cx by cy pixels, then starts
    // decoding the pictures of the tiles shown at their new size.
    void LayoutChildren(int cx, int cy);
    // Reads the document's file into the masks, background, viewer slot, rectangles, tiles
    // and text boxes; does nothing for a document without a path. The header is read first:
    // a file that cannot be loaded throws its CFileException before anything changes. Each
    // slot's images get their ranges of the open file as the slot is filled, and are read
    // when decoded; an image the file no longer holds then shows as a missing picture.
    void LoadQxvFile();
    // Fills the chooser for the tile, places it beside the tile and shows it, or closes it
    // when it was open for that same tile.
    void ShowChooser(CStatutImage* pTile);
    // Attaches the chooser to the tile and lists the tile's images, the current one selected.
    void FillChooser(CStatutImage* pTile);

    // Called once each load's layout has been painted: every tile shown painted once
    // (frames, labels, badges; pictures not decoded yet as their placeholders). For tests and
    // measurements; none by default.
    static void SetLayoutPaintedProbe(std::function<void()> probe);
    // Called after each slot a load fills, on the interface thread, for tests that need a
    // load to last (a close asked for while it runs); none by default.
    static void SetLoadStepProbe(std::function<void()> probe);
    // A slot's label from its location codes ("1;2" gives "Maxilla,Mandible").
    static std::u16string BuildLocationLabel(std::u16string_view codes);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC* pDC) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;

    LRESULT OnTileZoom(WPARAM wParam, LPARAM lParam);
    LRESULT OnTileChoose(WPARAM wParam, LPARAM lParam);
    LRESULT OnTileToViewer(WPARAM wParam, LPARAM lParam);
    LRESULT OnTilePainted(WPARAM wParam, LPARAM lParam);
    void OnChooserSelChange();
    void OnSize(UINT nType, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()

private:
    // Every tile shown starts decoding its current picture at its size, on the decoding
    // workers; hidden tiles give up theirs.
    void StartDecodingShown();
    // After a load: the decoding workers wait until every tile shown has painted once (the
    // layout on screen), or at most kLayoutWaitMs when some tile never paints (a minimised
    // window).
    void AwaitLayoutPaint();
    // Lets the decodes go; `bPainted`: because the layout is on screen.
    void EndLayoutWait(bool bPainted);
    // Bit i set: tile i has not painted since the load.
    std::uint64_t m_qwUnpaintedTiles = 0;
    // Loads whose layout paint was awaited, this one included.
    std::uint64_t m_nLoadsAwaited = 0;
    static std::function<void()> s_layoutPaintedProbe;
    static std::function<void()> s_loadStepProbe;
    // The tile with that control id, or null for any other id.
    CStatutImage* TileFromId(WPARAM nID);
    // How many of a slot's stored images a load reads.
    static std::size_t ImagesToRead(bool bTileShown);

    static ImagesRead s_imagesRead;
};
