/*
 * Builds the hostile inputs: small images encoded by Qt and then patched at raw header offsets so
 * they claim huge sizes, a PNG whose text chunk declares far more than the file holds, seeded
 * random bytes, and the two-slot QXV layout. PngClaiming also recomputes the header chunk's CRC so
 * the false size still passes the checksum. NeighbourFile gathers the slot 0 image and any extra
 * lines through chained setters, and Writer then emits lines before [FMS], the section, its extra
 * lines, the slot keys and the two payloads in that order.
 */
#include "HostileFiles.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <stdexcept>

namespace hostile {

namespace {

// Writes value most significant byte first over bytes at to at + 3; the vector must already be
// long enough.
void PutBigEndian32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// Writes the low count bytes of value, least significant first: 0x1234 with count 2 becomes 34 12.
void PutLittleEndian(Bytes& bytes, std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The chunk's CRC over its type and data, recomputed so the decoder's own check passes.
void FixPngChunkCrc(Bytes& png, std::size_t chunkStart, std::uint32_t length) {
    // The CRC follows the 8 bytes of length and type and then the data, and covers type and data;
    // for IHDR (start 8, length 13) it goes at 29 and covers bytes 12 to 28.
    PutBigEndian32(png, chunkStart + 8 + length,
                   qxvtest::Crc32(png.data() + chunkStart + 4, 4 + length));
}

} // namespace

Bytes Encoded(const char* format, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Throws when the Qt build has no writer for the format, so a missing plugin stops the test
    // instead of yielding empty bytes.
    if (!writer.write(image)) {
        throw std::runtime_error(std::string("cannot encode ") + format);
    }
    return Bytes(data.begin(), data.end());
}

Bytes PngClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes png = Encoded("png");
    // IHDR is the first chunk: length at 8, type at 12, width at 16, height at 20.
    PutBigEndian32(png, 16, width);
    PutBigEndian32(png, 20, height);
    FixPngChunkCrc(png, 8, 13);
    return png;
}

Bytes JpegClaiming(std::uint16_t width, std::uint16_t height) {
    Bytes jpeg = Encoded("jpeg");
    // The start-of-frame marker: FF C0, length (2), precision (1), height (2), width (2).
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no start of frame");
}

Bytes GifClaiming(std::uint16_t width, std::uint16_t height) {
    // One pixel of a two-colour palette, the screen and the image claiming width x height.
    Bytes gif{'G', 'I',  'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0,    0,    0xFF, 0xFF, 0xFF, 0,   0,
              0,   0x2C, 0,   0,   0,   0,   0, 0, 0, 0, 0,    0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    // GIF sizes are little-endian two-byte fields, hence the 16-bit parameters; the screen's and
    // the image's sizes both get the claim.
    PutLittleEndian(gif, 6, width, 2);
    PutLittleEndian(gif, 8, height, 2);
    PutLittleEndian(gif, 23, width, 2);
    PutLittleEndian(gif, 25, height, 2);
    return gif;
}

Bytes BmpClaiming(std::int32_t width, std::int32_t height) {
    Bytes bmp = Encoded("bmp");
    // The info header follows the 14-byte file header: its size (4), width (4), height (4).
    PutLittleEndian(bmp, 18, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(bmp, 22, static_cast<std::uint32_t>(height), 4);
    return bmp;
}

Bytes TiffClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes tiff = Encoded("tiff");
    if (tiff.size() < 8 || tiff[0] != 'I') {
        throw std::runtime_error("expected a little-endian TIFF");
    }
    // Reads count bytes little-endian at at; at() throws if an offset taken from the file points
    // past its end.
    auto read = [&](std::size_t at, int count) {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            value = (value << 8) | tiff.at(at + static_cast<std::size_t>(i));
        }
        return value;
    };
    // The first directory's offset is at 4; it holds a 2-byte entry count, then 12-byte entries of
    // tag, type, count and value, the value at offset 8.
    const std::size_t directory = read(4, 4);
    const std::uint32_t entries = read(directory, 2);
    for (std::uint32_t e = 0; e < entries; ++e) {
        const std::size_t entry = directory + 2 + 12 * e;
        const std::uint32_t tag = read(entry, 2);
        if (tag != 256 && tag != 257) { // ImageWidth, ImageLength
            continue;
        }
        // Type 3 is SHORT: the value is clamped and written in 2 bytes, so a claimed width of
        // 100000 becomes 65535; any other type gets all 4 bytes.
        const bool isShort = read(entry + 2, 2) == 3;
        const std::uint32_t value = tag == 256 ? width : height;
        PutLittleEndian(tiff, entry + 8, isShort ? std::min<std::uint32_t>(value, 0xFFFF) : value,
                        isShort ? 2 : 4);
    }
    return tiff;
}

Bytes PngWithTextChunkClaiming(std::uint32_t declared, std::size_t total) {
    const Bytes png = Encoded("png", 1, 1);
    // After the signature and IHDR (8 + 25 bytes) comes the tEXt chunk: its declared length,
    // its type and a keyword; the rest is zeros.
    constexpr std::size_t kTextChunk = 33;
    const char tail[] = "tEXtComment";
    // At least large enough for length, type and keyword: with total 348 the result is 348 bytes,
    // of which only the first 49 can be non-zero.
    Bytes out(std::max(total, kTextChunk + 4 + sizeof tail), 0);
    std::copy(png.begin(), png.begin() + kTextChunk, out.begin());
    PutBigEndian32(out, kTextChunk, declared);
    // sizeof tail counts the terminating zero, which ends the keyword.
    std::memcpy(out.data() + kTextChunk + 4, tail, sizeof tail);
    return out;
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
    // A fixed seed gives the same bytes on every run; each byte is the low 8 bits of one generator
    // output.
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

QRect GoodSlotArea(QSize client) {
    // Slot 1 fills the right half; its 40 x 40 picture is fitted into it, centred, so the
    // middle of that half is red whatever the client's proportions.
    const int half = client.width() / 2;
    // For a 320 x 200 client: half is 160, side is 40, giving the 40 x 40 square at (220, 80)
    // around the middle of the right half.
    const int side = std::min(half, client.height()) / 4;
    return QRect(half + half / 2 - side / 2, client.height() / 2 - side / 2, side, side);
}

QRgb GoodColour() {
    return qRgb(255, 0, 0);
}

NeighbourFile::NeighbourFile(Bytes hostileImage) : m_hostile(std::move(hostileImage)) {
    const std::string size = std::to_string(m_hostile.size());
    // The default size entry is the image's byte count in decimal, so a 348-byte image gives 348.
    m_slot0Sizes.assign(size.begin(), size.end());
}

// Each setter returns *this so cases can chain them on a temporary.
NeighbourFile& NeighbourFile::Slot0Sizes(std::u16string sizes) {
    m_slot0Sizes = std::move(sizes);
    return *this;
}

NeighbourFile& NeighbourFile::ExtraFmsLines(std::vector<std::u16string> lines) {
    m_extraFms = std::move(lines);
    return *this;
}

NeighbourFile& NeighbourFile::LinesBeforeFms(std::vector<std::u16string> lines) {
    m_beforeFms = std::move(lines);
    return *this;
}

// The red PNG is encoded afresh on each call, and its byte count fills ImgSize1.
qxvtest::QxvWriter NeighbourFile::Writer() const {
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(GoodColour());
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const Bytes good(data.begin(), data.end());
    const std::string goodSize = std::to_string(good.size());

    qxvtest::QxvWriter writer;
    for (const std::u16string& line : m_beforeFms) {
        writer.Line(line);
    }
    writer.Line(u"[FMS]");
    for (const std::u16string& line : m_extraFms) {
        writer.Line(line);
    }
    // Visible, Back and both positions are fixed; between cases only the slot 0 sizes and payload
    // vary, and the hostile payload comes before the good one, matching slots 0 and 1.
    writer.Key(u"Visible", u"3")
        .Key(u"Back", u"0")
        .Key(u"Pos0", u"0;0;500;1000")
        .Key(u"Pos1", u"500;0;500;1000")
        .Key(u"ImgSize0", m_slot0Sizes)
        .Key(u"ImgSize1", std::u16string(goodSize.begin(), goodSize.end()))
        .Payload(m_hostile)
        .Payload(good);
    return writer;
}

} // namespace hostile
