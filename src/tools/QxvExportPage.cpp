#include "QxvExportPage.h"
#include "QxvToolSupport.h"

#include "CListBox.h"
#include "Gdiplus.h"
#include "ImageSniffer.h"
#include "ResourceIds.h"
#include "ResourceModule.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace qxvtool {

namespace {

constexpr int kFailed = kUnreadable;

constexpr int kJpegQuality = 90;

void WriteError(const QString& text) {
    WriteErrorLine(QStringLiteral("qxv export: ") + text);
}

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A COLORREF (0x00BBGGRR) as a CSS colour.
QString CssColor(std::uint32_t colorRef) {
    return QStringLiteral("#%1%2%3")
        .arg(colorRef & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((colorRef >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((colorRef >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

std::int64_t Base64Size(std::int64_t bytes) {
    return 4 * ((bytes + 2) / 3);
}

// A PNG of 16-bit grey samples: browsers would show it unstretched, nearly black.
bool IsWideGrayPng(std::span<const std::uint8_t> bytes) {
    // Signature (8), IHDR length and type (8), width and height (8), then depth and colour type.
    constexpr std::size_t kDepthOffset = 24;
    constexpr std::size_t kColourTypeOffset = 25;
    return bytes.size() > kColourTypeOffset && bytes[kDepthOffset] == 16 &&
           bytes[kColourTypeOffset] == 0;
}

// A GIF of several frames: browsers animate it, while the viewer shows its first frame.
bool IsAnimatedGif(std::span<const std::uint8_t> bytes) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    return reader.imageCount() > 1;
}

// Whether a browser shows these bytes as the viewer does.
bool BrowserShowsAsViewer(Gdiplus::ImageFormat format, std::span<const std::uint8_t> bytes) {
    switch (format) {
    case Gdiplus::ImageFormat::Png:
        return !IsWideGrayPng(bytes);
    case Gdiplus::ImageFormat::Gif:
        return !IsAnimatedGif(bytes);
    default:
        return true;
    }
}

const char* BrowserMimeType(Gdiplus::ImageFormat format) {
    switch (format) {
    case Gdiplus::ImageFormat::Jpeg:
        return "image/jpeg";
    case Gdiplus::ImageFormat::Png:
        return "image/png";
    case Gdiplus::ImageFormat::Gif:
        return "image/gif";
    case Gdiplus::ImageFormat::Bmp:
        return "image/bmp";
    default:
        return nullptr; // TIFF, ICO: browsers do not show them everywhere
    }
}

// One picture of the page: its own bytes, or bytes made again from what the viewer draws.
struct EmbeddedImage {
    QByteArray mimeType;
    SharedBytes original; // used when `encoded` is empty
    QByteArray encoded;
    int width = 0;
    int height = 0;

    std::span<const std::uint8_t> Bytes() const {
        if (!encoded.isEmpty()) {
            return {reinterpret_cast<const std::uint8_t*>(encoded.constData()),
                    static_cast<std::size_t>(encoded.size())};
        }
        return original.span();
    }
    QByteArray Prefix() const { return "data:" + mimeType + ";base64,"; }
    // The JSON object that carries it in the page's data.
    QByteArray JsonHead() const {
        return "{\"w\":" + QByteArray::number(width) + ",\"h\":" + QByteArray::number(height) +
               ",\"src\":\"" + Prefix();
    }
    static constexpr char kJsonTail[] = "\"}";
    std::int64_t JsonSize() const {
        return JsonHead().size() + Base64Size(static_cast<std::int64_t>(Bytes().size())) +
               static_cast<std::int64_t>(sizeof(kJsonTail) - 1) + 1; // and a comma
    }
    QByteArray Base64() const {
        const std::span<const std::uint8_t> bytes = Bytes();
        return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<qsizetype>(bytes.size()))
            .toBase64();
    }
};

// The picture as the viewer draws it, at `size`, on `fill`: the same decoding, grey stretch
// and scaling as a tile's.
QImage DrawnPixels(Gdiplus::Image& image, QSize size, QColor fill) {
    QImage pixels(size, QImage::Format_ARGB32);
    if (pixels.isNull()) {
        return {};
    }
    pixels.fill(fill);
    QPainter painter(&pixels);
    Gdiplus::Graphics graphics(&painter);
    graphics.DrawImage(&image, Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(size.width()),
                                              static_cast<Gdiplus::REAL>(size.height())));
    if (graphics.GetLastStatus() != Gdiplus::Ok) {
        return {};
    }
    return pixels;
}

QByteArray Encoded(const QImage& pixels, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(pixels) ? bytes : QByteArray();
}

// How the page carries one stored image; nothing when the viewer cannot show it either.
std::optional<EmbeddedImage> EmbedImage(const SharedBytes& bytes, const PageOptions& options,
                                        QColor back) {
    Gdiplus::Image image(bytes);
    if (!image.HasNativeImage()) {
        return std::nullopt;
    }
    EmbeddedImage embedded;
    embedded.width = static_cast<int>(image.GetWidth());
    embedded.height = static_cast<int>(image.GetHeight());
    const int longerSide = std::max(embedded.width, embedded.height);
    if (options.maxSide > 0 && longerSide > options.maxSide) {
        const QSize size = QSize(embedded.width, embedded.height)
                               .scaled(options.maxSide, options.maxSide, Qt::KeepAspectRatio)
                               .expandedTo(QSize(1, 1));
        // JPEG has no transparency: what shows through in the viewer is the background.
        embedded.encoded =
            Encoded(DrawnPixels(image, size, back).convertToFormat(QImage::Format_RGB32), "jpeg",
                    kJpegQuality);
        embedded.mimeType = "image/jpeg";
        return embedded.encoded.isEmpty() ? std::nullopt : std::optional(embedded);
    }
    const Gdiplus::ImageFormat format = Gdiplus::SniffImageFormat(bytes.span());
    const char* mimeType = BrowserMimeType(format);
    if (mimeType != nullptr && BrowserShowsAsViewer(format, bytes.span())) {
        embedded.mimeType = mimeType;
        embedded.original = bytes;
        return embedded;
    }
    // PNG is lossless: the picture the viewer shows, pixel for pixel.
    embedded.encoded = Encoded(
        DrawnPixels(image, QSize(embedded.width, embedded.height), Qt::transparent), "png", -1);
    embedded.mimeType = "image/png";
    return embedded.encoded.isEmpty() ? std::nullopt : std::optional(embedded);
}

QByteArray ReadTemplate(const QString& name) {
    QFile file(QStringLiteral(":/qxv-export/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces each @NAME@ of `values` in one pass: a value is never scanned again, so text that
// looks like a placeholder stays as it is.
QByteArray Substitute(const QByteArray& text, const std::map<QByteArray, QByteArray>& values) {
    QByteArray result;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype open = text.indexOf('@', position);
        const qsizetype close = open < 0 ? -1 : text.indexOf('@', open + 1);
        if (close < 0) {
            break;
        }
        const auto value = values.find(text.mid(open + 1, close - open - 1));
        if (value == values.end()) {
            result += text.mid(position, close - position);
            position = close;
            continue;
        }
        result += text.mid(position, open - position) + value->second;
        position = close + 1;
    }
    return result + text.mid(position);
}

QByteArray CspHash(const QByteArray& text) {
    return "'sha256-" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64() + "'";
}

// JSON inside a script element: '<', '>' and '&' written as escapes, so no text of the file
// can close the element or start markup. They occur only inside strings, where the escapes
// read back as the same characters.
QByteArray ScriptSafeJson(const QJsonObject& object) {
    QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    json.replace('<', "\\u003c").replace('>', "\\u003e").replace('&', "\\u0026");
    return json;
}

QString BadgeDataUri() {
    const HRSRC resource = ResourceModule::FindResource(IDB_ALERT, QStringLiteral("PNG"));
    if (resource == nullptr) {
        return {};
    }
    const SharedBytes bytes = ResourceModule::LoadResource(resource);
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qsizetype>(bytes.size()));
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(raw.toBase64());
}

// The page's data: the view's values and every shown slot, images by index into `images`.
class PageData {
public:
    PageData(const ExportSource& source, const QString& file, const PageOptions& options)
        : m_source(source), m_options(options),
          m_back(QColor(CssColor(source.records.view.crBack))) {
        const qxv::ViewValues& view = source.records.view;
        m_object.insert("title", QStringLiteral("QXV-Reader - ") + QFileInfo(file).fileName());
        m_object.insert("back", CssColor(view.crBack));
        m_object.insert("highlight", CssColor(GetSysColor(COLOR_HIGHLIGHT)));
        // Read-only text boxes show the button face, as the viewer's do.
        m_object.insert("textBack", QApplication::palette().color(QPalette::Button).name());
        m_object.insert("viewerSlot", static_cast<qint64>(view.nViewerSlot));
        m_object.insert("badge", BadgeDataUri());
    }

    // Adds the shown slots; false, with the reason written, when the page grows too large.
    bool AddSlots() {
        const qxv::ViewValues& view = m_source.records.view;
        QJsonArray shownSlots;
        for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
            if (!qxv::MaskHasSlot(view.qwVisibleMask, slot)) {
                continue;
            }
            const qxv::SlotRecord& record =
                m_source.records.slotRecords[static_cast<std::size_t>(slot)];
            QJsonObject json{
                {"slot", slot},
                {"rect", QJsonArray{record.rect.x, record.rect.y, record.rect.cx, record.rect.cy}}};
            if (qxv::MaskHasSlot(view.qwTextMask, slot)) {
                json.insert("kind", "text");
                json.insert("text", ToQString(record.strText));
            } else {
                json.insert("kind", "tile");
                json.insert("label", ToQString(record.strLabel));
                json.insert("alert", record.bAlert);
                QJsonArray images;
                for (const SharedBytes& bytes : record.imageBytes) {
                    images.append(AddImage(bytes));
                    if (m_imageBytes > kMaxPageBytes) {
                        return false;
                    }
                }
                json.insert("images", images);
            }
            shownSlots.append(json);
        }
        m_object.insert("slots", shownSlots);
        return true;
    }

    std::int64_t ImageBytes() const { return m_imageBytes; }
    QByteArray HeadJson() const { return "{\"images\":["; }
    // What follows the images: the rest of the object.
    QByteArray TailJson() const { return "]," + ScriptSafeJson(m_object).mid(1); }

    bool WriteImages(QIODevice& out) const {
        for (std::size_t i = 0; i < m_images.size(); ++i) {
            const EmbeddedImage& image = m_images[i];
            const QByteArray entry = (i == 0 ? QByteArray() : QByteArray(",")) + image.JsonHead() +
                                     image.Base64() + EmbeddedImage::kJsonTail;
            if (out.write(entry) != entry.size()) {
                return false;
            }
        }
        return true;
    }

private:
    // The index of the image in the page's list, or -1 for an image the viewer cannot show.
    int AddImage(const SharedBytes& bytes) {
        std::optional<EmbeddedImage> embedded = EmbedImage(bytes, m_options, m_back);
        if (!embedded) {
            return -1;
        }
        m_imageBytes += embedded->JsonSize();
        m_images.push_back(std::move(*embedded));
        return static_cast<int>(m_images.size()) - 1;
    }

    const ExportSource& m_source;
    const PageOptions& m_options;
    QColor m_back;
    QJsonObject m_object;
    std::vector<EmbeddedImage> m_images;
    std::int64_t m_imageBytes = 0;
};

QString MiB(std::int64_t bytes) {
    return QString::number((bytes + (1 << 20) - 1) >> 20);
}

int RefuseTooLarge(const QString& output, std::int64_t atLeast) {
    WriteError(QStringLiteral("%1 would take at least %2 MiB, more than the %3 MiB a page may "
                              "hold; --max-side N stores large images smaller.")
                   .arg(output, MiB(atLeast), MiB(kMaxPageBytes)));
    return kFailed;
}

} // namespace

int WriteExportPage(const ExportSource& source, const QString& file, const QString& output,
                    const PageOptions& options) {
    const QByteArray html = ReadTemplate(QStringLiteral("page.html"));
    const QByteArray style = ReadTemplate(QStringLiteral("page.css"));
    const QByteArray script = ReadTemplate(QStringLiteral("page.js"));
    const qsizetype dataAt = html.indexOf("@DATA@");
    if (html.isEmpty() || style.isEmpty() || script.isEmpty() || dataAt < 0) {
        WriteError(QStringLiteral("the page template is missing from the program"));
        return kFailed;
    }
    const QByteArray csp = "default-src 'none'; script-src " + CspHash(script) + "; style-src " +
                           CspHash(style) + "; img-src data:; base-uri 'none'; form-action 'none'";
    const std::map<QByteArray, QByteArray> values{
        {"CSP", csp}, {"STYLE", style}, {"SCRIPT", script}};
    const QByteArray head = Substitute(html.left(dataAt), values);
    const QByteArray tail = Substitute(html.mid(dataAt + 6), values);

    PageData data(source, file, options);
    const std::int64_t frame = head.size() + tail.size();
    if (!data.AddSlots()) {
        return RefuseTooLarge(output, frame + data.ImageBytes());
    }
    const QByteArray dataHead = data.HeadJson();
    const QByteArray dataTail = data.TailJson();
    const std::int64_t total = frame + dataHead.size() + data.ImageBytes() + dataTail.size();
    if (total > kMaxPageBytes) {
        return RefuseTooLarge(output, total);
    }

    QSaveFile out(output);
    const bool written = out.open(QIODevice::WriteOnly) && out.write(head) == head.size() &&
                         out.write(dataHead) == dataHead.size() && data.WriteImages(out) &&
                         out.write(dataTail) == dataTail.size() && out.write(tail) == tail.size() &&
                         out.commit();
    if (!written) {
        WriteError(QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));
        return kFailed;
    }
    return kDone;
}

} // namespace qxvtool
