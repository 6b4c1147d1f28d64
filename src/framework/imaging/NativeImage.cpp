#include "NativeImage.h"

#include "BmpInfoHeader.h"
#include "DecodeCache.h"
#include "DecodeJob.h"
#include "DecodeScheduler.h"
#include "GdiplusLifetime.h"
#include "GrayLevels.h"
#include "PngReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

namespace Gdiplus {

namespace {
// A reader over the bytes in place; the buffer must outlive the reader's use.
class ByteReader {
public:
    ByteReader(const SharedBytes& bytes, ImageFormat format)
        : m_data(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size()))),
          m_buffer(&m_data) {
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setFormat(QtFormatName(format));
        m_reader.setDecideFormatFromContent(false);
        // Pictures show as stored; EXIF orientation is not applied.
        m_reader.setAutoTransform(false);
    }
    QImageReader& reader() { return m_reader; }

private:
    QByteArray m_data;
    QBuffer m_buffer;
    QImageReader m_reader;
};

std::uint64_t NextImageId() {
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}

// The picture's size as its header gives it. A BMP stores a top-down picture with a negative
// height, which Qt's reader reports as stored although it decodes the picture the right way up.
QSize HeaderSize(QImageReader& reader, ImageFormat format) {
    // canRead before size: some readers (icons) only detect their data this way.
    QSize size = reader.canRead() ? reader.size() : QSize();
    if (format == ImageFormat::Bmp && size.height() < 0 &&
        size.height() > std::numeric_limits<int>::min()) {
        size.setHeight(-size.height());
    }
    return size;
}

int CoveringLength(qreal wanted, int native) {
    // A hair under a whole pixel does not round up: the same geometry must give the same size.
    const qreal rounded = std::ceil(wanted - 1e-3);
    if (!(rounded >= 1)) {
        return 1;
    }
    return rounded >= native ? native : static_cast<int>(rounded);
}
} // namespace

std::unique_ptr<NativeImage> NativeImage::FromBytes(const SharedBytes& bytes, Status* status) {
    const ImageFormat format = SniffImageFormat(bytes.span());
    if (format == ImageFormat::Unknown) {
        *status = UnknownImageFormat;
        return nullptr;
    }
    if (format == ImageFormat::Png && !PngChunksWithinBounds(bytes.span())) {
        *status = InvalidParameter;
        return nullptr;
    }
    // A sound BMP header Qt does not know is widened to one it knows (a copy of the bytes).
    const std::optional<SharedBytes> widened =
        format == ImageFormat::Bmp ? WidenedBmpHeader(bytes) : std::nullopt;
    const SharedBytes& decoded = widened ? *widened : bytes;
    ByteReader header(decoded, format);
    QSize size = HeaderSize(header.reader(), format);
    std::vector<IconEntry> iconEntries;
    if (format == ImageFormat::Ico && size.isValid()) {
        // Qt reports the first entry's size; the icon is as large as its largest entry.
        iconEntries = ReadIconDirectory(bytes.span());
        if (const QSize largest = LargestIconSize(iconEntries); largest.isValid()) {
            size = largest;
        }
    }
    if (!size.isValid() || size.isEmpty()) {
        *status = InvalidParameter;
        return nullptr;
    }
    *status = Ok;
    std::unique_ptr<NativeImage> image(new NativeImage(decoded, format, size));
    image->m_bLibpng = format == ImageFormat::Png && PngNeedsLibpng(bytes.span());
    image->m_iconEntries = std::move(iconEntries);
    return image;
}

std::unique_ptr<NativeImage> NativeImage::FromSource(const DeferredBytes& source, Status* status) {
    if (!source.Deferred()) {
        return FromBytes(source.Read(), status);
    }
    SharedBytes bytes = source.ReadPrefix(kHeaderPrefixBytes);
    if (SniffImageFormat(bytes.span()) == ImageFormat::Jpeg) {
        // The size from the first bytes when the header lies within them, from a wider prefix
        // when metadata (a camera's EXIF block and its thumbnail) pushes it further, else from
        // all. A load reads one header per shown tile on the interface thread: most pictures
        // cost only the small read.
        const auto sizeIn = [](const SharedBytes& prefix) {
            ByteReader header(prefix, ImageFormat::Jpeg);
            return HeaderSize(header.reader(), ImageFormat::Jpeg);
        };
        QSize size = sizeIn(bytes);
        if ((!size.isValid() || size.isEmpty()) && bytes.size() < source.size()) {
            bytes = source.ReadPrefix(kWideHeaderPrefixBytes);
            size = sizeIn(bytes);
        }
        if ((!size.isValid() || size.isEmpty()) && bytes.size() < source.size()) {
            bytes = source.ReadRest(bytes);
            size = sizeIn(bytes);
        }
        if (!size.isValid() || size.isEmpty() || bytes.empty()) {
            *status = InvalidParameter;
            return nullptr;
        }
        *status = Ok;
        return std::unique_ptr<NativeImage>(new NativeImage(source, ImageFormat::Jpeg, size));
    }
    if (bytes.size() < source.size()) {
        bytes = source.ReadRest(bytes);
    }
    if (bytes.size() != source.size()) {
        *status = InvalidParameter; // the file no longer holds the image
        return nullptr;
    }
    return FromBytes(bytes, status);
}

NativeImage::NativeImage(const DeferredBytes& source, ImageFormat format, QSize size)
    : m_source(source), m_format(format), m_size(size), m_id(NextImageId()) {}

SharedBytes NativeImage::Bytes() const {
    SharedBytes bytes = m_source.Read();
    // A file that no longer holds all of the image gives nothing rather than part of it.
    return bytes.size() == m_source.size() ? bytes : SharedBytes();
}

NativeImage::~NativeImage() {
    DecodeCache::Instance().Forget(m_id);
}

QSize NativeImage::DecodeSizeFor(const QSizeF& wholeDeviceSize) const {
    int width = CoveringLength(wholeDeviceSize.width(), m_size.width());
    int height = CoveringLength(wholeDeviceSize.height(), m_size.height());
    const std::int64_t pixels = std::int64_t{width} * height;
    if (pixels > kMaxDecodedPixels) {
        const double factor = std::sqrt(static_cast<double>(kMaxDecodedPixels) / pixels);
        width = std::max(1, static_cast<int>(width * factor));
        height = std::max(1, static_cast<int>(height * factor));
    }
    return QSize(width, height);
}

QImage NativeImage::PixelsAt(const QSize& size) {
    DecodeCache& cache = DecodeCache::Instance();
    QImage pixels = cache.Find(m_id, size);
    if (!pixels.isNull() || Undecodable()) {
        return pixels;
    }
    if (const std::shared_ptr<DecodeJob> job = DecodeScheduler::Instance().Underway(m_id, size)) {
        pixels = job->Wait();
        if (!pixels.isNull()) {
            return pixels;
        }
        // Abandoned before it began, or finished just now and kept: look again.
        pixels = cache.Find(m_id, size);
        if (!pixels.isNull() || Undecodable()) {
            return pixels;
        }
    }
    const QImage larger = cache.FindLarger(m_id, size);
    if (!larger.isNull()) {
        pixels = larger.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        cache.CountResample();
    } else {
        pixels = DecodeCounted(size);
    }
    cache.Insert(m_id, pixels);
    return pixels;
}

NativeImage::HeldPixels NativeImage::HeldPixelsAt(const QSize& size) {
    DecodeCache& cache = DecodeCache::Instance();
    QImage pixels = cache.Find(m_id, size);
    if (!pixels.isNull()) {
        return {pixels, true};
    }
    // Made from a larger decode as a waiting paint would, so the result is the same.
    const QImage larger = cache.FindLarger(m_id, size);
    if (!larger.isNull()) {
        pixels = larger.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        cache.CountResample();
        cache.Insert(m_id, pixels);
        return {pixels, true};
    }
    return {cache.FindLargestSmaller(m_id, size), false};
}

QImage NativeImage::DecodeCounted(const QSize& size) {
    const QImage pixels = Decode(size);
    DecodeCache::Instance().CountDecode();
    if (pixels.isNull()) {
        m_bUndecodable.store(true);
    }
    return pixels;
}

QImage NativeImage::ReadWhole(const QSize& size) const {
    // Held only for this decode when the bytes stay in a file.
    const SharedBytes bytes = Bytes();
    if (bytes.empty()) {
        return {};
    }
    const std::int64_t maxBytes = std::int64_t{QImageReader::allocationLimit()} << 20;
    if (m_bLibpng) {
        return DecodePngWithLibpng(bytes.span(), maxBytes);
    }
    if (m_format == ImageFormat::Bmp) {
        if (std::optional<QImage> decoded = DecodeBitfieldsBmp(bytes.span(), maxBytes)) {
            return *decoded;
        }
    }
    ByteReader decoder(bytes, m_format);
    // JPEG decodes straight at a reduced size (DCT scaling): far less work and memory than a
    // full decode, and the way a picture larger than the allocation limit still shows. Other
    // decoders gain nothing from it and are scaled after decoding.
    if (m_format == ImageFormat::Jpeg && size != m_size) {
        decoder.reader().setScaledSize(size);
    }
    // An icon draws the entry that best fits the size drawn, not its first.
    if (const std::optional<std::size_t> entry = BestIconEntry(m_iconEntries, size);
        entry && decoder.reader().canRead() &&
        decoder.reader().imageCount() == static_cast<int>(m_iconEntries.size())) {
        decoder.reader().jumpToImage(static_cast<int>(*entry));
    }
    QImage image;
    if (!decoder.reader().read(&image) || image.isNull()) {
        return {};
    }
    return image;
}

QImage NativeImage::Decode(const QSize& size) const {
    QImage image = ReadWhole(size);
    if (image.isNull()) {
        return {};
    }
    image = StretchGrayToUsedBits(image);
    if (image.size() != size) {
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The formats the raster painter draws without converting on every paint.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

} // namespace Gdiplus
