#include "QxvExportPdf.h"
#include "PdfStoredImages.h"
#include "QxvToolSupport.h"

#include "CFileException.h"
#include "CStatutImage.h"
#include "CViewHost.h"
#include "Gdiplus.h"
#include "RIduzevoderOdorirOzuv.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace qxvtool {

namespace {

constexpr int kFailed = kUnreadable;

constexpr int kPdfResolution = 2400; // device units per inch: any radiograph at full size
constexpr Gdiplus::REAL kCaptionHeight = 40;
constexpr Gdiplus::REAL kCaptionGap = 8;
constexpr Gdiplus::REAL kCaptionFontSize = 16; // 12 points on paper
constexpr Gdiplus::ARGB kCaptionColor = 0xFF000000;

void WriteError(const QString& text) {
    WriteErrorLine(QStringLiteral("qxv export: ") + text);
}

// Page 1: the view laid out over the printable area, painted by its own windows, scaled to
// the PDF's resolution so that images are decoded at their full size. Paper has no use for the
// tiles' chooser buttons.
void PaintLayoutPage(QPainter& painter, RIduzevoderOdorirOzuv& view, qreal scale) {
    // A page is one finished image: its paint waits for every picture it draws.
    const Gdiplus::Graphics::PendingPicturesScope waitForPictures(
        Gdiplus::Graphics::PendingPictures::Wait);
    for (CStatutImage& tile : view.m_aTiles) {
        if (tile.m_btnChooser.GetSafeHwnd() != nullptr) {
            tile.m_btnChooser.ShowWindow(SW_HIDE);
        }
    }
    painter.save();
    painter.scale(scale, scale);
    view.GetSafeHwnd()->render(&painter, QPoint(), QRegion(),
                               QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.restore();
}

// The layout on white paper: the view's background and its tiles' (the viewer's look keeps the
// file's colour).
void UsePaperBackground(RIduzevoderOdorirOzuv& view) {
    constexpr COLORREF kPaper = 0xFFFFFF;
    view.m_crBack = kPaper;
    for (CStatutImage& tile : view.m_aTiles) {
        tile.m_crBack = kPaper;
    }
}

// One image on a page of its own: fitted above its caption, as a tile fits it, with the tile's
// alert badge in the picture area's corner, as the tile draws it.
void PaintImagePage(QPainter& painter, Gdiplus::Image& image, Gdiplus::Image* badge,
                    const QString& caption, QSizeF logicalSize, qreal scale) {
    const Gdiplus::Graphics::PendingPicturesScope waitForPictures(
        Gdiplus::Graphics::PendingPictures::Wait);
    painter.save();
    painter.scale(scale, scale);
    Gdiplus::Graphics graphics(&painter);
    const auto width = static_cast<Gdiplus::REAL>(logicalSize.width());
    const auto height = static_cast<Gdiplus::REAL>(logicalSize.height());
    const Gdiplus::RectF area(0, 0, width, height - kCaptionHeight - kCaptionGap);
    Gdiplus::RectF picture = area;
    Gdiplus::RectF bounds(0, 0, 0, 0);
    Gdiplus::Unit unit = Gdiplus::UnitPixel;
    image.GetBounds(&bounds, &unit);
    CStatutImage::FitImageRect(bounds, picture);
    graphics.DrawImage(&image, picture, bounds.X, bounds.Y, bounds.Width, bounds.Height,
                       Gdiplus::UnitPixel);
    Gdiplus::RectF badgeBounds(0, 0, 0, 0);
    if (badge != nullptr && badge->GetBounds(&badgeBounds, &unit) == Gdiplus::Ok) {
        graphics.DrawImage(badge, Gdiplus::RectF(area.Width - badgeBounds.Width,
                                                 area.Height - badgeBounds.Height,
                                                 badgeBounds.Width, badgeBounds.Height));
    }

    const Gdiplus::FontFamily arial(u"Arial");
    const Gdiplus::FontFamily* family =
        arial.IsAvailable() ? &arial : Gdiplus::FontFamily::GenericSansSerif();
    const Gdiplus::Font font(family, kCaptionFontSize, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format(0, Gdiplus::LANG_NEUTRAL);
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    const Gdiplus::SolidBrush brush{Gdiplus::Color(kCaptionColor)};
    graphics.DrawString(reinterpret_cast<const WCHAR*>(caption.utf16()), -1, &font,
                        Gdiplus::RectF(0, height - kCaptionHeight, width, kCaptionHeight), &format,
                        &brush);
    painter.restore();
}

QString Caption(const QString& label, int slot, std::size_t index, std::size_t count, bool alert) {
    QString caption = label.isEmpty() ? QStringLiteral("Slot %1").arg(slot) : label;
    if (count > 1) {
        caption += QStringLiteral(" (%1/%2)").arg(index + 1).arg(count);
    }
    if (alert) {
        caption += QStringLiteral(" \u2014 alert");
    }
    return caption;
}

// Pages 2 and on: every image of every shown tile, in slot order: the images the viewer's
// load gave the tiles. An image the viewer cannot show gets no page. Returns the picture of
// each page.
std::vector<PagePicture> PaintImagePages(QPdfWriter& writer, QPainter& painter,
                                         const RIduzevoderOdorirOzuv& view, QSizeF logicalSize,
                                         qreal scale) {
    std::vector<PagePicture> pictures;
    int pageIndex = 0;
    for (int slot = 0; slot < VIEW_SLOT_COUNT; ++slot) {
        const std::uint64_t bit = std::uint64_t{1} << slot;
        if ((view.m_qwVisibleMask & bit) == 0 || (view.m_qwTextMask & bit) != 0) {
            continue;
        }
        const CStatutImage& tile = view.m_aTiles[static_cast<std::size_t>(slot)];
        const auto end = std::find(tile.m_apImages.begin(), tile.m_apImages.end(), nullptr);
        const auto count = static_cast<std::size_t>(end - tile.m_apImages.begin());
        for (std::size_t k = 0; k < count; ++k) {
            Gdiplus::Image& image = *tile.m_apImages[k];
            if (!image.HasNativeImage()) {
                continue;
            }
            writer.newPage();
            ++pageIndex;
            Gdiplus::Image* badge = tile.IsAlert() ? tile.m_pAlertIcon.get() : nullptr;
            PaintImagePage(painter, image, badge,
                           Caption(tile.m_strLabel, slot, k, count, tile.IsAlert()), logicalSize,
                           scale);
            pictures.push_back(PagePicture{pageIndex, image.SharedNative()});
        }
    }
    return pictures;
}

} // namespace

int WriteExportPdf(const QString& file, const QString& output, const PdfOptions& options) {
    // The file's problems, "not a QXV file" included, as one line, before any window exists.
    if (const LoadResult checked = LoadFile(file, qxv::LoadScope::HeaderAndLength); !checked.file) {
        WriteErrorLine(checked.error);
        return kFailed;
    }
    // The template reports a file it cannot load after all (replaced meanwhile) as one line.
    std::optional<QString> reported;
    const CFileErrorReporterScope capture([&](const std::string& message, unsigned) {
        reported = reported.value_or(QString::fromStdString(message));
        return 1;
    });
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly)) {
        WriteError(QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));
        return kFailed;
    }
    bool painted = false;
    QByteArray drawn; // Qt's PDF, before its pictures are replaced by the stored ones
    std::vector<PagePicture> pictures;
    {
        QBuffer drawnBuffer(&drawn);
        drawnBuffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&drawnBuffer);
        writer.setResolution(kPdfResolution);
        writer.setPageLayout(QPageLayout(
            QPageSize(options.pageSize), options.orientation,
            QMarginsF(kPdfMarginPoints, kPdfMarginPoints, kPdfMarginPoints, kPdfMarginPoints),
            QPageLayout::Point));
        writer.setTitle(QStringLiteral("QXV-Reader - ") + QFileInfo(file).fileName());
        writer.setCreator(QStringLiteral("qxv export"));
        // The printable area in layout pixels, whole ones: the view is laid out at that size.
        const QSizeF points = writer.pageLayout().paintRect(QPageLayout::Point).size();
        const QSizeF logicalSize(points * kPdfLayoutDpi / 72.0);
        const QSize layoutSize(static_cast<int>(std::floor(logicalSize.width())),
                               static_cast<int>(std::floor(logicalSize.height())));
        const qreal scale = static_cast<qreal>(kPdfResolution) / kPdfLayoutDpi;
        QPainter painter;
        if (!painter.begin(&writer)) {
            out.cancelWriting();
            WriteError(QStringLiteral("cannot write %1").arg(output));
            return kFailed;
        }
        // The view as the viewer opens the file: through the program's document template.
        CViewHost host;
        painted = host.Open(file);
        if (painted) {
            host.SetViewSize(layoutSize);
            if (options.paper) {
                UsePaperBackground(*host.View());
            }
            QCoreApplication::sendPostedEvents(); // the text boxes' fonts
            QCoreApplication::processEvents();
            PaintLayoutPage(painter, *host.View(), scale);
            pictures = PaintImagePages(writer, painter, *host.View(), logicalSize, scale);
        }
        painter.end();
    }
    if (!painted) {
        out.cancelWriting();
        WriteErrorLine(reported.value_or(QStringLiteral("%1 could not be read.").arg(file)));
        return kFailed;
    }
    const std::optional<QByteArray> kept = WithStoredImages(drawn, pictures);
    if (out.write(kept.value_or(drawn)) != kept.value_or(drawn).size() || !out.commit()) {
        WriteError(QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));
        return kFailed;
    }
    return kDone;
}

} // namespace qxvtool
