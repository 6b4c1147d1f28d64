#include "QxvExportPdf.h"

#include "CDocument.h"
#include "CFileException.h"
#include "CStatutImage.h"
#include "Gdiplus.h"
#include "RIduzevoderOdorirOzuv.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <memory>

namespace qxvtool {

namespace {

enum ExitCode { kDone = 0, kFailed = 1 };

constexpr int kPdfResolution = 2400; // device units per inch: any radiograph at full size
constexpr UINT kViewId = 0xE900;     // the frame's first pane
constexpr Gdiplus::REAL kCaptionHeight = 40;
constexpr Gdiplus::REAL kCaptionGap = 8;
constexpr Gdiplus::REAL kCaptionFontSize = 16; // 12 points on paper
constexpr Gdiplus::ARGB kCaptionColor = 0xFF000000;

void WriteError(const QString& text) {
    const QByteArray bytes = (QStringLiteral("qxv export: ") + text + '\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The viewer's view in a frame-like window of `size` pixels, with the file loaded through the
// document, as the framework opens a file.
class ViewHost {
public:
    ViewHost(const QString& file, QSize size) {
        m_frame.CreateEx(0, QString(), QStringLiteral("qxv export"), 0,
                         CRect(0, 0, size.width(), size.height()), nullptr, 0);
        m_frame.ShowWindow(SW_SHOW);
        m_view.Create(QString(), QString(), WS_CHILD | WS_VISIBLE,
                      CRect(0, 0, size.width(), size.height()), &m_frame, kViewId);
        m_document.SetPathName(file, FALSE);
        m_document.AddView(&m_view);
    }
    ~ViewHost() { m_document.RemoveView(&m_view); }
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    // Loads and lays out; false, with the file error reported, when the file cannot be read.
    bool Load() {
        try {
            m_view.OnInitialUpdate();
        } catch (const CFileException& error) {
            error.ReportError();
            return false;
        }
        QCoreApplication::sendPostedEvents(); // the text boxes' fonts
        QCoreApplication::processEvents();
        return true;
    }
    QWidget* Widget() const { return m_view.m_hWnd; }

private:
    CWnd m_frame;
    RIduzevoderOdorirOzuv m_view;
    CDocument m_document;
};

// Page 1: the view laid out over the printable area, painted by its own windows.
bool PaintLayoutPage(QPainter& painter, const QString& file, QSize logicalSize, qreal scale) {
    ViewHost host(file, logicalSize);
    if (!host.Load()) {
        return false;
    }
    // Scaled to the PDF's resolution, so that images are decoded at their full size.
    painter.save();
    painter.scale(scale, scale);
    host.Widget()->render(&painter, QPoint(), QRegion(),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.restore();
    return true;
}

// One image on a page of its own: fitted above its caption, as a tile fits it.
void PaintImagePage(QPainter& painter, Gdiplus::Image& image, const QString& caption,
                    QSizeF logicalSize, qreal scale) {
    painter.save();
    painter.scale(scale, scale);
    Gdiplus::Graphics graphics(&painter);
    const auto width = static_cast<Gdiplus::REAL>(logicalSize.width());
    const auto height = static_cast<Gdiplus::REAL>(logicalSize.height());
    Gdiplus::RectF picture(0, 0, width, height - kCaptionHeight - kCaptionGap);
    Gdiplus::RectF bounds(0, 0, 0, 0);
    Gdiplus::Unit unit = Gdiplus::UnitPixel;
    image.GetBounds(&bounds, &unit);
    CStatutImage::FitImageRect(bounds, picture);
    graphics.DrawImage(&image, picture, bounds.X, bounds.Y, bounds.Width, bounds.Height,
                       Gdiplus::UnitPixel);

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

QString Caption(const QString& label, int slot, std::size_t index, std::size_t count) {
    QString caption = label.isEmpty() ? QStringLiteral("Slot %1").arg(slot) : label;
    if (count > 1) {
        caption += QStringLiteral(" (%1/%2)").arg(index + 1).arg(count);
    }
    return caption;
}

// Pages 2 and on: every image of every shown tile, in slot order, decoded as the viewer does.
// An image the viewer cannot show gets no page.
void PaintImagePages(QPdfWriter& writer, QPainter& painter, const ExportSource& source,
                     QSizeF logicalSize, qreal scale) {
    const qxv::ViewValues& view = source.records.view;
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        if (!qxv::MaskHasSlot(view.qwVisibleMask, slot) ||
            qxv::MaskHasSlot(view.qwTextMask, slot)) {
            continue;
        }
        const qxv::SlotRecord& record = source.records.slotRecords[static_cast<std::size_t>(slot)];
        for (std::size_t k = 0; k < record.images.size(); ++k) {
            const qxv::ImageSpan& span = record.images[k];
            Gdiplus::Image image(SharedBytes(source.bytes, span.offset, span.size));
            if (!image.HasNativeImage()) {
                continue;
            }
            writer.newPage();
            PaintImagePage(painter, image,
                           Caption(ToQString(record.strLabel), slot, k, record.images.size()),
                           logicalSize, scale);
        }
    }
}

} // namespace

int WriteExportPdf(const ExportSource& source, const QString& file, const QString& output,
                   const PdfOptions& options) {
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly)) {
        WriteError(QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));
        return kFailed;
    }
    bool painted = false;
    {
        QPdfWriter writer(&out);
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
            WriteError(QStringLiteral("cannot write %1").arg(output));
            return kFailed;
        }
        painted = PaintLayoutPage(painter, file, layoutSize, scale);
        if (painted) {
            PaintImagePages(writer, painter, source, logicalSize, scale);
        }
        painter.end();
    }
    if (!painted) {
        out.cancelWriting();
        return kFailed; // the file error is reported
    }
    if (!out.commit()) {
        WriteError(QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));
        return kFailed;
    }
    return kDone;
}

} // namespace qxvtool
