#include "RIduzevoderOdorirOzuv.h"

#include "CDlgLoading.h"
#include "CDocument.h"
#include "CFileException.h"
#include "CFileStatut.h"
#include "CommandIds.h"
#include "DecodeScheduler.h"
#include "DeferredBytes.h"
#include "Gdiplus.h"
#include "LocationLabels.h"
#include "MulDiv.h"
#include "QxvLoad.h"
#include "QxvRecords.h"
#include "TileMessages.h"
#include "WindowClassRegistry.h"

#include <QFile>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

IMPLEMENT_DYNCREATE(RIduzevoderOdorirOzuv, CView)

// clang-format off
BEGIN_MESSAGE_MAP(RIduzevoderOdorirOzuv, CView)
    ON_COMMAND<ID_FILE_PRINT, &CView::OnFilePrint>(),
    ON_COMMAND<ID_FILE_PRINT_DIRECT, &CView::OnFilePrint>(),
    ON_COMMAND<ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview>(),
    ON_MESSAGE<UWM_TILE_ZOOM, &RIduzevoderOdorirOzuv::OnTileZoom>(),
    ON_MESSAGE<UWM_TILE_CHOOSE, &RIduzevoderOdorirOzuv::OnTileChoose>(),
    ON_MESSAGE<UWM_TILE_TO_VIEWER, &RIduzevoderOdorirOzuv::OnTileToViewer>(),
    ON_MESSAGE<UWM_TILE_PAINTED, &RIduzevoderOdorirOzuv::OnTilePainted>(),
    ON_CONTROL<LBN_SELCHANGE, IDC_CHOOSER, &RIduzevoderOdorirOzuv::OnChooserSelChange>(),
    ON_WM_SIZE<&RIduzevoderOdorirOzuv::OnSize>(),
    ON_WM_ERASEBKGND<&RIduzevoderOdorirOzuv::OnEraseBkgnd>(),
END_MESSAGE_MAP()
// clang-format on

CStatutImage* RIduzevoderOdorirOzuv::s_pLastChooserTile = nullptr;
std::function<void()> RIduzevoderOdorirOzuv::s_layoutPaintedProbe;
std::function<void()> RIduzevoderOdorirOzuv::s_loadStepProbe;
RIduzevoderOdorirOzuv::ImagesRead RIduzevoderOdorirOzuv::s_imagesRead =
    RIduzevoderOdorirOzuv::ImagesRead::All;

void RIduzevoderOdorirOzuv::SetImagesRead(ImagesRead imagesRead) {
    s_imagesRead = imagesRead;
}

RIduzevoderOdorirOzuv::ImagesRead RIduzevoderOdorirOzuv::GetImagesRead() {
    return s_imagesRead;
}

std::size_t RIduzevoderOdorirOzuv::ImagesToRead(bool bTileShown) {
    if (s_imagesRead == ImagesRead::All) {
        return qxv::StoredImages::kAllImages;
    }
    // After a load every tile shows its first image.
    return bTileShown ? 1 : 0;
}

namespace {
const QString kTileClassName = QStringLiteral("ZARTO_IWND");
// Tiles see double-clicks.
constexpr UINT kTileClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_BYTEALIGNCLIENT;
static_assert(kTileClassStyle == 0x100B);
constexpr DWORD kTileStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
static_assert(kTileStyle == 0x54000000);
constexpr DWORD kTextStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | ES_READONLY | ES_MULTILINE;
static_assert(kTextStyle == 0x54000804);
// Hidden until a tile asks for it.
constexpr DWORD kChooserStyle = WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY;
static_assert(kChooserStyle == 0x40A00003);
constexpr int kThousandths = 1000;
// Decodes wait no longer than this for a layout paint that does not come.
constexpr int kLayoutWaitMs = 250;

QString ToQString(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

CFileStatut::Path ToPath(const QString& path) {
    return CFileStatut::Path(QFile::encodeName(path).toStdString());
}

bool IsSlot(std::int32_t slot) {
    return slot >= 0 && slot < VIEW_SLOT_COUNT;
}

std::uint64_t SlotBit(int slot) {
    return std::uint64_t{1} << slot;
}
} // namespace

RIduzevoderOdorirOzuv::RIduzevoderOdorirOzuv()
    : m_aRects{}, m_qwVisibleMask(0), m_qwTextMask(0), m_nViewerSlot(-1),
      m_crBack(VIEW_DEFAULT_BACK) {}

RIduzevoderOdorirOzuv::~RIduzevoderOdorirOzuv() {
    m_pFileData.reset();
}

namespace {
// Most of a file's 64 slots hold no image: what touches a tile's 50 entries skips such a tile.
bool HoldsImages(const CStatutImage& tile) {
    return std::any_of(tile.m_apImages.begin(), tile.m_apImages.end(),
                       [](const auto& image) { return image != nullptr; });
}

// What the tiles show, taken from them while a load runs (the load empties the tiles first),
// so that a file that cannot be loaded leaves the file on screen as it was.
class ShownTiles {
public:
    explicit ShownTiles(std::array<CStatutImage, VIEW_SLOT_COUNT>& tiles) {
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (HoldsImages(tiles[i])) {
                m_images.emplace_back(i, std::move(tiles[i].m_apImages));
            }
            m_current[i] = tiles[i].m_nCurrent;
        }
    }
    void Restore(std::array<CStatutImage, VIEW_SLOT_COUNT>& tiles) {
        for (CStatutImage& tile : tiles) {
            if (HoldsImages(tile)) {
                tile.m_apImages = {};
            }
        }
        for (auto& [slot, images] : m_images) {
            tiles[slot].m_apImages = std::move(images);
        }
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            tiles[i].m_nCurrent = m_current[i];
            if (tiles[i].GetSafeHwnd() != nullptr) {
                tiles[i].InvalidateRect(nullptr, TRUE);
            }
        }
    }

private:
    // The tiles that held images, by slot.
    std::vector<std::pair<std::size_t, decltype(CStatutImage::m_apImages)>> m_images;
    std::array<std::int32_t, VIEW_SLOT_COUNT> m_current{};
};
} // namespace

std::u16string RIduzevoderOdorirOzuv::BuildLocationLabel(std::u16string_view codes) {
    return qxv::BuildLocationLabel(codes);
}

BOOL RIduzevoderOdorirOzuv::PreCreateWindow(CREATESTRUCT& cs) {
    // The tiles' class: no background brush (a tile erases itself) and double-clicks.
    WNDCLASS tileClass;
    tileClass.style = kTileClassStyle;
    tileClass.lpszClassName = kTileClassName;
    AfxRegisterClass(&tileClass);
    return CView::PreCreateWindow(cs);
}

// ---- initial update, children, layout

void RIduzevoderOdorirOzuv::OnInitialUpdate() {
    CView::OnInitialUpdate();
    ShownTiles shown(m_aTiles);
    CreateChildren();
    try {
        LoadQxvFile();
    } catch (const CFileException&) {
        // The load changed nothing before it failed but the emptied tiles.
        EndLayoutWait(false);
        shown.Restore(m_aTiles);
        throw;
    }
    CRect rcClient;
    GetClientRect(&rcClient);
    LayoutChildren(rcClient.Width(), rcClient.Height());
    AwaitLayoutPaint();
    if (m_wndChooser.GetSafeHwnd() == nullptr) {
        m_wndChooser.Create(kChooserStyle, CRect(0, 0, 0, 0), this, IDC_CHOOSER);
    }
    m_wndChooser.BringWindowToTop();
    // The list may still show the previous file's items; they no longer stand for a tile.
    m_wndChooser.m_pTile = nullptr;
}

void RIduzevoderOdorirOzuv::CreateChildren() {
    for (int i = 0; i < VIEW_SLOT_COUNT; ++i) {
        CStatutImage& tile = m_aTiles[static_cast<std::size_t>(i)];
        if (tile.GetSafeHwnd() == nullptr) {
            tile.Create(kTileClassName, QString(), kTileStyle, CRect(0, 0, 0, 0), this,
                        IDC_TILE_FIRST + static_cast<UINT>(i));
        }
        // The tile gives up its share of each image. An image goes once no tile shows it any
        // more, so the viewer tile's entries, shares of another tile's images, are simply
        // dropped, whichever slot the viewer slot was.
        if (HoldsImages(tile)) {
            for (std::shared_ptr<Gdiplus::Image>& image : tile.m_apImages) {
                image.reset();
            }
        }
        tile.m_nCurrent = 0;

        CEdit& text = m_aTexts[static_cast<std::size_t>(i)];
        if (text.GetSafeHwnd() == nullptr) {
            text.Create(kTextStyle, CRect(0, 0, 0, 0), this, IDC_TEXT_FIRST + static_cast<UINT>(i));
            text.ModifyStyleEx(0, WS_EX_CLIENTEDGE, 0);
            text.PostMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                             TRUE);
        }
    }
}

void RIduzevoderOdorirOzuv::LayoutChildren(int cx, int cy) {
    for (int i = 0; i < VIEW_SLOT_COUNT; ++i) {
        const std::size_t slot = static_cast<std::size_t>(i);
        CStatutImage& tile = m_aTiles[slot];
        CEdit& text = m_aTexts[slot];
        if ((m_qwVisibleMask & SlotBit(i)) == 0) {
            text.ShowWindow(SW_HIDE);
            tile.ShowWindow(SW_HIDE);
            continue;
        }
        CWnd* pPlaced = nullptr;
        if ((m_qwTextMask & SlotBit(i)) != 0) {
            tile.ShowWindow(SW_HIDE);
            text.ShowWindow(SW_SHOW);
            pPlaced = &text;
        } else {
            text.ShowWindow(SW_HIDE);
            tile.ShowWindow(SW_SHOW);
            tile.m_crBack = m_crBack;
            pPlaced = &tile;
        }
        const qxv::QxvRect& rect = m_aRects[slot];
        pPlaced->MoveWindow(MulDiv(rect.x, cx, kThousandths), MulDiv(rect.y, cy, kThousandths),
                            MulDiv(rect.cx, cx, kThousandths), MulDiv(rect.cy, cy, kThousandths),
                            TRUE);
    }
    StartDecodingShown();
}

void RIduzevoderOdorirOzuv::StartDecodingShown() {
    const std::uint64_t tileMask = m_qwVisibleMask & ~m_qwTextMask;
    for (int i = 0; i < VIEW_SLOT_COUNT; ++i) {
        CStatutImage& tile = m_aTiles[static_cast<std::size_t>(i)];
        if ((tileMask & SlotBit(i)) != 0) {
            tile.StartDecoding();
        } else {
            tile.StopDecoding();
        }
    }
}

// ---- loading

void RIduzevoderOdorirOzuv::LoadQxvFile() {
    // 1. A new, untitled document has nothing to load.
    const CDocument* pDocument = GetDocument();
    const QString pathName = pDocument != nullptr ? pDocument->GetPathName() : QString();
    if (pathName.isEmpty()) {
        return;
    }
    // 2. The progress dialog, ownerless.
    CDlgLoading dlgLoading(nullptr);
    dlgLoading.Create(CDlgLoading::IDD, nullptr);
    dlgLoading.Start();
    // 3., 7. and 8. One open file: the header (which feeds the header reader), where the
    // payload starts and the images' byte ranges now. Each slot's images get their ranges of
    // that file as the slot is filled below, and read them when they are decoded: the layout
    // does not wait for a payload of hundreds of megabytes, memory holds only the pictures
    // being decoded, and an image never drawn is never read. A file that cannot be loaded
    // leaves here, before anything is set.
    struct FileDataRelease {
        std::unique_ptr<qxv::LoadResult>& data;
        ~FileDataRelease() {
            if (data != nullptr && data->pStoredImages != nullptr) {
                data->pStoredImages->Close();
            }
            data.reset();
        }
    } releaseOnExit{m_pFileData};
    m_pFileData = std::make_unique<qxv::LoadResult>(
        qxv::LoadFile(ToPath(pathName), qxv::LoadScope::HeaderThenImages));
    if (!m_pFileData->Loaded()) {
        throw m_pFileData->error;
    }
    qxv::FileRecords& records = m_pFileData->records;
    qxv::StoredImages& storedImages = *m_pFileData->pStoredImages;
    // 4 to 6. Masks, background and viewer slot.
    m_qwTextMask = static_cast<std::uint64_t>(records.view.qwTextMask);
    m_qwVisibleMask = static_cast<std::uint64_t>(records.view.qwVisibleMask);
    m_crBack = records.view.crBack;
    m_nViewerSlot = records.view.nViewerSlot;
    // The decodes the slots start below wait for the first paint of the layout.
    Gdiplus::DecodeScheduler::Instance().HoldUntilLayoutPainted();
    // 9. The slots in order, as the payload walk found them.
    CRect rcClient;
    GetClientRect(&rcClient);
    const std::uint64_t tileMask = m_qwVisibleMask & ~m_qwTextMask;
    for (int i = 0; i < VIEW_SLOT_COUNT; ++i) {
        CStatutImage& tile = m_aTiles[static_cast<std::size_t>(i)];
        const bool bTileShown = (tileMask & SlotBit(i)) != 0;
        const std::vector<DeferredBytes> images =
            storedImages.DeferSlot(records, static_cast<std::size_t>(i), ImagesToRead(bTileShown));
        const qxv::SlotRecord& record = records.slotRecords[static_cast<std::size_t>(i)];
        tile.SetAlert(record.bAlert);
        tile.m_strLabel = ToQString(record.strLabel);
        m_aRects[static_cast<std::size_t>(i)] = record.rect;
        m_aTexts[static_cast<std::size_t>(i)].SetWindowText(ToQString(record.strText));
        // Each image keeps its range of the file, read when it is decoded.
        std::size_t count = 0;
        for (const DeferredBytes& bytes : images) {
            if (count >= tile.m_apImages.size()) {
                break;
            }
            tile.m_apImages[count++] = std::make_shared<Gdiplus::Image>(bytes);
        }
        tile.m_btnChooser.ShowWindow(count >= 2 ? SW_SHOW : SW_HIDE);
        // A shown tile's picture starts decoding now, at the size the layout will give it,
        // while the load goes on; the layout asks for the same decode and shares it.
        if (bTileShown) {
            const qxv::QxvRect& rect = record.rect;
            tile.StartDecodingAt(QSize(MulDiv(rect.cx, rcClient.Width(), kThousandths),
                                       MulDiv(rect.cy, rcClient.Height(), kThousandths)));
        }
        dlgLoading.StepIt();
        if (s_loadStepProbe) {
            s_loadStepProbe();
        }
    }
    // 10. The file now stays open only through the images' ranges.
    storedImages.Close();
    m_pFileData.reset();
    // 11. 12. The dialog goes; the reader and the dialog are destroyed on return.
    dlgLoading.ShowWindow(SW_HIDE);
}

// ---- size and painting

void RIduzevoderOdorirOzuv::SetLayoutPaintedProbe(std::function<void()> probe) {
    s_layoutPaintedProbe = std::move(probe);
}

void RIduzevoderOdorirOzuv::SetLoadStepProbe(std::function<void()> probe) {
    s_loadStepProbe = std::move(probe);
}

void RIduzevoderOdorirOzuv::AwaitLayoutPaint() {
    // The tiles the layout shows, whether or not the frame is on screen yet (a launch shows
    // it after the first load).
    m_qwUnpaintedTiles = m_qwVisibleMask & ~m_qwTextMask;
    for (int i = 0; i < VIEW_SLOT_COUNT; ++i) {
        if ((m_qwUnpaintedTiles & SlotBit(i)) != 0) {
            m_aTiles[static_cast<std::size_t>(i)].AwaitPaint();
        }
    }
    if (m_qwUnpaintedTiles == 0) {
        EndLayoutWait(true);
        return;
    }
    // Only this load's wait: a later load waits for its own layout.
    const std::uint64_t load = ++m_nLoadsAwaited;
    QTimer::singleShot(kLayoutWaitMs, m_hWnd, [this, load] {
        if (load == m_nLoadsAwaited && m_qwUnpaintedTiles != 0) {
            EndLayoutWait(false);
        }
    });
}

LRESULT RIduzevoderOdorirOzuv::OnTilePainted(WPARAM wParam, LPARAM) {
    const auto slot = static_cast<int>(wParam) - static_cast<int>(IDC_TILE_FIRST);
    if (!IsSlot(slot) || (m_qwUnpaintedTiles & SlotBit(slot)) == 0) {
        return 0;
    }
    m_qwUnpaintedTiles &= ~SlotBit(slot);
    if (m_qwUnpaintedTiles == 0) {
        EndLayoutWait(true);
    }
    return 0;
}

void RIduzevoderOdorirOzuv::EndLayoutWait(bool bPainted) {
    m_qwUnpaintedTiles = 0;
    Gdiplus::DecodeScheduler::Instance().LayoutPainted();
    if (bPainted && s_layoutPaintedProbe) {
        s_layoutPaintedProbe();
    }
}

void RIduzevoderOdorirOzuv::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    // Before the first initial update there is nothing to place.
    if (GetDlgItem(static_cast<int>(IDC_TILE_FIRST)) != nullptr) {
        LayoutChildren(cx, cy);
    }
}

BOOL RIduzevoderOdorirOzuv::OnEraseBkgnd(CDC* pDC) {
    CRect rcClient;
    GetClientRect(&rcClient);
    pDC->FillSolidRect(&rcClient, m_crBack);
    return TRUE;
}

void RIduzevoderOdorirOzuv::OnDraw(CDC*) {}

BOOL RIduzevoderOdorirOzuv::OnPreparePrinting(CPrintInfo* pInfo) {
    return DoPreparePrinting(pInfo);
}

void RIduzevoderOdorirOzuv::OnBeginPrinting(CDC*, CPrintInfo*) {}

void RIduzevoderOdorirOzuv::OnEndPrinting(CDC*, CPrintInfo*) {}

// ---- zoom, viewer slot, chooser

CStatutImage* RIduzevoderOdorirOzuv::TileFromId(WPARAM nID) {
    if (nID < IDC_TILE_FIRST || nID >= IDC_TILE_FIRST + VIEW_SLOT_COUNT) {
        return nullptr;
    }
    CStatutImage& tile = m_aTiles[nID - IDC_TILE_FIRST];
    return tile.GetSafeHwnd() != nullptr ? &tile : nullptr;
}

LRESULT RIduzevoderOdorirOzuv::OnTileZoom(WPARAM wParam, LPARAM) {
    CStatutImage* pTile = TileFromId(wParam);
    if (pTile == nullptr) {
        return 0;
    }
    CRect rcClient;
    GetClientRect(&rcClient);
    CRect rcTile;
    pTile->GetWindowRect(&rcTile);
    ScreenToClient(&rcTile);
    // A tile that fills the view is zoomed: the layout puts every slot back.
    if (rcClient.EqualRect(rcTile)) {
        LayoutChildren(rcClient.Width(), rcClient.Height());
    } else {
        pTile->MoveWindow(&rcClient, TRUE);
        pTile->StartDecoding();
        pTile->BringWindowToTop();
        m_wndChooser.BringWindowToTop();
    }
    m_wndChooser.ShowWindow(SW_HIDE);
    return 0;
}

LRESULT RIduzevoderOdorirOzuv::OnTileChoose(WPARAM, LPARAM lParam) {
    ShowChooser(reinterpret_cast<CStatutImage*>(lParam));
    return 0;
}

LRESULT RIduzevoderOdorirOzuv::OnTileToViewer(WPARAM wParam, LPARAM) {
    if (!IsSlot(m_nViewerSlot)) {
        return 0;
    }
    CStatutImage& viewer = m_aTiles[static_cast<std::size_t>(m_nViewerSlot)];
    CStatutImage* pSource = TileFromId(wParam);
    if (!viewer.IsWindowVisible() || pSource == nullptr) {
        return 0;
    }
    // The viewer shares the source's images; they stay the source's.
    viewer.m_apImages = pSource->m_apImages;
    viewer.m_btnChooser.ShowWindow(SW_HIDE);
    viewer.m_nCurrent = pSource->m_nCurrent;
    viewer.m_strLabel = pSource->m_strLabel;
    viewer.SetAlert(pSource->IsAlert());
    viewer.SetBorrowed(true);
    viewer.StartDecoding();
    viewer.InvalidateRect(nullptr, TRUE);
    return 0;
}

void RIduzevoderOdorirOzuv::ShowChooser(CStatutImage* pTile) {
    if (pTile == nullptr) {
        return;
    }
    const BOOL bWasVisible = m_wndChooser.IsWindowVisible();
    if (bWasVisible) {
        m_wndChooser.ShowWindow(SW_HIDE);
    }
    CRect rcClient;
    GetClientRect(&rcClient);
    const int nWidth = rcClient.Width();
    const int nHeight = rcClient.Height();
    CRect rcTile;
    pTile->GetWindowRect(&rcTile);
    ScreenToClient(&rcTile);
    CRect rcButton;
    pTile->m_btnChooser.GetClientRect(&rcButton);
    const int nButtonHeight = rcButton.Height();

    CRect rcList;
    if (rcTile.Width() > nWidth / 8) {
        // Wide tile: a list one eighth of the view wide along the tile's right edge, from
        // below the button down to just above the view's bottom.
        FillChooser(pTile);
        rcList = CRect(rcTile.right - nWidth / 8, rcTile.top + nButtonHeight + 1, rcTile.right,
                       nHeight - 5);
    } else {
        // Narrow tile: a list as wide as the tile, below its button in the upper half of the
        // view, above the tile from the view's top otherwise.
        FillChooser(pTile);
        if (rcTile.top > nHeight / 2) {
            rcList = CRect(rcTile.left, 0, rcTile.right, rcTile.top);
        } else {
            rcList = CRect(rcTile.left, rcTile.top + nButtonHeight, rcTile.right, nHeight);
        }
    }
    m_wndChooser.MoveWindow(&rcList, TRUE);
    // A second press on the same tile's button closes the list; another tile's moves it.
    if (!bWasVisible || pTile != s_pLastChooserTile) {
        m_wndChooser.ShowWindow(SW_SHOW);
        m_wndChooser.StartDecoding();
    }
    m_wndChooser.SetTileId(pTile->GetDlgCtrlID());
    s_pLastChooserTile = pTile;
}

void RIduzevoderOdorirOzuv::FillChooser(CStatutImage* pTile) {
    m_wndChooser.m_pTile = pTile;
    m_wndChooser.SendMessage(LB_RESETCONTENT);
    for (int k = 0; k < TILE_MAX_IMAGES && pTile->m_apImages[static_cast<std::size_t>(k)]; ++k) {
        // The list keeps no strings: the text only stands for the item while it is added.
        const QString itemText = QStringLiteral("Item %1").arg(k);
        const LRESULT index =
            m_wndChooser.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(&itemText));
        m_wndChooser.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), k);
    }
    m_wndChooser.SendMessage(LB_SETCURSEL, static_cast<WPARAM>(pTile->m_nCurrent));
}

void RIduzevoderOdorirOzuv::OnChooserSelChange() {
    m_wndChooser.ShowWindow(SW_HIDE);
    // After a new file the list stands for no tile, and a click beside the items selects
    // nothing: such a pick changes nothing.
    CStatutImage* pTile = m_wndChooser.m_pTile;
    const LRESULT nSelected = m_wndChooser.SendMessage(LB_GETCURSEL);
    if (pTile == nullptr || nSelected < 0 || nSelected >= TILE_MAX_IMAGES) {
        return;
    }
    pTile->m_nCurrent = static_cast<std::int32_t>(nSelected);
    pTile->StartDecoding();
    pTile->InvalidateRect(nullptr, TRUE);
    OnTileToViewer(static_cast<WPARAM>(m_wndChooser.GetTileId()), 0);
}
