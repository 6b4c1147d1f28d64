// Pictures drawn right through `qxv render`: each image is the only picture of a tile that fills
// the view, drawn at its own size (scale 1: what is compared is the decode and its compositing,
// not the bilinear scaler), and every pixel is compared with the expected decode laid over the
// tile's background as the viewer draws it. The PNG suite's expected decodes are the SNG
// listings shipped beside it; BMPs and icons are made here, so their pixels are known.
#include "ToolFixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using namespace qxvtest;

namespace {

// Each expected pixel stands for a kScale x kScale block of the render; ExpectDrawnAs samples each
// block's centre, which at 1 is the pixel itself, since 1 / 2 = 0.
constexpr int kScale = 1;
// Must match the tile's margin: RenderPictureArea sizes the render and crops its result with it.
constexpr int kTileMargin = 8; // the picture area lies this far inside the tile
// A channel may differ from the expected value by at most this much.
constexpr int kTolerance = 1;  // premultiplied drawing rounds each channel

// Widens each ASCII digit of the count into a UTF-16 character, for the text lines of the file.
std::u16string Decimal(std::size_t n) {
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

// One shown slot filling the view, holding the picture (or none).
QxvWriter OneTileFile(const std::optional<Bytes>& picture) {
    QxvWriter writer{u"[FMS]", u"Visible=1", u"TypeFluo=-1", u"Pos0=0;0;1000;1000"};
    if (picture) {
        // The size line gives the picture's byte count, and the bytes follow it as the payload;
        // with no picture the slot has no image lines and renders empty.
        writer.Line(u"ImgSize0=" + Decimal(picture->size()) + u";").Payload(*picture);
    }
    return writer;
}

// The picture area of the tile as `qxv render` draws it with the picture at pictureSize.
QImage RenderPictureArea(const std::optional<Bytes>& picture, QSize pictureSize) {
    TempDir dir;
    OneTileFile(picture).Save(dir / "tile.qxv");
    // The render is the picture's size plus the margin on each side, so the picture area is
    // exactly pictureSize and the picture is drawn at scale 1.
    const QSize client = pictureSize + QSize(2 * kTileMargin, 2 * kTileMargin);
    const CommandRun run =
        RunQxv({"render", PathArg(dir / "tile.qxv"), PathArg(dir / "out.png"), "--size",
                QStringLiteral("%1x%2").arg(client.width()).arg(client.height())});
    // A failed run also leaves no output file, so the image is null and the caller's size check
    // fails on it as well.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Converting to RGB32 drops the output's alpha; the copy cuts away the margin, leaving only
    // the picture area.
    return QImage(PathArg(dir / "out.png"))
        .convertToFormat(QImage::Format_RGB32)
        .copy(QRect(QPoint(kTileMargin, kTileMargin), pictureSize));
}

// The tile's own background where the picture goes, from a render of the tile left empty.
QRgb TileBackground(QSize pictureSize) {
    // Remembered per size for the whole test program, so each size's empty tile is rendered only
    // once.
    static std::map<std::pair<int, int>, QRgb> known;
    const auto key = std::make_pair(pictureSize.width(), pictureSize.height());
    if (!known.contains(key)) {
        const QImage empty = RenderPictureArea(std::nullopt, pictureSize);
        // The centre pixel of the empty area stands for the background under the whole picture.
        known[key] = empty.pixel(empty.width() / 2, empty.height() / 2);
    }
    return known[key];
}

// A 16-bit straight sample over an 8-bit background, as an 8-bit value.
int Over(int value, int alpha, int background) {
    // The 16-bit value is brought to 8 bits, weighted by alpha and laid over the background.
    // Example: value 65535, alpha 32768, background 0 gives a = 0.500008 and 255 * 0.500008 =
    // 127.502, rounded to 128.
    const double a = alpha / 65535.0;
    return static_cast<int>(std::lround(value / 65535.0 * a * 255 + background * (1 - a)));
}

// Every pixel of `expected` (straight alpha, 16 bits a sample at most) against the centre of its
// block in the render (the pixel itself at scale 1).
void ExpectDrawnAs(const Bytes& picture, const QImage& expectedImage) {
    // Converted to RGBA64 so every depth reads as 16-bit straight samples.
    const QImage expected = expectedImage.convertToFormat(QImage::Format_RGBA64);
    const QSize pictureSize = expected.size() * kScale;
    // Fetched before the picture's own render; the empty render is cached per size.
    const QRgb background = TileBackground(pictureSize);
    const QImage drawn = RenderPictureArea(picture, pictureSize);
    ASSERT_EQ(drawn.size(), pictureSize);
    int wrong = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgba64 want = reinterpret_cast<const QRgba64*>(expected.constScanLine(y))[x];
            // At scale 1, x * 1 + 1 / 2 is x itself.
            const QRgb got = drawn.pixel(x * kScale + kScale / 2, y * kScale + kScale / 2);
            const int alpha = want.alpha();
            const int dr = qRed(got) - Over(want.red(), alpha, qRed(background));
            const int dg = qGreen(got) - Over(want.green(), alpha, qGreen(background));
            const int db = qBlue(got) - Over(want.blue(), alpha, qBlue(background));
            // Every mismatch is counted, but only the first three are reported: ++wrong runs only
            // once the tolerance is exceeded, and the report needs it to be 3 or less.
            if (std::max({std::abs(dr), std::abs(dg), std::abs(db)}) > kTolerance && ++wrong <= 3) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": drawn " << std::hex << got
                              << ", expected " << want.toArgb32() << " over " << background;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << expected.width() * expected.height() << " pixels";
}

// ---- The PNG suite and its SNG listings ----

QString SuiteFolder() {
    // PNG_SUITE_DIR comes from the build as a string literal naming the suite's folder.
    return QStringLiteral(PNG_SUITE_DIR);
}

std::vector<std::string> SuiteNames() {
    std::vector<std::string> names;
    for (const QString& name :
         QDir(SuiteFolder()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        // chopped(4) drops ".png", leaving the name shared by the picture and its .sng listing.
        names.push_back(name.chopped(4).toStdString());
    }
    return names;
}

// The block of an SNG listing that starts with `name {`, without its braces.
QString Block(const QString& sng, const QString& name) {
    // The name must open a line, or the whole text, and be followed by optional spaces and a
    // brace, so a name inside another word or in the middle of a line does not match.
    const qsizetype start =
        sng.indexOf(QRegularExpression(QStringLiteral("(^|\\n)") + name + QStringLiteral(" *\\{")));
    if (start < 0) {
        return {};
    }
    const qsizetype open = sng.indexOf(QLatin1Char('{'), start);
    // The block runs from just after the opening brace to the first closing brace after it.
    return sng.mid(open + 1, sng.indexOf(QLatin1Char('}'), open) - open - 1);
}

int Field(const QString& block, const char* name) {
    const QRegularExpressionMatch match =
        QRegularExpression(QLatin1String(name) + QStringLiteral(":\\s*(\\d+)")).match(block);
    // -1 when the field is absent. No sample is negative, so a missing tRNS key never matches a
    // pixel later.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

std::vector<std::uint8_t> HexBytes(const QString& line) {
    // Spaces are removed first so fromHex sees an unbroken run of hex digits.
    const QByteArray hex = line.toLatin1().replace(' ', "");
    const QByteArray bytes = QByteArray::fromHex(hex);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

int Scale16(int sample, int depth) {
    // An 8-bit sample is widened to 16 bits by 257: 255 * 257 = 65535 and 128 * 257 = 32896.
    return depth == 16 ? sample : sample * 257;
}

// The decode an SNG listing gives, as straight RGBA64; a plain 16-bit grey picture stretched to
// the bits it uses and shown at 8 bits, as the viewer shows such pictures.
QImage ExpectedFromSng(const QString& sng) {
    const QString header = Block(sng, QStringLiteral("IHDR"));
    const int width = Field(header, "width");
    const int height = Field(header, "height");
    const int depth = Field(header, "bitdepth");
    const bool palette = header.contains(QLatin1String("palette"));
    const bool color = header.contains(QLatin1String("color"));
    const bool alpha = header.contains(QLatin1String("alpha"));
    // A palette picture has one index per pixel; otherwise there are three colour channels or one
    // grey, plus one for alpha.
    const int channels = palette ? 1 : (color ? 3 : 1) + (alpha ? 1 : 0);

    std::vector<QRgb> colors;
    const QRegularExpression entry(QStringLiteral("\\(\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)\\)"));
    for (const QRegularExpressionMatch& m : entry.globalMatch(Block(sng, QStringLiteral("PLTE")))) {
        colors.push_back(qRgb(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()));
    }
    const QString key = Block(sng, QStringLiteral("tRNS"));
    // A palette's tRNS lists alpha values in palette order; each replaces the top byte of its
    // entry, and values past the palette's end are skipped.
    if (palette) {
        int index = 0;
        for (const QString& value :
             key.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            if (index < static_cast<int>(colors.size())) {
                colors[static_cast<std::size_t>(index)] =
                    (colors[static_cast<std::size_t>(index)] & 0xFFFFFF) |
                    (static_cast<QRgb>(value.toInt()) << 24);
            }
            ++index;
        }
    }
    const QStringList lines = Block(sng, QStringLiteral("IMAGE")).split(QLatin1Char('\n'));
    QImage expected(width, height, QImage::Format_RGBA64);
    int y = 0;
    int largestGray = 0;
    std::vector<std::vector<int>> pixels; // per pixel, per channel
    for (const QString& line : lines) {
        // Skips the line naming the pixel format, blank lines, and any row after the height is
        // reached.
        if (line.contains(QLatin1String("pixels")) || line.trimmed().isEmpty() || y >= height) {
            continue;
        }
        const std::vector<std::uint8_t> bytes = HexBytes(line);
        const auto sampleAt = [&](int i) {
            if (depth == 16) {
                const auto at = static_cast<std::size_t>(2 * i);
                // 16-bit samples are big-endian pairs of bytes; a pair cut short reads as 0.
                return at + 1 < bytes.size() ? bytes[at] << 8 | bytes[at + 1] : 0;
            }
            const int bit = i * depth;
            const auto at = static_cast<std::size_t>(bit / 8);
            // Smaller samples are packed from the most significant bit: at depth 2 sample 5 starts
            // at bit 10, in byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
            return at < bytes.size() ? (bytes[at] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
                                     : 0;
        };
        for (int x = 0; x < width; ++x) {
            std::vector<int> pixel;
            for (int c = 0; c < channels; ++c) {
                pixel.push_back(sampleAt(x * channels + c));
            }
            // The first channel's largest value; only the stretched grey case uses it.
            largestGray = std::max(largestGray, pixel[0]);
            pixels.push_back(pixel);
        }
        ++y;
    }
    // Stretching applies only to 16-bit grey without alpha and without a transparent key.
    const bool stretched = depth == 16 && !color && !alpha && key.isEmpty();
    // full is the largest value the used bits can hold: largestGray 1000 has bit width 10, so full
    // is 1023 and a sample of 1000 shows as (1000 * 255 + 511) / 1023 = 249.
    const int full = stretched ? (1 << std::bit_width(static_cast<unsigned>(largestGray))) - 1 : 0;
    const int keyGray = Field(key, "gray");
    const int keyRed = Field(key, "red");
    const int keyGreen = Field(key, "green");
    const int keyBlue = Field(key, "blue");
    // Also bounded by the pixels read, in case the listing holds fewer rows than the height.
    for (int i = 0; i < width * height && i < static_cast<int>(pixels.size()); ++i) {
        const std::vector<int>& p = pixels[static_cast<std::size_t>(i)];
        QRgba64 rgba = QRgba64::fromRgba64(0, 0, 0, 65535);
        if (palette) {
            // An index past the palette's end is drawn opaque black.
            rgba = QRgba64::fromArgb32(p[0] < static_cast<int>(colors.size())
                                           ? colors[static_cast<std::size_t>(p[0])]
                                           : 0xFF000000);
        } else if (color) {
            // A pixel equal to the tRNS colour key is fully transparent; with no key every field
            // is -1 and no pixel matches.
            const bool keyed = p[0] == keyRed && p[1] == keyGreen && p[2] == keyBlue;
            rgba = QRgba64::fromRgba64(static_cast<quint16>(Scale16(p[0], depth)),
                                       static_cast<quint16>(Scale16(p[1], depth)),
                                       static_cast<quint16>(Scale16(p[2], depth)),
                                       static_cast<quint16>(alpha   ? Scale16(p[3], depth)
                                                            : keyed ? 0
                                                                    : 65535));
        } else {
            const int gray = stretched ? (full == 0 ? 0 : (p[0] * 255 + full / 2) / full) * 257
                                       : Scale16(p[0], depth);
            // Grey alpha comes from the second channel; otherwise a pixel equal to the grey key is
            // transparent.
            const int opacity = alpha ? Scale16(p[1], depth) : p[0] == keyGray ? 0 : 65535;
            rgba = QRgba64::fromRgba64(static_cast<quint16>(gray), static_cast<quint16>(gray),
                                       static_cast<quint16>(gray), static_cast<quint16>(opacity));
        }
        // Pixel i lies in row i / width at column i % width.
        reinterpret_cast<QRgba64*>(expected.scanLine(i / width))[i % width] = rgba;
    }
    return expected;
}

class PngSuite : public ::testing::TestWithParam<std::string> {};

// Gamma chunks are ignored, as by Qt for every PNG: the SNG listings give the stored samples,
// and the pictures are drawn with them.
TEST_P(PngSuite, DrawnAsItsListingSays) {
    // The path without an extension, shared by the .sng listing and the .png picture.
    const QString base = SuiteFolder() + QLatin1Char('/') + QString::fromStdString(GetParam());
    QFile sng(base + QStringLiteral(".sng"));
    ASSERT_TRUE(sng.open(QIODevice::ReadOnly)) << sng.fileName().toStdString();
    const QImage expected = ExpectedFromSng(QString::fromLatin1(sng.readAll()));
    ASSERT_FALSE(expected.isNull());
    ExpectDrawnAs(ReadBytes((base + QStringLiteral(".png")).toStdString()), expected);
}

// Each file name becomes a test name; '-' is replaced by '_' because gtest accepts only letters,
// digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Listed, PngSuite, ::testing::ValuesIn(SuiteNames()), [](const auto& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// ---- BMPs with bit masks ----

void Append(Bytes& bytes, std::uint32_t value, int length = 4) {
    // Writes the low length bytes of value, least significant first, as BMP and ICO fields are
    // stored.
    for (int i = 0; i < length; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

struct Masks {
    std::uint32_t red, green, blue, alpha;
};

// Scales an 8-bit value to the mask's range with rounding, then shifts it into place. Example:
// mask 0x7C00 gives shift 10 and largest 31; value 128 becomes (128 * 31 + 127) / 255 = 16, stored
// as 16 << 10.
std::uint32_t Pack(std::uint32_t mask, int value) {
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const std::uint32_t largest = mask >> shift;
    return ((static_cast<std::uint32_t>(value) * largest + 127) / 255) << shift;
}

int Unpack(std::uint32_t mask, std::uint32_t packed) {
    const int shift = std::countr_zero(mask);
    const std::uint32_t largest = mask >> shift;
    // Brings the field back to 8 bits, rounding to nearest: 16 in a 5-bit field gives (16 * 255 +
    // 15) / 31 = 132, so the expected colour is what the mask kept and not the 128 that went in.
    return static_cast<int>((((packed & mask) >> shift) * 255 + largest / 2) / largest);
}

struct BmpCase {
    const char* name;
    std::uint32_t headerLength; // 40: the masks follow it; 52, 56, 108, 124: within it
    int bits;                   // 16 or 32
    bool topDown;
    bool alpha;
};

// The picture with BI_BITFIELDS masks in the given header, and what it should look like (the
// colours as the masks keep them; alpha only with an alpha mask, the stored bits else unused).
std::pair<Bytes, QImage> MaskedBmp(const BmpCase& c) {
    const QSize size(5, 3);
    // 32-bit pictures keep 8 bits a channel; 16-bit ones keep 5 bits each for red, green and blue,
    // with the top bit as alpha when there is one.
    const Masks masks = c.bits == 32
                            ? Masks{0x00FF0000, 0x0000FF00, 0x000000FF, c.alpha ? 0xFF000000u : 0}
                            : Masks{0x7C00, 0x03E0, 0x001F, c.alpha ? 0x8000u : 0};
    // The alpha mask is written only in headers of 56 bytes or more; a 52-byte header holds only
    // the three colour masks.
    const bool alphaInHeader = c.headerLength >= 56;
    // A 40-byte header is followed by the three masks, 12 bytes; longer headers hold the masks
    // themselves.
    const std::uint32_t masksAfter = c.headerLength == 40 ? 12 : 0;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 16 bits take 10 bytes, padded to 12;
    // at 32 bits they take 20.
    const std::uint32_t stride =
        static_cast<std::uint32_t>((size.width() * c.bits / 8 + 3) / 4 * 4);
    // Pixels start after the 14-byte file header, the info header and any masks that follow it.
    const std::uint32_t offset = 14 + c.headerLength + masksAfter;
    const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(size.height());
    Bytes bmp{'B', 'M'};
    Append(bmp, offset + pixelBytes);
    Append(bmp, 0);
    Append(bmp, offset);
    Append(bmp, c.headerLength);
    Append(bmp, static_cast<std::uint32_t>(size.width()));
    // A negative height marks a top-down picture.
    Append(bmp, static_cast<std::uint32_t>(c.topDown ? -size.height() : size.height()));
    Append(bmp, 1, 2);
    Append(bmp, static_cast<std::uint32_t>(c.bits), 2);
    Append(bmp, 3); // BI_BITFIELDS
    Append(bmp, pixelBytes);
    Append(bmp, 2835);
    Append(bmp, 2835);
    Append(bmp, 0);
    Append(bmp, 0);
    Append(bmp, masks.red);
    Append(bmp, masks.green);
    Append(bmp, masks.blue);
    if (alphaInHeader) {
        Append(bmp, masks.alpha);
    }
    // Pads the header with zeros up to its stated length: for 108 bytes the fields written end at
    // 14 + 56 = 70 and the file is padded to 122; for 40 the masks already end exactly at 66.
    bmp.resize(14 + c.headerLength + masksAfter, 0); // colour space fields left unused
    QImage expected(size, QImage::Format_ARGB32);
    Bytes rows;
    for (int y = 0; y < size.height(); ++y) {
        Bytes row;
        for (int x = 0; x < size.width(); ++x) {
            const int r = (x * 60 + y * 20) % 256;
            const int g = (255 - x * 50) % 256;
            const int b = (y * 100 + 30) % 256;
            // Alpha cycles through 255, 128 and 0 along the diagonals, so opaque, half and fully
            // transparent pixels all appear.
            const int a = (x + y) % 3 == 0 ? 255 : (x + y) % 3 == 1 ? 128 : 0;
            // Without an alpha mask the top bits stay zero and the expected pixel is opaque, so
            // the decoder must not read them as alpha.
            const std::uint32_t alphaBits = masks.alpha != 0 ? Pack(masks.alpha, a) : 0;
            const std::uint32_t packed =
                Pack(masks.red, r) | Pack(masks.green, g) | Pack(masks.blue, b) | alphaBits;
            Append(row, packed, c.bits / 8);
            expected.setPixel(x, y,
                              qRgba(Unpack(masks.red, packed), Unpack(masks.green, packed),
                                    Unpack(masks.blue, packed),
                                    masks.alpha != 0 ? Unpack(masks.alpha, packed) : 255));
        }
        row.resize(stride, 0);
        // Top-down rows are appended in order; bottom-up rows are inserted at the front, so the
        // last row ends up first in the file.
        const auto at = c.topDown ? rows.end() : rows.begin();
        rows.insert(at, row.begin(), row.end());
    }
    bmp.insert(bmp.end(), rows.begin(), rows.end());
    return {bmp, expected};
}

class BitmaskBmp : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BitmaskBmp, DrawnWithItsMasks) {
    const auto [bmp, expected] = MaskedBmp(GetParam());
    ExpectDrawnAs(bmp, expected);
}

INSTANTIATE_TEST_SUITE_P(Headers, BitmaskBmp,
                         ::testing::Values(BmpCase{"Info32BottomUp", 40, 32, false, false},
                                           BmpCase{"V2_32TopDown", 52, 32, true, false},
                                           BmpCase{"V3_32TopDownAlpha", 56, 32, true, true},
                                           BmpCase{"V3_32BottomUpAlpha", 56, 32, false, true},
                                           BmpCase{"V3_32BottomUp", 56, 32, false, false},
                                           BmpCase{"V3_16TopDown", 56, 16, true, false},
                                           BmpCase{"V4_32TopDownAlpha", 108, 32, true, true},
                                           BmpCase{"V4_32BottomUp", 108, 32, false, false},
                                           BmpCase{"V4_16BottomUpAlpha", 108, 16, false, true},
                                           BmpCase{"V5_32BottomUpAlpha", 124, 32, false, true},
                                           BmpCase{"V5_16TopDown", 124, 16, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Icons with several entries ----

struct IconImage {
    int side;
    int bits; // 4 (a 16-colour palette) or 32
    QRgb color;
};

// One entry's bitmap: the header with the height doubled, the pixels bottom-up, the AND mask
// (all opaque).
Bytes IconBitmap(const IconImage& image) {
    Bytes dib;
    Append(dib, 40);
    Append(dib, static_cast<std::uint32_t>(image.side));
    // The doubled height covers both the colour bitmap and the AND mask that follows it.
    Append(dib, static_cast<std::uint32_t>(image.side * 2));
    Append(dib, 1, 2);
    Append(dib, static_cast<std::uint32_t>(image.bits), 2);
    // Compression, image size, both resolutions and both colour counts, all zero.
    for (int i = 0; i < 6; ++i) {
        Append(dib, 0);
    }
    const int stride = (image.side * image.bits / 8 + 3) / 4 * 4;
    // A 4-bit entry carries a 16-entry palette of 4 bytes each; only index 1 holds the colour.
    if (image.bits == 4) {
        Append(dib, 0);                      // index 0: black
        Append(dib, image.color & 0xFFFFFF); // index 1: the colour, as B, G, R, 0
        for (int i = 2; i < 16; ++i) {
            Append(dib, 0);
        }
    }
    for (int y = 0; y < image.side; ++y) {
        Bytes row;
        for (int x = 0; x < image.side; ++x) {
            if (image.bits == 32) {
                Append(row, image.color | 0xFF000000);
            } else if (x % 2 == 0) {
                // 0x11 packs two pixels of index 1 into one byte, so one byte is written for each
                // pair of pixels.
                row.push_back(0x11);
            }
        }
        row.resize(static_cast<std::size_t>(stride), 0);
        dib.insert(dib.end(), row.begin(), row.end());
    }
    // The AND mask has one bit a pixel, with rows padded to 32 bits; zero bits leave every pixel
    // opaque.
    const std::size_t maskStride = static_cast<std::size_t>((image.side + 31) / 32 * 4);
    dib.resize(dib.size() + maskStride * static_cast<std::size_t>(image.side), 0);
    return dib;
}

Bytes Icon(const std::vector<IconImage>& images) {
    Bytes ico;
    Append(ico, 0, 2);
    Append(ico, 1, 2);
    Append(ico, static_cast<std::uint32_t>(images.size()), 2);
    std::vector<Bytes> bitmaps;
    // The first bitmap starts after the 6-byte header and one 16-byte directory entry per image.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const IconImage& image : images) {
        bitmaps.push_back(IconBitmap(image));
        // Width and height take one byte each, so a side of 256 would be stored as 0.
        ico.push_back(static_cast<std::uint8_t>(image.side % 256));
        ico.push_back(static_cast<std::uint8_t>(image.side % 256));
        // The colour count is 16 for a palette entry and 0 for a 32-bit one.
        ico.push_back(image.bits == 4 ? 16 : 0);
        ico.push_back(0);
        Append(ico, 1, 2);
        Append(ico, static_cast<std::uint32_t>(image.bits), 2);
        Append(ico, static_cast<std::uint32_t>(bitmaps.back().size()));
        Append(ico, offset);
        offset += static_cast<std::uint32_t>(bitmaps.back().size());
    }
    for (const Bytes& bitmap : bitmaps) {
        ico.insert(ico.end(), bitmap.begin(), bitmap.end());
    }
    return ico;
}

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;

struct IconCase {
    int drawnSide;
    QRgb expected;
};

class IconEntries : public ::testing::TestWithParam<IconCase> {};

// A 48x48 16-colour entry (red) first, then a 32x32 32-bit one (blue): the deepest entry at
// least as large as the drawing, else the largest.
TEST_P(IconEntries, DrawsTheEntryThatFitsTheSize) {
    // The 48 x 48 entry is red and shallow, the 32 x 32 entry blue and deep, so the colour in the
    // middle shows which entry was drawn.
    const Bytes icon = Icon({{48, 4, kRed}, {32, 32, kBlue}});
    const int side = GetParam().drawnSide;
    const QImage drawn = RenderPictureArea(icon, QSize(side, side));
    ASSERT_EQ(drawn.width(), side);
    // Only the colour bits are compared, so the alpha byte of the drawn pixel plays no part.
    EXPECT_EQ(drawn.pixel(side / 2, side / 2) & 0xFFFFFF, GetParam().expected & 0xFFFFFF)
        << std::hex << drawn.pixel(side / 2, side / 2);
}

// Sides 24 and 32 fit within the deeper 32 x 32 entry, which gives blue; 40 and 48 fit only within
// the 48 x 48 entry, and for 96 no entry is large enough, so the largest is drawn: red.
INSTANTIATE_TEST_SUITE_P(Sizes, IconEntries,
                         ::testing::Values(IconCase{24, kBlue}, IconCase{32, kBlue},
                                           IconCase{40, kRed}, IconCase{48, kRed},
                                           IconCase{96, kRed}),
                         [](const auto& info) {
                             return "Side" + std::to_string(info.param.drawnSide);
                         });

TEST(PngSuiteFolder, IsInstalled) {
    // Without the suite installed SuiteNames is empty and no PngSuite test would run, so this test
    // fails instead of leaving the suite silently empty.
    EXPECT_GE(SuiteNames().size(), 30u) << "install the suite: scripts/install-deps";
}

} // namespace
