#include "NativeImage.h"

#include "DecodeCache.h"
#include "DecodeJob.h"
#include "DecodeScheduler.h"
#include "GdiplusLifetime.h"
#include "GrayLevels.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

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
    ByteReader header(bytes, format);
    const QSize size = HeaderSize(header.reader(), format);
    if (!size.isValid() || size.isEmpty()) {
        *status = InvalidParameter;
        return nullptr;
    }
    *status = Ok;
    return std::unique_ptr<NativeImage>(new NativeImage(bytes, format, size));
}

NativeImage::NativeImage(const SharedBytes& bytes, ImageFormat format, QSize size)
    : m_bytes(bytes), m_format(format), m_size(size), m_id(NextImageId()) {}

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

QImage NativeImage::Decode(const QSize& size) const {
    ByteReader decoder(m_bytes, m_format);
    // JPEG decodes straight at a reduced size (DCT scaling): far less work and memory than a
    // full decode, and the way a picture larger than the allocation limit still shows. Other
    // decoders gain nothing from it and are scaled after decoding.
    if (m_format == ImageFormat::Jpeg && size != m_size) {
        decoder.reader().setScaledSize(size);
    }
    QImage image;
    if (!decoder.reader().read(&image) || image.isNull()) {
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
