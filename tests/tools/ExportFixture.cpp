/*
 * Builds, in memory, the QXV file that the export tests share. It encodes solid-colour pictures in
 * PNG, JPEG, BMP and TIFF, plus a 16-bit grey ramp, and keeps each encoded picture in the fixture
 * so tests can compare it with what an export carries. A QxvWriter gets an [FMS] section with the
 * slot rectangles, labels and per-slot image sizes, then a comment box and an alert. The picture
 * bytes follow as the payload.
 */
#include "ExportFixture.h"

#include <QBuffer>
#include <QImage>

#include <stdexcept>
#include <string>

namespace qxvtest {

namespace {

// Qt writes the image into a QByteArray through a QBuffer, and the bytes are copied into Bytes. If
// Qt cannot save in the requested format, this throws instead of returning an empty picture, so a
// missing encoder stops the fixture rather than yielding a file whose sizes list zero-byte images.
Bytes Encode(const QImage& image, const char* format) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        throw std::runtime_error(std::string("cannot encode a fixture as ") + format);
    }
    return Bytes(encoded.begin(), encoded.end());
}

// Every pixel gets the same colour, so a test can check any pixel of the decoded picture against
// rgb.
Bytes Solid(int width, int height, QRgb rgb, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(rgb);
    return Encode(image, format);
}

// A 10-bit sensor's picture in 16 bits: a ramp whose brightest value is 1023.
Bytes TenBitGrayPng() {
    QImage image(64, 64, QImage::Format_Grayscale16);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Rows 0 to 31 hold 1023. Rows 32 to 63 rise with x in steps of 8, from 0 to 63 * 8 =
            // 504, so 1023 stays the brightest value.
            line[x] = static_cast<quint16>(y < 32 ? 1023 : x * 8);
        }
    }
    return Encode(image, "PNG");
}

// Joins each picture's byte count with ";" and adds no trailing separator. For example, pictures
// of 512 and 700 bytes give "512;700", and an empty list gives an empty string.
std::u16string Sizes(const std::initializer_list<const Bytes*> images) {
    std::u16string list;
    for (const Bytes* image : images) {
        const std::string size = std::to_string(image->size());
        list += (list.empty() ? u"" : u";") + std::u16string(size.begin(), size.end());
    }
    return list;
}

} // namespace

ExportFixture MakeExportFixture() {
    ExportFixture fixture;
    fixture.redPng = Solid(200, 100, qRgb(255, 0, 0), "PNG");
    fixture.greenJpeg = Solid(120, 160, qRgb(0, 200, 0), "JPEG");
    fixture.blueBmp = Solid(100, 100, qRgb(0, 0, 255), "BMP");
    fixture.yellowTiff = Solid(80, 80, qRgb(255, 255, 0), "TIFF");
    fixture.grayPng = TenBitGrayPng();
    fixture.hiddenPng = Solid(10, 10, qRgb(255, 0, 255), "PNG");
    // The label is widened one byte per UTF-16 unit, which keeps it unchanged only while it stays
    // plain ASCII.
    const std::u16string hostile(kHostileLabel.begin(), kHostileLabel.end());

    QxvWriter writer;
    writer.Line(u"[FMS]")
        .Key(u"Visible", u"47") // slots 0, 1, 2, 3 and 5
        .Key(u"TText", u"8")
        .Key(u"Back", u"2109504") // 0x203040: RGB 64, 48, 32
        .Key(u"TypeFluo", u"5")
        .Key(u"Pos0", u"20;20;260;460")
        .Key(u"Pos1", u"300;20;280;460")
        .Key(u"Pos2", u"600;20;380;460")
        .Key(u"Pos3", u"20;520;260;460")
        .Key(u"Pos4", u"0;0;1000;1000")
        .Key(u"Pos5", u"300;520;680;460")
        .Key(u"Lib0", u"Upper")
        .Key(u"Lib1", u"Three")
        .Key(u"Lib2", hostile)
        .Key(u"ImgSize0", Sizes({&fixture.redPng}))
        .Key(u"ImgSize1", Sizes({&fixture.greenJpeg, &fixture.blueBmp, &fixture.yellowTiff}))
        .Key(u"ImgSize2", Sizes({&fixture.grayPng}))
        .Key(u"ImgSize4", Sizes({&fixture.hiddenPng}))
        .Line(u"[COMMENT]")
        .Key(u"Box3", u"First line\t\tSecond line")
        .Line(u"[ALERTS]")
        .Key(u"Box0", u"1");
    // The payloads must follow the same order as the ImgSize keys: slot 0, then slot 1's three
    // images, then slots 2 and 4. Otherwise each listed size would cut out another picture's
    // bytes.
    for (const Bytes* image : {&fixture.redPng, &fixture.greenJpeg, &fixture.blueBmp,
                               &fixture.yellowTiff, &fixture.grayPng, &fixture.hiddenPng}) {
        writer.Payload(*image);
    }
    fixture.file = writer.Build();
    return fixture;
}

} // namespace qxvtest
