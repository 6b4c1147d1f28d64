// Writes the DICOM tests' fixtures and the viewer's own decode of every image they store.
//
// Usage: qxv-dicom-fixture formats OUT.qxv GIF-FILE
//          a file with a picture of every stored format, teeth, a photograph, an alert, a text
//          box and two images the viewer cannot decode
//        qxv-dicom-fixture many OUT.qxv COUNT
//          COUNT plans, each with one picture of 1200 x 1200 pixels (4 MiB as DICOM)
//        qxv-dicom-fixture decode FILE.qxv DIR
//          DIR/SS-K.ppm: image K of slot SS as the viewer decodes it at full size, laid over
//          the file's background; nothing for an image it cannot decode

#include "Gdiplus.h"
#include "NativeImage.h"
#include "QxvLoad.h"
#include "QxvWriter.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <string>

namespace {

using qxvtest::Bytes;

// Builds the fixture files for the DICOM tests and, in decode mode, writes out the viewer's own
// decode of every stored image. `main` picks a mode from the arguments. The two writing modes fill
// one `SlotPlan` per slot with encoded image bytes, an optional `Lib` and an optional `Loc` value.
// `WriteFile` turns the plans into an `[FMS]` header with per-slot keys, an alert, a comment box
// and the payloads. `Decode` reads such a file back through `qxv::LoadFile` and
// `Gdiplus::NativeImage`, then saves each image that decodes as a PPM painted over the file's
// background colour.
std::u16string U16(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

// The image is encoded into an in-memory buffer. The progressive flag is set for every format, but
// the quality of 90 only applies to JPEG.
Bytes Encode(const QImage& image, const char* format, bool progressive = false) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    if (QByteArray(format) == "jpeg") {
        writer.setQuality(90);
    }
    writer.write(image);
    return Bytes(encoded.begin(), encoded.end());
}

// A picture with something in every pixel: gradients, so a wrong row order or channel shows.
QImage Gradient(int width, int height, QImage::Format format) {
    // The picture is always drawn in ARGB32 and converted at the end. Alpha follows x only when
    // ARGB32 is also the target, so only that case carries transparency. For width 37, pixel x=36
    // gets red 36*255/37 = 248.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgba((x * 255) / width, (y * 255) / height, ((x + y) * 7) % 256,
                                 format == QImage::Format_ARGB32 ? (x * 255) / width : 255));
        }
    }
    return image.convertToFormat(format);
}

QImage Grey16(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale16);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // For a 33 x 21 image the largest value is 32*4095/33 + 20 = 3990, which still fits in
            // 12 bits.
            row[x] = static_cast<quint16>((x * 4095) / width + y); // 12 bits used, as sensors do
        }
    }
    return image;
}

// The same picture, its frame marked extended sequential (SOF1) instead of baseline (SOF0).
Bytes ExtendedSequential(Bytes jpeg) {
    // The scan starts at index 2, past the two-byte start-of-image marker. Only the first SOF0
    // marker is changed, and a stream without one comes back unchanged.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 1] = 0xC1;
            break;
        }
    }
    return jpeg;
}

Bytes WithPrecision(Bytes jpeg, int bits) {
    // In an SOF0 segment the marker and two length bytes come first, so the sample precision is
    // the byte at i+4. Only that header byte changes; the coded data stays 8-bit.
    for (std::size_t i = 2; i + 4 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 4] = static_cast<std::uint8_t>(bits);
            break;
        }
    }
    return jpeg;
}

std::string Sizes(const std::vector<Bytes>& images) {
    std::string list;
    for (const Bytes& image : images) {
        // The sizes are joined with semicolons, for example 120 and 3400 give "120;3400".
        list += (list.empty() ? "" : ";") + std::to_string(image.size());
    }
    return list;
}

struct SlotPlan {
    std::vector<Bytes> images;
    std::u16string lib;
    std::u16string loc;
};

void WriteFile(const char* out, const std::vector<SlotPlan>& plans, std::int64_t textMask,
               std::u16string text) {
    qxvtest::QxvWriter writer;
    writer.Line(u"[FMS]")
        .Key(u"Visible", U16(std::to_string((std::int64_t{1} << plans.size()) - 1)))
        .Key(u"TText", U16(std::to_string(textMask)))
        .Key(u"Back", u"4210752") // 0x404040
        .Key(u"TypeFluo", u"40");
    const int columns = 4;
    for (std::size_t n = 0; n < plans.size(); ++n) {
        const std::string slot = std::to_string(n);
        // The grid has four columns with a 250-pixel pitch and 240-pixel tiles, leaving 10-pixel
        // gaps. Slot 5 lands at (250, 250).
        const int x = static_cast<int>(n % columns) * 250;
        const int y = static_cast<int>(n / columns) * 250;
        writer.Key(U16("ImgSize" + slot), U16(Sizes(plans[n].images)))
            .Key(U16("Pos" + slot), U16(std::to_string(x) + ";" + std::to_string(y) + ";240;240"));
        // Empty `Lib` or `Loc` values are left out of the file rather than written as empty keys.
        if (!plans[n].lib.empty()) {
            writer.Key(U16("Lib" + slot), plans[n].lib);
        }
        if (!plans[n].loc.empty()) {
            writer.Key(U16("Loc" + slot), plans[n].loc);
        }
    }
    writer.Line(u"[ALERTS]").Key(u"Box0", u"1");
    writer.Line(u"[COMMENT]").Key(u"Box7", text);
    // The payloads follow in the same slot and image order as the `ImgSize` lists, which is how
    // each byte run is matched to its size.
    for (const SlotPlan& plan : plans) {
        for (const Bytes& image : plan.images) {
            writer.Payload(image);
        }
    }
    writer.Save(out);
}

int MakeFormats(const char* out, const char* gifPath) {
    QFile gif(QString::fromLocal8Bit(gifPath));
    if (!gif.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", gifPath);
        return 1;
    }
    const QByteArray gifBytes = gif.readAll();
    const QImage rgb = Gradient(37, 23, QImage::Format_RGB32); // odd sizes: padding shows
    const QImage grey = Gradient(31, 17, QImage::Format_Grayscale8);
    // Slot 7 is given no images. It is still visible, and the text mask `1 << 7` together with
    // `Box7` makes it the text box.
    std::vector<SlotPlan> plans(8);
    plans[0] = {{Encode(grey, "jpeg")}, u"", u"11;12;21"};
    plans[1] = {{Encode(rgb, "jpeg")}, u"", u"9"};
    plans[2] = {{ExtendedSequential(Encode(grey, "jpeg"))}, u"", u"36;85;85"};
    plans[3] = {{Encode(rgb, "jpeg", true)}, u"", u"201"};
    plans[4] = {{Encode(rgb, "png"), Encode(grey, "png"),
                 Encode(Gradient(29, 19, QImage::Format_ARGB32), "png"),
                 Encode(Grey16(33, 21), "png"),
                 Encode(rgb.convertToFormat(QImage::Format_Indexed8), "png")},
                u"Mixed\\PNG \u00fcn\u00efcode",
                u""};
    plans[5] = {{Encode(rgb, "bmp"), Bytes(gifBytes.begin(), gifBytes.end()), Encode(rgb, "tiff")},
                u"",
                u"204"};
    // This slot holds the two images the usage describes as undecodable: a blob, and a JPEG whose
    // header claims 12-bit precision over 8-bit data.
    plans[6] = {{qxvtest::Blob(300, 5), WithPrecision(Encode(grey, "jpeg"), 12)}, u"", u"40"};
    WriteFile(out, plans, std::int64_t{1} << 7, u"First line\t\tSecond line");
    return 0;
}

int MakeMany(const char* out, int count) {
    std::vector<SlotPlan> plans(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        QImage image(1200, 1200, QImage::Format_RGB32);
        // Stepping the hue by 37 degrees gives neighbouring plans distinct colours; plan 10 has
        // hue 370 % 360 = 10.
        image.fill(QColor::fromHsv((n * 37) % 360, 200, 200));
        plans[static_cast<std::size_t>(n)] = {{Encode(image, "png")}, u"", u"10"};
    }
    WriteFile(out, plans, 0, u"");
    return 0;
}

int Decode(const char* file, const char* folder) {
    const qxv::LoadResult loaded = qxv::LoadFile(file, qxv::LoadScope::HeaderAndImages);
    if (!loaded.Loaded()) {
        std::fprintf(stderr, "cannot load %s\n", file);
        return 1;
    }
    // `crBack` keeps red in the low byte, so the background 0x404040 unpacks to (64, 64, 64).
    const std::uint32_t back = loaded.records.view.crBack;
    const QColor background(static_cast<int>(back & 0xFF), static_cast<int>((back >> 8) & 0xFF),
                            static_cast<int>((back >> 16) & 0xFF));
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        const auto& record = loaded.records.slotRecords[static_cast<std::size_t>(slot)];
        for (std::size_t k = 0; k < record.imageBytes.size(); ++k) {
            Gdiplus::Status status = Gdiplus::Ok;
            const auto native = Gdiplus::NativeImage::FromBytes(record.imageBytes[k], &status);
            // When either the native wrapper or its full-size decode yields nothing, the image is
            // skipped and no file is written for it.
            const QImage pixels = native ? native->DecodeCounted(native->Size()) : QImage();
            if (pixels.isNull()) {
                continue;
            }
            QImage shown(pixels.size(), QImage::Format_RGB32);
            shown.fill(background);
            // Painting onto the opaque RGB32 background flattens any alpha, so translucent PNGs
            // come out blended with the background.
            QPainter(&shown).drawImage(0, 0, pixels);
            char name[32];
            // Slot 4, image 2 becomes "/04-2.ppm", which is appended to the folder path.
            std::snprintf(name, sizeof name, "/%02d-%zu.ppm", slot, k);
            shown.convertToFormat(QImage::Format_RGB888)
                .save(QString::fromLocal8Bit(folder) + QLatin1String(name), "PPM");
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // image-format plugins, painting
    const std::string mode = argc > 1 ? argv[1] : "";
    // Every mode needs exactly three arguments after the program name. Anything else prints the
    // usage and returns 2. A non-numeric COUNT becomes 0 through `atoi`.
    if (mode == "formats" && argc == 4) {
        return MakeFormats(argv[2], argv[3]);
    }
    if (mode == "many" && argc == 4) {
        return MakeMany(argv[2], std::atoi(argv[3]));
    }
    if (mode == "decode" && argc == 4) {
        return Decode(argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: qxv-dicom-fixture formats OUT.qxv GIF | many OUT.qxv COUNT | "
                         "decode FILE.qxv DIR\n");
    return 2;
}
