// Decoding images from bytes: the formats recognised, what undecodable bytes give, 16-bit grey
// levels and EXIF orientation; pictures left in a file, read when they are decoded.

#include "CFile.h"
#include "DeferredBytes.h"
#include "GrayLevels.h"
#include "ImageFixtures.h"
#include "NativeImage.h"
#include "QxvWriter.h"

#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace Gdiplus;
using fixtures::BytesOf;
using fixtures::Encode;
using fixtures::IsNear;
using fixtures::Solid;

namespace {

// Left half one colour, right half another.
QImage Halves(int width, int height, const QColor& left, const QColor& right,
              QImage::Format format = QImage::Format_ARGB32) {
    // The whole image is filled with the right colour first, then the left half is painted over in
    // Source mode, so a partly transparent left colour is stored as given instead of blended onto
    // the right one; for a width of 20, columns 0..9 take the left colour.
    QImage image(width, height, format);
    image.fill(right);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, width / 2, height, left);
    return image;
}

// A 16-bit grey image of four columns with these values.
QImage Gray16Columns(const std::vector<quint16>& values) {
    // Each value becomes one column, repeated on both of the two rows; GrayLevelsTest reads row 1.
    QImage image(static_cast<int>(values.size()), 2, QImage::Format_Grayscale16);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
        std::copy(values.begin(), values.end(), row);
    }
    return image;
}

// Copies the writer's byte vector into a QByteArray of the same length.
QByteArray ToQByteArray(const qxvtest::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Draws into a surface exactly the size of the image's bounds, so each source pixel lands on one
// target pixel and the samples can be read at source coordinates.
QImage DrawAtNativeSize(Image& image) {
    RectF bounds;
    EXPECT_EQ(image.GetBounds(&bounds, nullptr), Ok);
    return fixtures::RenderWithGraphics(
        QSize(static_cast<int>(bounds.Width), static_cast<int>(bounds.Height)), Qt::white,
        [&](Graphics& graphics) { EXPECT_EQ(graphics.DrawImage(&image, bounds), Ok); });
}

struct Sample {
    QPoint where;
    QColor color;
    // Largest per-channel difference IsNear accepts; lossy JPEG cases use 24, exact formats 0.
    int tolerance;
};

struct FormatCase {
    const char* name;
    std::function<QByteArray()> bytes;
    QSize size;
    std::vector<Sample> samples; // drawn at native size over white
};

class ImageFormatTest : public testing::TestWithParam<FormatCase> {
protected:
    fixtures::ImagingSession m_session;
};

TEST_P(ImageFormatTest, ReadsSizeAndDrawsPixels) {
    const FormatCase& c = GetParam();
    Image image(BytesOf(c.bytes()));
    ASSERT_TRUE(image.HasNativeImage());
    EXPECT_EQ(image.GetLastStatus(), Ok);

    // Seeded with values no decode would give (-1 and UnitWorld), so GetBounds has to write both
    // of them for the checks to pass.
    RectF bounds(-1, -1, -1, -1);
    Unit unit = UnitWorld;
    ASSERT_EQ(image.GetBounds(&bounds, &unit), Ok);
    EXPECT_TRUE(bounds.Equals(RectF(0, 0, c.size.width(), c.size.height())));
    EXPECT_EQ(unit, UnitPixel);

    const QImage drawn = DrawAtNativeSize(image);
    for (const Sample& sample : c.samples) {
        const QRgb pixel = drawn.pixel(sample.where);
        EXPECT_TRUE(IsNear(pixel, sample.color, sample.tolerance))
            << "at " << sample.where.x() << "," << sample.where.y() << ": got "
            << QColor(pixel).name().toStdString() << ", expected "
            << sample.color.name().toStdString();
    }
}

// Red at alpha 128 over white: red stays 255, while green and blue become 255 × (255 − 128) / 255
// = 127.
const QColor kHalfRedOverWhite(255, 127, 127);

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageFormatTest,
    testing::Values(
        FormatCase{"PngWithAlpha",
                   [] { return Encode(Halves(20, 10, QColor(255, 0, 0, 128), Qt::blue), "png"); },
                   QSize(20, 10),
                   {{{2, 5}, kHalfRedOverWhite, 2}, {{17, 5}, Qt::blue, 0}}},
        FormatCase{"JpegBaseline",
                   [] { return Encode(Halves(32, 16, Qt::red, Qt::blue), "jpeg"); },
                   QSize(32, 16),
                   {{{3, 8}, Qt::red, 24}, {{28, 8}, Qt::blue, 24}}},
        FormatCase{"JpegProgressive",
                   [] { return Encode(Halves(32, 16, Qt::red, Qt::blue), "jpeg", true); },
                   QSize(32, 16),
                   {{{3, 8}, Qt::red, 24}, {{28, 8}, Qt::blue, 24}}},
        FormatCase{"JpegCmyk",
                   [] { return fixtures::DataFile("cmyk.jpg"); },
                   QSize(16, 8),
                   {{{2, 4}, Qt::red, 24}, {{13, 4}, Qt::blue, 24}}},
        FormatCase{"Bmp",
                   [] { return Encode(Halves(12, 6, Qt::green, Qt::black), "bmp"); },
                   QSize(12, 6),
                   {{{1, 3}, Qt::green, 0}, {{10, 3}, Qt::black, 0}}},
        // Stored top-down, upper half red: the header's negative height is the picture's
        // height, and the first stored row is the top one.
        FormatCase{"Bmp32TopDownBitfields",
                   [] {
                       // Ten wide and eight tall, with the upper half red and the lower half blue,
                       // so rows 0..3 read red and rows 4..7 read blue when the decode honours
                       // top-down order.
                       return ToQByteArray(
                           qxvtest::MakeTopDownBitfieldsBmp(10, 8, 0xFF0000, 0x0000FF));
                   },
                   QSize(10, 8),
                   {{{5, 0}, Qt::red, 0},
                    {{5, 3}, Qt::red, 0},
                    {{5, 4}, Qt::blue, 0},
                    {{5, 7}, Qt::blue, 0}}},
        FormatCase{"Bmp32TopDownBitfieldsV5Header",
                   [] {
                       return ToQByteArray(
                           qxvtest::MakeTopDownBitfieldsBmp(6, 12, 0x00FF00, 0xFFFF00, true));
                   },
                   QSize(6, 12),
                   {{{0, 0}, Qt::green, 0},
                    {{5, 5}, Qt::green, 0},
                    {{0, 6}, Qt::yellow, 0},
                    {{5, 11}, Qt::yellow, 0}}},
        FormatCase{"GifFirstFrame",
                   [] { return fixtures::DataFile("two_frames.gif"); },
                   QSize(8, 8),
                   {{{4, 4}, Qt::green, 0}}},
        FormatCase{"Tiff8BitGrayUnchanged",
                   [] {
                       return Encode(
                           Solid(10, 10, QColor(100, 100, 100), QImage::Format_Grayscale8), "tiff");
                   },
                   QSize(10, 10),
                   {{{5, 5}, QColor(100, 100, 100), 0}}},
        FormatCase{"Tiff16BitGrayStretchedToTwelveBits",
                   [] {
                       // The largest value, 4095, uses twelve bits, so each level is scaled by 255
                       // / 4095: 1024 becomes 64, 2048 becomes 128 and 4095 becomes 255.
                       return Encode(Gray16Columns({0, 1024, 2048, 4095}), "tiff");
                   },
                   QSize(4, 2),
                   {{{0, 0}, QColor(0, 0, 0), 0},
                    {{1, 0}, QColor(64, 64, 64), 0},
                    {{2, 0}, QColor(128, 128, 128), 0},
                    {{3, 0}, QColor(255, 255, 255), 0}}},
        FormatCase{"Ico",
                   [] { return Encode(Solid(16, 16, Qt::magenta), "ico"); },
                   QSize(16, 16),
                   {{{8, 8}, Qt::magenta, 0}}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// ---- bytes that do not decode

QByteArray PngWithChunk(const QByteArray& type, quint32 declaredLength, const QByteArray& data) {
    // A chunk inserted right after the header chunk (signature 8 bytes, IHDR 25 bytes).
    QByteArray png = Encode(Solid(4, 4, Qt::red), "png");
    // Chunk layout: a big-endian four-byte length, the type, the data, and four zero bytes in the
    // CRC slot; the declared length need not match the data actually given.
    QByteArray chunk(4, '\0');
    qToBigEndian(declaredLength, chunk.data());
    chunk += type + data + QByteArray(4, '\0');
    // Offset 33 is 8 bytes of signature plus the 25-byte IHDR chunk, so the new chunk sits right
    // after the header.
    return png.insert(33, chunk);
}

QByteArray PngWithZeroedImageData() {
    QByteArray png = Encode(Solid(64, 64, Qt::red), "png");
    const qsizetype idat = png.indexOf("IDAT");
    // The IDAT length sits in the four bytes just before the type; the memset then zeroes that
    // many bytes of data right after the type, leaving the header readable.
    const quint32 length = qFromBigEndian<quint32>(png.constData() + idat - 4);
    std::memset(png.data() + idat + 4, 0, length);
    return png;
}

struct UndecodableCase {
    const char* name;
    std::function<QByteArray()> bytes;
};

class UndecodableImageTest : public testing::TestWithParam<UndecodableCase> {
protected:
    fixtures::ImagingSession m_session;
};

TEST_P(UndecodableImageTest, HasNoNativeImageAndDrawsNothing) {
    Image image(BytesOf(GetParam().bytes()));
    EXPECT_FALSE(image.HasNativeImage());
    EXPECT_NE(image.GetLastStatus(), Ok);

    // Seeded with (1,2,3,4), so the check can see that a failed GetBounds leaves the rectangle as
    // it was; the width also reads 0.
    RectF bounds(1, 2, 3, 4);
    EXPECT_NE(image.GetBounds(&bounds, nullptr), Ok);
    EXPECT_TRUE(bounds.Equals(RectF(1, 2, 3, 4)));
    EXPECT_NE(image.GetLastStatus(), Ok);
    EXPECT_EQ(image.GetWidth(), 0u);

    const QImage drawn = fixtures::RenderWithGraphics(QSize(20, 20), Qt::white, [&](Graphics& g) {
        // Both DrawImage forms, with and without a source rectangle, must fail and leave the
        // surface white.
        EXPECT_NE(g.DrawImage(&image, RectF(0, 0, 20, 20)), Ok);
        EXPECT_NE(g.DrawImage(&image, RectF(0, 0, 20, 20), 0, 0, 4, 4, UnitPixel), Ok);
    });
    EXPECT_TRUE(
        fixtures::BoundsOf(drawn, [](QRgb p) { return p != qRgb(255, 255, 255); }).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, UndecodableImageTest,
    testing::Values(UndecodableCase{"Empty",
                                    [] {
                                        return QByteArray();
                                    }},
                    UndecodableCase{"Garbage",
                                    [] {
                                        return QByteArray(300, '\x5A');
                                    }},
                    UndecodableCase{"TruncatedPngSignature",
                                    [] {
                                        return QByteArray("\x89PNG\r\n", 6);
                                    }},
                    // The chunk claims 1.5 GB in a file of a few hundred bytes.
                    UndecodableCase{"PngChunkPastTheEnd",
                                    [] {
                                        // The declared length of 1.5 billion bytes reaches far
                                        // past the end of the few hundred bytes actually there.
                                        return PngWithChunk("tEXt", 1500000000u, "Comment\0x");
                                    }},
                    UndecodableCase{"PngChunkOverTheLengthLimit",
                                    [] {
                                        // 0x80000000 is over the PNG limit of 2^31 − 1 on a
                                        // chunk's length.
                                        return PngWithChunk("tEXt", 0x80000000u, "x");
                                    }},
                    UndecodableCase{"PngCutInTheMiddle",
                                    [] {
                                        // Keeps only the first 60 bytes: the signature, the header
                                        // chunk and the start of what follows.
                                        return Encode(Solid(32, 32, Qt::red), "png").left(60);
                                    }},
                    UndecodableCase{"JpegSignatureOnly",
                                    [] {
                                        // The JPEG start marker and the start of an APP0 segment,
                                        // cut off inside its length field.
                                        return QByteArray("\xFF\xD8\xFF\xE0\x00", 5);
                                    }},
                    UndecodableCase{"BmpHeaderOnly",
                                    [] {
                                        // The BMP signature followed by 30 zero bytes, with no
                                        // pixel data.
                                        return QByteArray("BM") + QByteArray(30, '\0');
                                    }},
                    // Qt reads SVG and XPM, but the program never stores them: not recognised.
                    UndecodableCase{"SvgText",
                                    [] {
                                        return QByteArray(
                                            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                            "width=\"10\" height=\"10\"/>");
                                    }}),
    [](const testing::TestParamInfo<UndecodableCase>& info) {
        return std::string(info.param.name);
    });

// With no ImagingSession open, the image keeps no native image and reports GdiplusNotInitialized.
TEST(ImageDecodeTest, ImageMadeBeforeStartHasNoNativeImage) {
    Image image(fixtures::SolidPng(4, 4, Qt::red));
    EXPECT_FALSE(image.HasNativeImage());
    EXPECT_EQ(image.GetLastStatus(), GdiplusNotInitialized);
}

TEST(ImageDecodeTest, CorruptPixelDataWithAGoodHeaderDrawsNothing) {
    fixtures::ImagingSession session;
    // The header is intact, so GetBounds succeeds, but the zeroed image data does not decode.
    Image image(BytesOf(PngWithZeroedImageData()));
    RectF bounds;
    ASSERT_EQ(image.GetBounds(&bounds, nullptr), Ok);
    const QImage drawn = fixtures::RenderWithGraphics(QSize(64, 64), Qt::white, [&](Graphics& g) {
        EXPECT_NE(g.DrawImage(&image, bounds), Ok);
        // The draw is tried twice; the decode counter check below shows the second draw reuses the
        // first decode's failure instead of decoding again.
        EXPECT_NE(g.DrawImage(&image, bounds), Ok);
    });
    EXPECT_TRUE(
        fixtures::BoundsOf(drawn, [](QRgb p) { return p != qRgb(255, 255, 255); }).isEmpty());
    // A picture that failed to decode is not decoded again on every paint.
    EXPECT_EQ(DecodeCache::Instance().GetCounters().decodes, 1u);
}

// A JPEG whose EXIF data says "rotate 90 degrees clockwise to view".
QByteArray WithExifOrientation(QByteArray jpeg, quint16 orientation) {
    // A big-endian ("MM") TIFF header: magic 42, with the first directory at offset 8.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                   // one entry
    // Tag 0x0112 (Orientation), type 3 (SHORT), count 1.
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    // The value is written big-endian in the first two bytes of the four-byte value field, and the
    // other two bytes are padding.
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xFF);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The APP1 length counts its own two bytes and the payload, but not the marker.
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xFF);
    segment += payload;
    // Inserted at offset 2, right after the JPEG start marker.
    return jpeg.insert(2, segment);
}

TEST(ImageDecodeTest, ExifOrientationIsNotApplied) {
    fixtures::ImagingSession session;
    // Orientation 6 would turn a 40 by 20 picture into 20 by 40; the bounds must stay 40 by 20 and
    // the halves stay left and right.
    Image image(BytesOf(WithExifOrientation(Encode(Halves(40, 20, Qt::red, Qt::blue), "jpeg"), 6)));
    RectF bounds;
    ASSERT_EQ(image.GetBounds(&bounds, nullptr), Ok);
    EXPECT_TRUE(bounds.Equals(RectF(0, 0, 40, 20)));
    const QImage drawn = DrawAtNativeSize(image);
    // As stored: red on the left, blue on the right, top to bottom.
    EXPECT_TRUE(IsNear(drawn.pixel(3, 3), Qt::red, 24));
    EXPECT_TRUE(IsNear(drawn.pixel(36, 3), Qt::blue, 24));
}

// ---- grey levels

struct GrayCase {
    const char* name;
    std::vector<quint16> values;
    std::vector<int> expected;
};

class GrayLevelsTest : public testing::TestWithParam<GrayCase> {};

TEST_P(GrayLevelsTest, StretchesToTheBitsUsed) {
    // The result must be 8-bit grey; each column's value on row 1 is compared with the expected
    // level.
    const QImage stretched = StretchGrayToUsedBits(Gray16Columns(GetParam().values));
    ASSERT_EQ(stretched.format(), QImage::Format_Grayscale8);
    for (std::size_t x = 0; x < GetParam().expected.size(); ++x) {
        EXPECT_EQ(stretched.constScanLine(1)[x], GetParam().expected[x]) << "column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, GrayLevelsTest,
    testing::Values(GrayCase{"TenBits", {0, 511, 1023}, {0, 127, 255}},
                    GrayCase{"TwelveBits", {0, 2048, 4095}, {0, 128, 255}},
                    GrayCase{"FullSixteenBits", {0, 32768, 65535}, {0, 128, 255}},
                    GrayCase{"MaximumNotAPowerOfTwo", {0, 3000}, {0, 187}},
                    GrayCase{"AllBlack", {0, 0}, {0, 0}}),
    [](const testing::TestParamInfo<GrayCase>& info) { return std::string(info.param.name); });

TEST(GrayLevelsTest, LeavesOtherImagesAlone) {
    const QImage gray8 = Solid(3, 3, QColor(40, 40, 40), QImage::Format_Grayscale8);
    // An 8-bit grey image comes back equal to what went in.
    EXPECT_EQ(StretchGrayToUsedBits(gray8), gray8);
}

} // namespace

namespace {

// A picture of random pixels: its JPEG is far larger than the header prefix.
QImage Noise(int width, int height) {
    // Pixels from a linear congruential sequence, each opaque, using the top 24 bits of the state;
    // such noise compresses badly, so its JPEG is large.
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (state >> 8);
        }
    }
    return image;
}

struct PictureInFile {
    // The open file, shared so that the range can read from it after StoreInFile returns.
    std::shared_ptr<SharedFile> file;
    DeferredBytes range;
};

// The picture's bytes stored after 100 bytes of something else, as a range of the open file.
PictureInFile StoreInFile(const std::filesystem::path& path, const QByteArray& picture) {
    // 100 filler bytes of 0x55 come first, then the picture; the range starts at offset 100 and is
    // exactly as long as the picture.
    qxvtest::Bytes bytes(100 + static_cast<std::size_t>(picture.size()), 0x55);
    std::memcpy(bytes.data() + 100, picture.constData(), static_cast<std::size_t>(picture.size()));
    qxvtest::WriteBytes(path, bytes);
    auto file =
        std::make_shared<SharedFile>(std::make_unique<CFile>(path, CFile::modeRead), bytes.size());
    return {file, DeferredBytes(file, 100, static_cast<std::uint64_t>(picture.size()))};
}

// True when any pixel differs from pure white.
bool DrawsSomething(const QImage& drawn) {
    return !fixtures::BoundsOf(drawn, [](QRgb p) { return p != qRgb(255, 255, 255); }).isEmpty();
}

QImage DrawAt(Image& image, QSize size) {
    return fixtures::RenderWithGraphics(size, Qt::white, [&](Graphics& graphics) {
        graphics.DrawImage(
            &image, RectF(0, 0, static_cast<REAL>(size.width()), static_cast<REAL>(size.height())));
    });
}

// A JPEG left in its file: its size comes from its first bytes; each decode reads it whole and
// keeps nothing of it (a decode at another size reads it again); once the file no longer holds
// it, it is a missing picture.
TEST(ImageDecodeTest, AJpegInAFileIsReadForEachDecodeOnly) {
    fixtures::ImagingSession session;
    qxvtest::TempDir dir;
    const QByteArray jpeg = Encode(Noise(800, 600), "jpeg");
    const std::uint64_t prefix = NativeImage::kHeaderPrefixBytes;
    // Needs more than two prefixes of data, so a header read can be told apart from a whole read,
    // and so a file cut to half the picture still holds the header.
    ASSERT_GT(static_cast<std::uint64_t>(jpeg.size()), 2 * prefix);
    const PictureInFile stored = StoreInFile(dir / "picture.bin", jpeg);
    Image image(stored.range);
    // Making the Image reads nothing; asking for the width reads exactly kHeaderPrefixBytes.
    EXPECT_EQ(stored.file->BytesRead(), 0u);
    EXPECT_EQ(image.GetWidth(), 800u);
    EXPECT_EQ(image.GetHeight(), 600u);
    EXPECT_EQ(stored.file->BytesRead(), prefix);

    const auto size = static_cast<std::uint64_t>(jpeg.size());
    EXPECT_TRUE(DrawsSomething(DrawAt(image, QSize(400, 300))));
    // The decode at 400 by 300 reads the whole JPEG once, on top of the prefix.
    EXPECT_EQ(stored.file->BytesRead(), prefix + size);
    EXPECT_TRUE(DrawsSomething(DrawAt(image, QSize(200, 150)))); // made from the larger decode
    EXPECT_EQ(stored.file->BytesRead(), prefix + size);
    EXPECT_TRUE(DrawsSomething(DrawAt(image, QSize(800, 600))));
    // 800 by 600 is larger than any decode kept, so the whole JPEG is read a second time.
    EXPECT_EQ(stored.file->BytesRead(), prefix + 2 * size);

    // Cuts the file to the 100 filler bytes plus half the picture; the header still fits within
    // that half.
    ASSERT_EQ(::truncate((dir / "picture.bin").c_str(), static_cast<off_t>(100 + size / 2)), 0);
    Image cut(stored.range);
    EXPECT_TRUE(cut.HasNativeImage()); // its header is still there
    EXPECT_FALSE(DrawsSomething(DrawAt(cut, QSize(80, 60))));
}

// Other formats are read whole when their header is read, and checked as bytes in memory are.
TEST(ImageDecodeTest, APngInAFileIsReadWholeWithItsHeader) {
    fixtures::ImagingSession session;
    qxvtest::TempDir dir;
    const QByteArray png = Encode(Noise(300, 300), "png");
    const PictureInFile stored = StoreInFile(dir / "picture.bin", png);
    Image image(stored.range);
    EXPECT_EQ(image.GetWidth(), 300u);
    // Reading a PNG's width reads all of its bytes at once, and the draw then reads nothing more.
    EXPECT_EQ(stored.file->BytesRead(), static_cast<std::uint64_t>(png.size()));
    EXPECT_TRUE(DrawsSomething(DrawAt(image, QSize(300, 300))));
    EXPECT_EQ(stored.file->BytesRead(), static_cast<std::uint64_t>(png.size()));
}

} // namespace
