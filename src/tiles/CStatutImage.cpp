/*
 * A tile window that shows the current one of its images, fitted inside a margin with its aspect
 * kept and centred. It draws the slot's label in a box at the picture's top-right and an alert
 * badge at the picture area's bottom-right, over a themed frame in the background colour. When a
 * paint draws a picture that is not decoded yet, the tile asks the DecodeScheduler for a decode at
 * the size it drew. A landing reported through DecodeLandings then repaints the tile. Clicks on
 * the owner-drawn chooser button, double-clicks and button releases are forwarded to the parent
 * with the tile's control ID.
 */
#include "CStatutImage.h"

#include "CPaintDC.h"
#include "DecodeJob.h"
#include "DecodeLandings.h"
#include "DecodeScheduler.h"
#include "FrameControls.h"
#include "Gdiplus.h"
#include "ResourceIds.h"
#include "ResourceModule.h"
#include "SystemMetrics.h"
#include "ThemeAccess.h"
#include "TileMessages.h"

#include <QWidget>

#include <cmath>
#include <new>
#include <optional>

using namespace Gdiplus;

IMPLEMENT_DYNAMIC(CStatutImage, CWnd)

// clang-format off
BEGIN_MESSAGE_MAP(CStatutImage, CWnd)
    ON_WM_ERASEBKGND<&CStatutImage::OnEraseBkgnd>(),
    ON_WM_LBUTTONDBLCLK<&CStatutImage::OnLButtonDblClk>(),
    ON_WM_PAINT<&CStatutImage::OnPaint>(),
    ON_WM_SIZE<&CStatutImage::OnSize>(),
    ON_WM_CREATE<&CStatutImage::OnCreate>(),
    ON_WM_DRAWITEM<&CStatutImage::OnDrawItem>(),
    ON_BN_CLICKED<IDC_TILE_BUTTON, &CStatutImage::OnChooserClicked>(),
    ON_WM_LBUTTONUP<&CStatutImage::OnLButtonUp>(),
END_MESSAGE_MAP();
// clang-format on

namespace {
// The button is owner-drawn, so OnDrawItem paints it as a drop-down arrow.
constexpr DWORD kChooserButtonStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_PUSHLIKE | BS_OWNERDRAW;
static_assert(kChooserButtonStyle == 0x5400100B);

constexpr ARGB kLabelTextColor = 0xFF404040;
constexpr ARGB kLabelBoxColor = 0xFFFFFFFF;
constexpr REAL kLabelFontSize = 12.0f;
// A factor of 0.5 splits the spare space equally on both sides, which centres the picture along
// the axis that has room left.
constexpr double kImageAlignment = 0.5;

// Infinite or NaN bounds would make the ratios in FitImageRect meaningless, so they are ruled out
// before any division.
bool IsFiniteRect(const RectF& rect) {
    return std::isfinite(rect.X) && std::isfinite(rect.Y) && std::isfinite(rect.Width) &&
           std::isfinite(rect.Height);
}
} // namespace

// The badge icon is loaded once per tile. It is null when the resource is missing or empty, and
// then no badge is ever drawn.
CStatutImage::CStatutImage()
    : m_crBack(qxv::kDefaultBack), m_nCurrent(0), m_bBorrowed(false), m_bAlert(false),
      m_pAlertIcon(LoadPngResource(IDB_ALERT)) {}

CStatutImage::~CStatutImage() {
    // A token of 0 means OnCreate never registered a listener. Stopping first means no landing
    // reaches a tile that is being destroyed.
    if (m_nLandingToken != 0) {
        DecodeLandings::StopListening(m_nLandingToken);
    }
    StopDecoding();
    // Owned or borrowed, the tile gives up its share; an image goes with its last holder.
    for (std::shared_ptr<Image>& image : m_apImages) {
        image.reset();
    }
}

void CStatutImage::SetAlert(bool bAlert) {
    m_bAlert = bAlert;
    // Erasing the background as well lets a badge that has been switched off vanish.
    InvalidateRect(nullptr, TRUE);
}

void CStatutImage::StartDecoding() {
    CRect rcClient;
    GetClientRect(&rcClient);
    StartDecodingAt(QSize(rcClient.Width(), rcClient.Height()));
}

void CStatutImage::StartDecodingAt(const QSize& clientSize) {
    Image* pImage = CurrentImage();
    // With no image or no window, any earlier request is dropped, so a tile showing an empty slot
    // keeps no decode alive.
    if (pImage == nullptr || m_hWnd == nullptr) {
        StopDecoding();
        return;
    }
    // The new request comes before the old one goes, so a decode asked for again at the same
    // size (placed where a load expected it) is shared, never abandoned in between.
    m_pDecodeRequest = DecodeScheduler::Instance().Request(
        *pImage, FittedPicture(*pImage, clientSize), m_hWnd->devicePixelRatioF());
}

void CStatutImage::StopDecoding() {
    m_pDecodeRequest.reset();
}

Image* CStatutImage::CurrentImage() const {
    // m_nCurrent is kept in range by its writers; an out-of-range value shows no picture.
    return m_nCurrent >= 0 && m_nCurrent < TILE_MAX_IMAGES
               ? m_apImages[static_cast<std::size_t>(m_nCurrent)].get()
               : nullptr;
}

// The tile asks again only when the current request is for a different image or size, or has
// finished. For example, a paint that is pending at 200×150 while the request was for 300×200
// re-requests for the current client size.
void CStatutImage::KeepDecodeRequested(std::uint64_t imageId, const QSize& decodeSize) {
    const bool requested =
        m_pDecodeRequest != nullptr && m_pDecodeRequest->Job().ImageId() == imageId &&
        m_pDecodeRequest->Job().Size() == decodeSize && !m_pDecodeRequest->Job().Finished();
    if (!requested) {
        StartDecoding();
    }
}

void CStatutImage::OnDecodeLanded(std::uint64_t imageId) {
    const Image* pImage = CurrentImage();
    // A landing for any image other than the one shown, or one arriving when the last paint drew
    // nothing pending, causes no repaint.
    if (m_bPicturePending && m_hWnd != nullptr && pImage != nullptr &&
        pImage->DecodeId() == imageId) {
        InvalidateRect(nullptr, TRUE);
    }
}

// This uses the same margin and fitting as OnPaint, so the decode is requested at the rectangle
// that paint will draw.
RectF CStatutImage::FittedPicture(Image& image, const QSize& clientSize) {
    CRect rcArea(0, 0, clientSize.width(), clientSize.height());
    rcArea.DeflateRect(TILE_MARGIN, TILE_MARGIN);
    RectF rcPicture(static_cast<REAL>(rcArea.left), static_cast<REAL>(rcArea.top),
                    static_cast<REAL>(rcArea.Width()), static_cast<REAL>(rcArea.Height()));
    RectF rcBounds(0, 0, 0, 0);
    Unit unit = UnitPixel;
    image.GetBounds(&rcBounds, &unit);
    FitImageRect(rcBounds, rcPicture);
    return rcPicture;
}

void CStatutImage::FitImageRect(const RectF& rcBounds, RectF& rcDest) {
    // An unreadable or empty image has nothing to fit: the picture area stays whole (the label
    // then sits at its corner), with no division by zero.
    if (!IsFiniteRect(rcBounds) || !(rcBounds.Width > 0 && rcBounds.Height > 0)) {
        return;
    }
    const double width0 = rcDest.Width;
    const double height0 = rcDest.Height;
    // For example, a 200×100 area and 400×400 bounds give 0.5 > 0.25. The width becomes
    // 400·100/400 = 100 and the height stays 100.
    if (width0 / rcBounds.Width > height0 / rcBounds.Height) {
        // Relatively wider than the image: the picture takes the full height.
        rcDest.Width = static_cast<REAL>(rcBounds.Width * height0 / rcBounds.Height);
    } else {
        rcDest.Height = static_cast<REAL>(rcBounds.Height * width0 / rcBounds.Width);
    }
    // Continuing that example, X grows by (200 − 100)·0.5 = 50, and Y is unchanged because the
    // height was kept.
    rcDest.X = static_cast<REAL>(rcDest.X + (width0 - rcDest.Width) * kImageAlignment);
    rcDest.Y = static_cast<REAL>(rcDest.Y + (height0 - rcDest.Height) * kImageAlignment);
}

std::unique_ptr<Bitmap> CStatutImage::LoadPngResource(UINT nID) {
    const HRSRC hResource = ResourceModule::FindResource(nID, QStringLiteral("PNG"));
    if (hResource == nullptr) {
        return nullptr;
    }
    // A resource of zero size is treated like one that is missing.
    if (ResourceModule::SizeofResource(hResource) == 0) {
        return nullptr;
    }
    // The bitmap keeps the resource's shared bytes for as long as it needs them: nothing is
    // copied, and the bytes outlive this call.
    const SharedBytes bytes = ResourceModule::LoadResource(hResource);
    // With nothrow, a failed allocation gives null, and the tile simply draws no badge.
    return std::unique_ptr<Bitmap>(new (std::nothrow) Bitmap(bytes));
}

BOOL CStatutImage::OnEraseBkgnd(CDC* pDC) {
    CRect rcClient;
    GetClientRect(&rcClient);
    // The background colour is filled first. The theme's group box, or the push-button frame when
    // no theme is active, is drawn over it.
    pDC->FillSolidRect(&rcClient, m_crBack);
    if (ThemeAccess::IsAppThemed()) {
        const HTHEME hTheme = ThemeAccess::OpenThemeData(m_hWnd, u"Button");
        if (hTheme != nullptr) {
            ThemeAccess::DrawThemeBackground(hTheme, pDC->GetSafeHdc(), BP_GROUPBOX, GBS_NORMAL,
                                             &rcClient, nullptr);
            ThemeAccess::CloseThemeData(hTheme);
        }
    } else {
        DrawFrameControl(pDC->GetSafeHdc(), &rcClient, DFC_BUTTON,
                         DFCS_BUTTONPUSH | DFCS_ADJUSTRECT);
    }
    return TRUE;
}

void CStatutImage::OnPaint() {
    CPaintDC dc(this);

    CRect rcArea;
    GetClientRect(&rcArea);
    rcArea.DeflateRect(TILE_MARGIN, TILE_MARGIN);
    RectF rcPicture(static_cast<REAL>(rcArea.left), static_cast<REAL>(rcArea.top),
                    static_cast<REAL>(rcArea.Width()), static_cast<REAL>(rcArea.Height()));

    Graphics graphics(dc.m_hDC);
    graphics.SetClip(rcPicture, CombineModeReplace);

    Image* pImage = CurrentImage();
    // The flag is cleared on each paint and set again only when this paint left a picture pending,
    // which is what OnDecodeLanded checks.
    m_bPicturePending = false;
    if (pImage != nullptr) {
        // The bounds come from the picture's header: the label and badge find their places
        // before the picture is decoded.
        RectF rcBounds(0, 0, 0, 0);
        Unit unit = UnitPixel;
        pImage->GetBounds(&rcBounds, &unit);
        FitImageRect(rcBounds, rcPicture);
        // The whole source bounds are drawn into the fitted rectangle. The clip keeps all drawing
        // inside the margin.
        graphics.DrawImage(pImage, rcPicture, rcBounds.X, rcBounds.Y, rcBounds.Width,
                           rcBounds.Height, UnitPixel, nullptr, nullptr, nullptr);
        m_bPicturePending = graphics.PicturePending();
        if (m_bPicturePending) {
            KeepDecodeRequested(graphics.PendingImageId(), graphics.PendingDecodeSize());
        }
    }

    const FontFamily arial(u"Arial");
    // The font is Arial when it is available, else the generic sans-serif. If the built font is
    // still unavailable, emplace rebuilds it with the generic family.
    const FontFamily* pFamily = arial.IsAvailable() ? &arial : FontFamily::GenericSansSerif();
    std::optional<Font> font;
    font.emplace(pFamily, kLabelFontSize, FontStyleBold, UnitPixel);
    if (!font->IsAvailable() && pFamily != FontFamily::GenericSansSerif()) {
        font.emplace(FontFamily::GenericSansSerif(), kLabelFontSize, FontStyleBold, UnitPixel);
    }

    graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);

    StringFormat format(0, LANG_NEUTRAL);
    format.SetLineAlignment(StringAlignmentNear);
    // Far with Near puts the label at the top-right of the fitted picture.
    format.SetAlignment(StringAlignmentFar);

    if (!m_strLabel.isEmpty()) {
        // The label is taken up to its first null character, as a C string would be.
        const auto* label = reinterpret_cast<const WCHAR*>(m_strLabel.utf16());
        RectF rcLabelBox(0, 0, 0, 0);
        // The measured extent of the text is filled first, so the label is drawn on its own box
        // rather than directly on the picture.
        graphics.MeasureString(label, -1, &*font, rcPicture, &format, &rcLabelBox);
        const SolidBrush boxBrush{Color(kLabelBoxColor)};
        graphics.FillRectangle(&boxBrush, rcLabelBox);
        const SolidBrush textBrush{Color(kLabelTextColor)};
        graphics.DrawString(label, -1, &*font, rcPicture, &format, &textBrush);
    }

    if (m_bAlert && m_pAlertIcon != nullptr) {
        RectF rcBadge(0, 0, 0, 0);
        Unit unit = UnitPixel;
        m_pAlertIcon->GetBounds(&rcBadge, &unit);
        // From the integer picture area, not from the fitted picture: the badge marks the
        // tile's corner wherever the picture lies.
        const RectF rcDest(static_cast<REAL>(rcArea.Width()) - rcBadge.Width +
                               static_cast<REAL>(rcArea.left) + rcBadge.X,
                           static_cast<REAL>(rcArea.Height()) - rcBadge.Height +
                               static_cast<REAL>(rcArea.top) + rcBadge.Y,
                           rcBadge.Width, rcBadge.Height);
        graphics.DrawImage(m_pAlertIcon.get(), rcDest);
    }

    graphics.ResetClip();
    // The flag is cleared before the synchronous send, so a paint caused inside the parent's
    // handler does not notify it a second time.
    if (m_bPaintAwaited) {
        m_bPaintAwaited = false;
        if (CWnd* pParent = GetParent()) {
            pParent->SendMessage(UWM_TILE_PAINTED, static_cast<WPARAM>(GetDlgCtrlID()), 0);
        }
    }
}

int CStatutImage::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1) {
        return -1;
    }
    // The button starts with an empty rectangle until OnSize places it. Raising it keeps it above
    // the tile's other children.
    m_btnChooser.Create(QString(), kChooserButtonStyle, CRect(0, 0, 0, 0), this, IDC_TILE_BUTTON);
    m_btnChooser.BringWindowToTop();
    // The tile registers for landings once, and the destructor uses the token to stop listening.
    if (m_nLandingToken == 0) {
        m_nLandingToken =
            DecodeLandings::Listen([this](std::uint64_t imageId) { OnDecodeLanded(imageId); });
    }
    return 0;
}

void CStatutImage::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    // A square as wide as a menu-bar button, in the top-right corner.
    const int size = GetSystemMetrics(SM_CXMENUSIZE);
    // SM_CXMENUSIZE serves as both width and height, and the button sits flush with the right
    // edge.
    m_btnChooser.SetWindowPos(nullptr, cx - size, 0, size, size, SWP_NOZORDER);
}

void CStatutImage::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // Draw requests for any other control go to the base class.
    if (nIDCtl != static_cast<int>(IDC_TILE_BUTTON)) {
        CWnd::OnDrawItem(nIDCtl, lpDrawItemStruct);
        return;
    }
    CRect rcButton;
    m_btnChooser.GetClientRect(&rcButton);
    // A selected item draws as pressed, both themed and unthemed.
    const bool bPressed = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    if (ThemeAccess::IsAppThemed()) {
        // Themed for the tile's window, whose style the button shares.
        const HTHEME hTheme = ThemeAccess::OpenThemeData(m_hWnd, u"COMBOBOX");
        if (hTheme != nullptr) {
            ThemeAccess::DrawThemeBackground(hTheme, lpDrawItemStruct->hDC, CP_DROPDOWNBUTTON,
                                             bPressed ? CBXS_PRESSED : CBXS_NORMAL, &rcButton,
                                             nullptr);
            ThemeAccess::CloseThemeData(hTheme);
        }
    } else {
        DrawFrameControl(lpDrawItemStruct->hDC, &rcButton, DFC_SCROLL,
                         DFCS_SCROLLCOMBOBOX | (bPressed ? DFCS_PUSHED : 0));
    }
}

void CStatutImage::OnChooserClicked() {
    if (CWnd* pParent = GetParent()) {
        // The message is sent, not posted, and carries the tile itself in lParam, so the parent
        // handles it before the click returns.
        pParent->SendMessage(UWM_TILE_CHOOSE, static_cast<WPARAM>(GetDlgCtrlID()),
                             reinterpret_cast<LPARAM>(this));
    }
}

void CStatutImage::OnLButtonDblClk(UINT nFlags, CPoint point) {
    if (CWnd* pParent = GetParent()) {
        // The message is posted, so the parent acts on it after this handler and the base class
        // have run.
        pParent->PostMessage(UWM_TILE_ZOOM, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    }
    CWnd::OnLButtonDblClk(nFlags, point);
}

void CStatutImage::OnLButtonUp(UINT nFlags, CPoint point) {
    if (CWnd* pParent = GetParent()) {
        pParent->PostMessage(UWM_TILE_TO_VIEWER, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    }
    CWnd::OnLButtonUp(nFlags, point);
}
