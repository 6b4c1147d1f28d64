// Decoding at the size drawn, into the shared cache: what a first draw, a redraw, a smaller
// draw and a HiDPI draw decode, the budget, and pictures too large to decode at full size.

#include "ImageFixtures.h"
#include "NativeImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

using namespace Gdiplus;
using fixtures::BytesOf;
using fixtures::Encode;

namespace {

// Cache byte counts are width x height x 4; for example, 100 x 50 gives 20000.
constexpr std::size_t kBytesPerPixel = 4;

// The cache is one shared instance across all tests, so TearDown restores its budget.
DecodeCache& Cache() {
    return DecodeCache::Instance();
}

// The gradient gives every pixel its own colour; x * 255 / width stays below 255.
QImage Gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
        }
    }
    return image;
}

// A small JPEG whose header claims width x height: beyond the size Qt allows a full decode,
// yet decodable at a reduced size (the missing data decodes as grey).
QByteArray JpegClaiming(quint16 width, quint16 height) {
    // In a JPEG baseline frame header after the 0xFFC0 marker come a 2-byte length and a 1-byte
    // precision, so height sits at offset 5 and width at 7, both big-endian. This relies on the
    // encoder writing a baseline frame.
    QByteArray jpeg = Encode(Gradient(16, 16), "jpeg");
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    qToBigEndian(height, jpeg.data() + frame + 5);
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}

// The canvas is just large enough for the destination: right + 1 by bottom + 1 pixels. ratio is
// the device pixel ratio.
void Draw(Image& image, const RectF& dest, qreal ratio = 1.0) {
    fixtures::RenderWithGraphics(
        QSize(static_cast<int>(dest.GetRight()) + 1, static_cast<int>(dest.GetBottom()) + 1),
        Qt::white, [&](Graphics& graphics) { EXPECT_EQ(graphics.DrawImage(&image, dest), Ok); },
        ratio);
}

class DecodeCacheTest : public testing::Test {
protected:
    void TearDown() override { Cache().SetBudget(DecodeCache::kDefaultBudgetBytes); }

    fixtures::ImagingSession m_session;
    // A 400 x 200 source, larger than most draws here, so a reduced decode can be seen.
    SharedBytes m_jpeg = BytesOf(Encode(Gradient(400, 200), "jpeg"));
};

TEST_F(DecodeCacheTest, ConstructionAndBoundsDecodeNothing) {
    Image image(m_jpeg);
    RectF bounds;
    EXPECT_EQ(image.GetBounds(&bounds, nullptr), Ok);
    EXPECT_EQ(Cache().GetCounters().decodes, 0u);
    EXPECT_EQ(Cache().BytesInUse(), 0u);
}

struct DrawSizeCase {
    const char* name;
    RectF dest;
    qreal ratio;
    QSize decoded;
};

class DecodeSizeTest : public DecodeCacheTest, public testing::WithParamInterface<DrawSizeCase> {};

// Trace: 100.4 x 50.2 rounds up to 101 x 51, and the left edge at 0.5 plays no part. A ratio of 2
// doubles 100 x 50 to 200 x 100, and an 800 x 400 draw is capped at the stored 400 x 200.
TEST_P(DecodeSizeTest, DecodesOnceAtTheSmallestCoveringSize) {
    Image image(m_jpeg);
    Draw(image, GetParam().dest, GetParam().ratio);
    const QSize decoded = GetParam().decoded;
    EXPECT_EQ(Cache().GetCounters().decodes, 1u);
    EXPECT_EQ(Cache().BytesInUse(),
              std::size_t(decoded.width() * decoded.height()) * kBytesPerPixel);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DecodeSizeTest,
    testing::Values(
        DrawSizeCase{"Reduced", RectF(0, 0, 100, 50), 1.0, QSize(100, 50)},
        DrawSizeCase{"FractionalRoundsUp", RectF(0.5f, 0, 100.4f, 50.2f), 1.0, QSize(101, 51)},
        DrawSizeCase{"DevicePixelsOnHiDpi", RectF(0, 0, 100, 50), 2.0, QSize(200, 100)},
        DrawSizeCase{"NeverAboveTheStoredSize", RectF(0, 0, 800, 400), 1.0, QSize(400, 200)}),
    [](const testing::TestParamInfo<DrawSizeCase>& info) { return std::string(info.param.name); });

// A draw at the same size in another place is served from the cache and counted as a hit.
TEST_F(DecodeCacheTest, RedrawAtTheSameSizeDecodesNothing) {
    Image image(m_jpeg);
    Draw(image, RectF(0, 0, 100, 50));
    Draw(image, RectF(10, 10, 100, 50));
    EXPECT_EQ(Cache().GetCounters().decodes, 1u);
    EXPECT_EQ(Cache().GetCounters().hits, 1u);
}

// The 40 x 20 draw is resampled from the kept 200 x 100 decode and stored as a second entry.
TEST_F(DecodeCacheTest, SmallerDrawIsMadeFromTheKeptDecode) {
    Image image(m_jpeg);
    Draw(image, RectF(0, 0, 200, 100));
    Draw(image, RectF(0, 0, 40, 20));
    EXPECT_EQ(Cache().GetCounters().decodes, 1u);
    EXPECT_EQ(Cache().GetCounters().resamples, 1u);
    EXPECT_EQ(Cache().EntryCount(), 2u);
}

// The budget holds exactly two 100 x 50 decodes (40000 bytes). Trace: first and second are
// decoded, then first is hit, so second becomes least recent, and third's decode evicts it.
// Afterwards first is still a hit, and second must be decoded again.
TEST_F(DecodeCacheTest, LeastRecentlyUsedGoesFirstWhenOverBudget) {
    Image first(m_jpeg);
    Image second(m_jpeg);
    Image third(m_jpeg);
    const RectF dest(0, 0, 100, 50);
    Cache().SetBudget(2 * 100 * 50 * kBytesPerPixel);
    Draw(first, dest);
    Draw(second, dest);
    Draw(first, dest); // first is now the most recently used
    Draw(third, dest); // evicts second
    EXPECT_EQ(Cache().GetCounters().evictions, 1u);
    EXPECT_EQ(Cache().GetCounters().decodes, 3u);

    Draw(first, dest);
    EXPECT_EQ(Cache().GetCounters().decodes, 3u);
    Draw(second, dest);
    EXPECT_EQ(Cache().GetCounters().decodes, 4u);
    EXPECT_LE(Cache().BytesInUse(), Cache().Budget());
}

// A 16-byte budget is smaller than any decode, yet the picture is still drawn.
TEST_F(DecodeCacheTest, PictureLargerThanTheBudgetStillDraws) {
    Cache().SetBudget(16);
    Image image(BytesOf(Encode(fixtures::Solid(50, 50, Qt::red), "png")));
    QImage drawn = fixtures::RenderWithGraphics(QSize(50, 50), Qt::white, [&](Graphics& g) {
        EXPECT_EQ(g.DrawImage(&image, RectF(0, 0, 50, 50)), Ok);
    });
    EXPECT_TRUE(fixtures::IsNear(drawn.pixel(25, 25), Qt::red));
}

// Destroying an Image removes its entries from the shared cache.
TEST_F(DecodeCacheTest, EntriesGoWithTheirImage) {
    std::optional<Image> image(std::in_place, m_jpeg);
    Draw(*image, RectF(0, 0, 100, 50));
    ASSERT_GT(Cache().BytesInUse(), 0u);
    image.reset();
    EXPECT_EQ(Cache().BytesInUse(), 0u);
    EXPECT_EQ(Cache().EntryCount(), 0u);
}

// Startups nest: each gets a distinct token, and only the shutdown that ends the last one stops
// the library and frees decoded pixels. Shutting down the same token twice does nothing.
TEST(GdiplusLifetimeTest, OnlyTheLastShutdownReleasesDecodedPixels) {
    const GdiplusStartupInput input;
    ULONG_PTR outer = 0;
    ULONG_PTR inner = 0;
    ASSERT_EQ(GdiplusStartup(&outer, &input, nullptr), Ok);
    ASSERT_EQ(GdiplusStartup(&inner, &input, nullptr), Ok);
    EXPECT_NE(outer, inner);
    Image image(BytesOf(Encode(Gradient(40, 20), "jpeg")));
    Draw(image, RectF(0, 0, 40, 20));
    ASSERT_GT(Cache().BytesInUse(), 0u);

    GdiplusShutdown(inner);
    EXPECT_TRUE(GdiplusIsRunning());
    EXPECT_GT(Cache().BytesInUse(), 0u);
    GdiplusShutdown(inner); // a token ends its start once
    EXPECT_TRUE(GdiplusIsRunning());

    GdiplusShutdown(outer);
    EXPECT_FALSE(GdiplusIsRunning());
    EXPECT_EQ(Cache().BytesInUse(), 0u);
}

// A null token or null input gives InvalidParameter, version 2 is refused, and a failed startup
// leaves the library not running.
TEST(GdiplusLifetimeTest, StartupChecksItsArguments) {
    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    EXPECT_EQ(GdiplusStartup(nullptr, &input, nullptr), InvalidParameter);
    EXPECT_EQ(GdiplusStartup(&token, nullptr, nullptr), InvalidParameter);
    input.GdiplusVersion = 2;
    EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), UnsupportedGdiplusVersion);
    EXPECT_FALSE(GdiplusIsRunning());
}

// The guard proves the fixture really exceeds Qt's full-decode limit. The picture still draws
// non-red at 300 x 300, and the cache holds exactly that size.
TEST_F(DecodeCacheTest, TooLargeForAFullDecodeStillShowsScaled) {
    const QByteArray bytes = JpegClaiming(6000, 6000);
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader full(&buffer, "jpeg");
        ASSERT_TRUE(full.read().isNull()) << "the fixture must exceed Qt's allocation limit";
    }
    Image image(BytesOf(bytes));
    const QImage drawn = fixtures::RenderWithGraphics(QSize(300, 300), Qt::red, [&](Graphics& g) {
        EXPECT_EQ(g.DrawImage(&image, RectF(0, 0, 300, 300)), Ok);
    });
    EXPECT_FALSE(fixtures::IsNear(drawn.pixel(150, 150), Qt::red, 40));
    EXPECT_EQ(Cache().BytesInUse(), std::size_t(300 * 300) * kBytesPerPixel);
}

// DecodeSizeFor caps the pixel count at kMaxDecodedPixels while keeping the 2:1 shape. A request
// within the stored size is returned as asked, and a tiny request rounds up to 1 x 1.
TEST(NativeImageTest, DecodedSizeStaysWithinTheHardMaximum) {
    fixtures::ImagingSession session;
    Status status = GenericError;
    const auto native = NativeImage::FromBytes(BytesOf(JpegClaiming(60000, 30000)), &status);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(status, Ok);
    const QSize huge = native->DecodeSizeFor(QSizeF(60000, 30000));
    EXPECT_LE(std::int64_t{huge.width()} * huge.height(), NativeImage::kMaxDecodedPixels);
    EXPECT_NEAR(double(huge.width()) / huge.height(), 2.0, 0.01);
    EXPECT_EQ(native->DecodeSizeFor(QSizeF(600, 300)), QSize(600, 300));
    EXPECT_EQ(native->DecodeSizeFor(QSizeF(0.2, 0.1)), QSize(1, 1));
}

} // namespace
