// qxv export: the web page's data and bounds, and the PDF checked with poppler's tools.
#include "ExportFixture.h"
#include "ToolFixtures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace fs = std::filesystem;
using namespace qxvtest;

namespace {

// A poppler tool's outcome: its status and standard output only. Standard error is left unread.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
};

// Waits up to 120000 ms for the program. A timeout or a failed start is recorded as a test
// failure, yet a result is still returned. A crash maps to status -1, so a caller expecting 0
// fails.
ToolRun RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    ToolRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    return run;
}

// Returns an empty array when the file cannot be opened, so a missing page shows up as failed
// lookups rather than a thrown error.
QByteArray ReadAll(const fs::path& path) {
    QFile file(PathArg(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only the first occurrence of open counts, and close is searched after it. For example,
// Between("a<b>c</b>", "<b>", "</b>") finds start 1, then the close at 5, and returns mid(4, 1),
// which is "c". The result is empty when either marker is missing.
QByteArray Between(const QByteArray& text, const QByteArray& open, const QByteArray& close) {
    const qsizetype start = text.indexOf(open);
    if (start < 0) {
        return {};
    }
    const qsizetype end = text.indexOf(close, start + open.size());
    return end < 0 ? QByteArray() : text.mid(start + open.size(), end - start - open.size());
}

// Copies the fixture's bytes into a QByteArray for comparing with decoded data-URI bytes and for
// base64-searching the page.
QByteArray AsQBytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// One embedded picture: its MIME type and bytes, from a data: URI.
struct DataUri {
    QString mimeType;
    QByteArray bytes;
};

// Widens the ASCII digits of n for an ImgSize value: 5 becomes u"5".
std::u16string Decimal(std::size_t n) {
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

// The anchored pattern takes a lowercase MIME type such as image/png and the base64 text after the
// comma. Its '.' does not cross a line break, so a wrapped payload would not match. On a mismatch
// the failure is recorded without stopping, and an empty result makes the caller's comparisons
// fail.
DataUri Decode(const QString& uri) {
    static const QRegularExpression pattern(QStringLiteral("^data:([a-z/]+);base64,(.*)$"));
    const QRegularExpressionMatch match = pattern.match(uri);
    if (!match.hasMatch()) {
        ADD_FAILURE() << "not a base64 data: URI: " << uri.left(40).toStdString();
        return {};
    }
    return {match.captured(1), QByteArray::fromBase64(match.captured(2).toLatin1())};
}

class ExportTest : public ::testing::Test {
protected:
    // Each test starts from the fixture's series file. Tests that need another layout overwrite it
    // before exporting.
    void SetUp() override { WriteBytes(file, fixture.file); }

    // Options go before FILE and OUT, in the order the usage gives.
    CommandRun Export(const fs::path& output, const QStringList& options = {}) {
        return RunQxv(QStringList{QStringLiteral("export")} + options +
                      QStringList{PathArg(file), PathArg(output)});
    }

    // The page's data (the JSON in its data element), after a successful export.
    QJsonObject PageData(const QStringList& options = {}) {
        // Failures are recorded with EXPECT, so after a failed export the lookups on an empty
        // object fail too instead of the test stopping here.
        const CommandRun run = Export(page, options);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        // Kept in the member, so tests can also search the raw markup around the parsed data.
        html = ReadAll(page);
        // The JSON sits in the script element marked by that type and id. The page's own code is a
        // separate bare <script> element, which the markup test finds.
        const QByteArray json =
            Between(html, "<script type=\"application/json\" id=\"qxv-data\">", "</script>");
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        return document.object();
    }

    // Searches by each entry's "slot" value rather than by position, because slots that are not
    // shown are left out of the array. In the fixture the slots listed are 0, 1, 2, 3 and 5, so
    // position 4 holds slot 5. Returns an empty object when the slot is not listed.
    static QJsonObject SlotOf(const QJsonObject& data, int slot) {
        for (const QJsonValue value : data["slots"].toArray()) {
            if (value["slot"].toInt() == slot) {
                return value.toObject();
            }
        }
        return {};
    }

    // A slot's "images" holds indexes into the page's top-level "images" list, where the data URIs
    // are; this takes the k-th of them. toInt(-1) turns a missing entry into -1, which EXPECT_GE
    // flags.
    static DataUri ImageOf(const QJsonObject& data, int slot, int k) {
        const int index = SlotOf(data, slot)["images"].toArray().at(k).toInt(-1);
        EXPECT_GE(index, 0) << "slot " << slot << " image " << k;
        return Decode(data["images"].toArray().at(index)["src"].toString());
    }

    // Members are built in declaration order, so temp exists before file, page and pdf are made as
    // paths inside it. Each test gets its own folder.
    ExportFixture fixture = MakeExportFixture();
    TempDir temp;
    fs::path file = temp / "series.qxv";
    fs::path page = temp / "series.html";
    fs::path pdf = temp / "series.pdf";
    QByteArray html;
};

// ---- the web page

// Formats a browser shows keep their bytes; the others become PNG of what the viewer draws.
TEST_F(ExportTest, PageEmbedsOriginalBytesOrLosslessPng) {
    const QJsonObject data = PageData();
    struct Case {
        int slot, k;
        const char* mimeType;
        const Bytes* original; // null: re-encoded
    } cases[] = {
        {0, 0, "image/png", &fixture.redPng},  {1, 0, "image/jpeg", &fixture.greenJpeg},
        {1, 1, "image/bmp", &fixture.blueBmp}, {1, 2, "image/png", nullptr},
        {2, 0, "image/png", nullptr},
    };
    // A case with an original must hold its bytes unchanged; the TIFF and the 16-bit grey picture
    // have none, as they are re-encoded to PNG.
    for (const Case& c : cases) {
        const DataUri image = ImageOf(data, c.slot, c.k);
        EXPECT_EQ(image.mimeType, QLatin1String(c.mimeType)) << c.slot << "/" << c.k;
        if (c.original != nullptr) {
            EXPECT_EQ(image.bytes, AsQBytes(*c.original)) << c.slot << "/" << c.k;
        }
    }
    // The TIFF, pixel for pixel.
    const QImage tiff = QImage::fromData(ImageOf(data, 1, 2).bytes, "PNG");
    // The TIFF, decoded from the carried PNG, must keep its 80x80 size and its yellow at the
    // centre.
    ASSERT_EQ(tiff.size(), QSize(80, 80));
    EXPECT_EQ(tiff.pixelColor(40, 40), QColor(255, 255, 0));
    // 16-bit grey stretched to its 10 used bits, as the viewer shows it: 1023 is white.
    const QImage gray = QImage::fromData(ImageOf(data, 2, 0).bytes, "PNG");
    ASSERT_EQ(gray.size(), QSize(64, 64));
    EXPECT_EQ(qGray(gray.pixel(10, 10)), 255);
    // The expected value is 255*256/1023, which integer division makes 63: a sample of 256 on the
    // 1023 scale. The tolerance of 2 absorbs the exporter's rounding.
    EXPECT_NEAR(qGray(gray.pixel(32, 50)), 255 * 256 / 1023, 2);
    // The hidden slot's image is not carried; its bytes only moved the payload on.
    EXPECT_FALSE(html.contains(AsQBytes(fixture.hiddenPng).toBase64()));
    // Five carried images: one in slot 0, three in slot 1 and one in slot 2.
    EXPECT_EQ(data["images"].toArray().size(), 5);
}

// An animated GIF shows its first frame in the viewer: the page carries that frame, as PNG.
TEST_F(ExportTest, PageShowsTheFirstFrameOfAnAnimatedGif) {
    QFile gifFile(QStringLiteral(QXV_TEST_DATA_DIR "/two_frames.gif"));
    ASSERT_TRUE(gifFile.open(QIODevice::ReadOnly));
    const QByteArray gif = gifFile.readAll();
    // QImage::fromData decodes only the GIF's first frame, which gives the reference to compare
    // against.
    const QImage firstFrame = QImage::fromData(gif, "GIF");
    ASSERT_FALSE(firstFrame.isNull());
    // One shown slot whose whole payload is the GIF, with ImgSize0 its exact length.
    QxvWriter{u"[FMS]", u"Visible=1", u"Pos0=0;0;1000;1000",
              u"ImgSize0=" + Decimal(static_cast<std::size_t>(gif.size()))}
        .Payload(Bytes(gif.begin(), gif.end()))
        .Save(file);
    const DataUri image = ImageOf(PageData(), 0, 0);
    EXPECT_EQ(image.mimeType, QStringLiteral("image/png"));
    const QImage carried = QImage::fromData(image.bytes, "PNG");
    ASSERT_EQ(carried.size(), firstFrame.size());
    // Both sides are converted to RGB32, so only colours are compared, whatever pixel format each
    // PNG was stored in.
    EXPECT_EQ(carried.convertToFormat(QImage::Format_RGB32),
              firstFrame.convertToFormat(QImage::Format_RGB32));
}

TEST_F(ExportTest, PageCarriesTheLayoutValues) {
    const QJsonObject data = PageData();
    EXPECT_EQ(data["back"].toString(), QStringLiteral("#403020"));
    EXPECT_EQ(data["viewerSlot"].toInt(), 5);
    EXPECT_TRUE(data["badge"].toString().startsWith(QStringLiteral("data:image/png;base64,")));
    QList<int> shown;
    for (const QJsonValue value : data["slots"].toArray()) {
        shown << value["slot"].toInt();
    }
    // Slot 4 is absent because it is not shown. Slot 5 is listed because it is the viewer slot.
    EXPECT_EQ(shown, (QList<int>{0, 1, 2, 3, 5}));
    EXPECT_EQ(SlotOf(data, 1)["rect"].toArray(), (QJsonArray{300, 20, 280, 460}));
    EXPECT_EQ(SlotOf(data, 0)["label"].toString(), QStringLiteral("Upper"));
    EXPECT_TRUE(SlotOf(data, 0)["alert"].toBool());
    EXPECT_FALSE(SlotOf(data, 1)["alert"].toBool());
    EXPECT_EQ(SlotOf(data, 3)["kind"].toString(), QStringLiteral("text"));
    // The text box keeps its CR LF line break as given in the file.
    EXPECT_EQ(SlotOf(data, 3)["text"].toString(), QStringLiteral("First line\r\nSecond line"));
    // The viewer slot appears as a tile but carries no pictures.
    EXPECT_EQ(SlotOf(data, 5)["images"].toArray().size(), 0);
}

// The file's text is data: never markup, and the policy allows only the page's own code.
TEST_F(ExportTest, PageKeepsFileTextOutOfTheMarkup) {
    const QJsonObject data = PageData();
    // The hostile label reaches the page unchanged, but only as JSON data.
    EXPECT_EQ(SlotOf(data, 2)["label"].toString(), QString::fromUtf8(kHostileLabel.data()));
    // The page carries pictures only as data URIs inside its JSON, so any "<img" in the markup
    // could only come from the label.
    EXPECT_FALSE(html.contains("<img")) << "the label reached the markup";
    EXPECT_FALSE(html.contains("onerror=alert(1)>"));

    // Takes the policy's content attribute up to its closing quote.
    const QByteArray csp = Between(html, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
    // The bare "<script>" matches only the page's own code, not the data element, which carries
    // attributes.
    const QByteArray script = Between(html, "<script>", "</script>");
    const QByteArray style = Between(html, "<style>", "</style>");
    ASSERT_FALSE(script.isEmpty());
    ASSERT_FALSE(style.isEmpty());
    // A policy hash source is 'sha256-' plus the base64 SHA-256 of the element's exact text. So
    // the checks below require the policy to name precisely this script and this style, and any
    // change to either text breaks the match.
    const auto hash = [](const QByteArray& text) {
        return "'sha256-" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64() +
               "'";
    };
    EXPECT_TRUE(csp.startsWith("default-src 'none';")) << csp.toStdString();
    EXPECT_TRUE(csp.contains("script-src " + hash(script) + ";")) << csp.toStdString();
    EXPECT_TRUE(csp.contains("style-src " + hash(style) + ";")) << csp.toStdString();
    // Pictures may come only from data: URIs, which is how every embedded picture is carried.
    EXPECT_TRUE(csp.contains("img-src data:;")) << csp.toStdString();
    EXPECT_FALSE(csp.contains("unsafe")) << csp.toStdString();
    // Nothing outside the page: no address a browser would fetch.
    EXPECT_FALSE(html.contains("http:") || html.contains("https:") || html.contains("src=\"/"));
}

// Larger images become JPEGs no larger than N on their longer side; smaller ones stay as
// they are; the layout still fits each by its own size.
TEST_F(ExportTest, MaxSideStoresLargeImagesAsSmallJpegs) {
    const QJsonObject data = PageData({QStringLiteral("--max-side"), QStringLiteral("64")});
    struct Case {
        int slot, k;
        QSize stored;
        const char* mimeType;
    } cases[] = {
        {0, 0, {64, 32}, "image/jpeg"}, {1, 0, {48, 64}, "image/jpeg"},
        {1, 1, {64, 64}, "image/jpeg"}, {1, 2, {64, 64}, "image/jpeg"},
        {2, 0, {64, 64}, "image/png"},
    };
    // Each longer side is brought to 64 with its ratio kept: 200x100 becomes 64x32 and 120x160
    // becomes 48x64. The 100x100 BMP and the 80x80 TIFF become 64x64. The 64x64 grey picture is
    // not larger, so it stays PNG.
    for (const Case& c : cases) {
        const DataUri image = ImageOf(data, c.slot, c.k);
        EXPECT_EQ(image.mimeType, QLatin1String(c.mimeType)) << c.slot << "/" << c.k;
        EXPECT_EQ(QImage::fromData(image.bytes).size(), c.stored) << c.slot << "/" << c.k;
    }
    // The centre of the 64x32 JPEG. JPEG loss allows only bounds rather than an exact red.
    const QColor red = QImage::fromData(ImageOf(data, 0, 0).bytes).pixelColor(32, 16);
    EXPECT_GT(red.red(), 230);
    EXPECT_LT(red.green(), 30);
    const QJsonObject first = data["images"].toArray().at(0).toObject();
    // The first image keeps its own 200x100 as w and h, so the layout fits it by that size, not by
    // the stored 64x32.
    EXPECT_EQ(first["w"].toInt(), 200);
    EXPECT_EQ(first["h"].toInt(), 100);
}

// A page over 512 MiB is refused with the reason, and nothing is written.
TEST_F(ExportTest, RefusesAPageOverTheLimit) {
    // A valid 1x1 PNG whose ancillary chunk carries 420 MiB: 560 MiB once in base64.
    Bytes png = SolidImage(1, 1, 0xFF0000, "PNG");
    // 8 bytes of PNG signature, then the IHDR chunk's 25 bytes: 4 of length, 4 of type, 13 of data
    // and 4 of CRC. The new chunk is inserted right after IHDR.
    const std::size_t afterHeader = 8 + 25; // signature, IHDR
    // 420 << 20 is 440,401,920 bytes, which is 420 MiB. Base64 turns every 3 bytes into 4, giving
    // 560 MiB, past the 512 MiB limit.
    const std::uint32_t chunk = 420u << 20;
    // A PNG chunk starts with its length, most significant byte first, then its four-letter type.
    // A lowercase first letter marks the chunk ancillary, which decoders may skip.
    Bytes big{static_cast<std::uint8_t>(chunk >> 24),
              static_cast<std::uint8_t>(chunk >> 16),
              static_cast<std::uint8_t>(chunk >> 8),
              static_cast<std::uint8_t>(chunk),
              'z',
              'z',
              'Z',
              'z'};
    big.resize(big.size() + chunk + 4, 0); // data and a CRC, unchecked before the pixels
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(afterHeader), big.begin(), big.end());
    // ImgSize0 is the enlarged PNG's exact size, so the whole payload is read as the slot's
    // picture.
    QxvWriter{u"[FMS]", u"Visible=1", u"Pos0=0;0;1000;1000",
              u"ImgSize0=" +
                  [&] {
                      const std::string size = std::to_string(png.size());
                      return std::u16string(size.begin(), size.end());
                  }()}
        .Payload(png)
        .Save(file);
    // Releases the test's 420 MiB copy before qxv runs, so the two do not hold it at once.
    png.clear();
    const CommandRun run = Export(page);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("qxv export: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("512 MiB")) << run.err.toStdString();
    // The reason is a single line, with nothing else after it.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_FALSE(fs::exists(page));
}

TEST_F(ExportTest, UsageErrorsAndUnreadableFiles) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* firstLine;
    } cases[] = {
        {{"--max-side", "8"}, 2, "qxv export: --max-side must be between 16 and 65535."},
        {{"--max-side", "x"}, 2, "qxv export: --max-side must be between 16 and 65535."},
        {{"--page", "A3"}, 2, "qxv export: --page must be A4 or Letter."},
        {{"--portrait"}, 2, "qxv export: --page and --portrait apply to a PDF only."},
    };
    for (const Case& c : cases) {
        // Rows with --page target a .pdf, so their error is about the value. The --portrait row
        // targets the page, to get the PDF-only error. The "8" and "x" rows share one message for
        // a value below the bound and for one that is not a number.
        const CommandRun run = Export(c.arguments.contains("--page") ? pdf : page, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        // Compares the first line only. left(-1) returns everything when there is no newline.
        EXPECT_EQ(run.err.left(run.err.indexOf('\n')), QByteArray(c.firstLine));
    }
    // Help goes to standard output with status 0.
    const CommandRun help = RunQxv({"export", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--max-side")) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    const CommandRun wrongSuffix = RunQxv({"export", PathArg(file), PathArg(temp / "a.txt")});
    EXPECT_EQ(wrongSuffix.exitCode, 2);
    EXPECT_TRUE(wrongSuffix.err.startsWith("qxv export: OUT must end in .html or .pdf."));

    const fs::path missing = temp / "missing.qxv";
    const fs::path picture = temp / "picture.qxv";
    WriteBytes(picture, fixture.redPng);
    // For both output kinds, a missing input must not be created by the attempt to open it, and a
    // refused input leaves no output behind.
    for (const fs::path& output : {page, pdf}) {
        const CommandRun run = RunQxv({"export", PathArg(missing), PathArg(output)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_FALSE(fs::exists(missing)) << "the missing file was created";
        EXPECT_FALSE(fs::exists(output));
        const CommandRun notQxv = RunQxv({"export", PathArg(picture), PathArg(output)});
        EXPECT_EQ(notQxv.exitCode, 1);
        EXPECT_TRUE(notQxv.err.contains("is not a QXV file.")) << notQxv.err.toStdString();
        EXPECT_EQ(notQxv.err.count('\n'), 1) << notQxv.err.toStdString();
        EXPECT_FALSE(fs::exists(output));
    }
}

// ---- the PDF

struct PdfPage {
    double width = 0, height = 0;
    int pages = 0;
};

// Reads the page count and the size in points from pdfinfo's text, which gives the first page's
// size. Without a match the captured text is empty and reads as 0.
PdfPage PdfInfo(const fs::path& pdf) {
    const ToolRun run = RunTool(QStringLiteral("pdfinfo"), {PathArg(pdf)});
    EXPECT_EQ(run.exitCode, 0);
    PdfPage info;
    const QString text = QString::fromUtf8(run.out);
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(text);
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(text);
    EXPECT_TRUE(pages.hasMatch() && size.hasMatch()) << text.toStdString();
    info.pages = pages.captured(1).toInt();
    info.width = size.captured(1).toDouble();
    info.height = size.captured(2).toDouble();
    return info;
}

TEST_F(ExportTest, PdfIsTheLayoutThenOnePagePerImage) {
    struct Case {
        QStringList options;
        double width, height;
    } cases[] = {
        {{}, 841.89, 595.28},
        {{"--portrait"}, 595.28, 841.89},
        {{"--page", "Letter"}, 792, 612},
        {{"--page", "letter", "--portrait"}, 612, 792},
    };
    for (const Case& c : cases) {
        const CommandRun run = Export(pdf, c.options);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        const PdfPage info = PdfInfo(pdf);
        // The layout, then the five images of the shown tiles (not the hidden slot's).
        EXPECT_EQ(info.pages, 6) << c.options.join(' ').toStdString();
        EXPECT_NEAR(info.width, c.width, 0.5) << c.options.join(' ').toStdString();
        EXPECT_NEAR(info.height, c.height, 0.5) << c.options.join(' ').toStdString();
    }
}

// Page 1 is what the viewer shows at the printable area's size (A4 landscape less a quarter
// inch on every side: 1074 x 745 pixels at 96 dpi).
TEST_F(ExportTest, PdfLayoutPageMatchesTheRenderedView) {
    ASSERT_EQ(Export(pdf).exitCode, 0);
    const fs::path raster = temp / "page";
    // Rasterises page 1 alone at 96 dpi. -singlefile names the output raster.png without a page
    // number.
    ASSERT_EQ(RunTool(QStringLiteral("pdftoppm"), {"-r", "96", "-f", "1", "-l", "1", "-singlefile",
                                                   "-png", PathArg(pdf), PathArg(raster)})
                  .exitCode,
              0);
    const QImage page = QImage(PathArg(raster) + ".png").convertToFormat(QImage::Format_RGB32);
    // 297 mm and 210 mm at 96 dpi come to 1122.5 and 793.7 pixels, rounded to 1123 by 794.
    ASSERT_EQ(page.size(), QSize(1123, 794));
    // A quarter inch at 96 dpi is 24 pixels, so the printable area starts at (24, 24).
    const QImage printed = page.copy(24, 24, 1074, 745);
    const fs::path rendered = temp / "render.png";
    const CommandRun render =
        RunQxv({"render", PathArg(file), PathArg(rendered), "--size", "1074x745"});
    ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
    const QImage shown = QImage(PathArg(rendered)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), printed.size());

    // The margin is paper; the background and the tiles' pictures sit where the view has them.
    EXPECT_EQ(page.pixelColor(10, 10), QColor(Qt::white));
    const struct {
        QPoint at;
        QColor colour;
    } points[] = {
        {{5, 5}, QColor(64, 48, 32)},      // background
        {{150, 160}, QColor(255, 0, 0)},   // slot 0, the red picture
        {{470, 220}, QColor(0, 200, 0)},   // slot 1, the green picture
        {{272, 336}, QColor(208, 16, 16)}, // slot 0's alert badge, drawn after its label
    };
    // Each point is checked on both the printed and the rendered image, within 8 per channel for
    // JPEG and smoothing.
    for (const auto& point : points) {
        for (const QImage* image : {&printed, &shown}) {
            const QColor colour = image->pixelColor(point.at);
            EXPECT_NEAR(colour.red(), point.colour.red(), 8) << point.at.x() << "," << point.at.y();
            EXPECT_NEAR(colour.green(), point.colour.green(), 8);
            EXPECT_NEAR(colour.blue(), point.colour.blue(), 8);
        }
    }
    // The rest agrees too, but for anti-aliased edges and glyphs.
    std::int64_t differing = 0;
    // A pixel counts as differing when its channel differences sum to more than 48. Fewer than 2%
    // may differ: 1074 times 745 is 800,130 pixels, a limit of 16,002.
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = printed.pixel(x, y);
            const QRgb b = shown.pixel(x, y);
            const int difference = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                   std::abs(qBlue(a) - qBlue(b));
            differing += difference > 48 ? 1 : 0;
        }
    }
    EXPECT_LT(differing, shown.width() * shown.height() / 50)
        << differing << " pixels differ from the rendered view";
}

// Every image is embedded at its own pixel size, on page 1 and on its own page.
TEST_F(ExportTest, PdfEmbedsImagesAtFullSize) {
    ASSERT_EQ(Export(pdf).exitCode, 0);
    // pdfimages -list gives the page, number, type, width and height as the first five fields.
    // Header lines and soft-mask rows are skipped because their third field is not "image".
    const ToolRun run = RunTool(QStringLiteral("pdfimages"), {"-list", PathArg(pdf)});
    ASSERT_EQ(run.exitCode, 0);
    std::map<int, QList<QSize>> sizesByPage;
    for (const QByteArray& line : run.out.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[2] == "image") {
            sizesByPage[fields[0].toInt()] << QSize(fields[3].toInt(), fields[4].toInt());
        }
    }
    // The five shown pictures in the order of pages 2 to 6: red, green, blue, yellow and grey.
    const QList<QSize> images{{200, 100}, {120, 160}, {100, 100}, {80, 80}, {64, 64}};
    // Page 1 shows each tile's current image: red, green, grey.
    for (const QSize size : {QSize(200, 100), QSize(120, 160), QSize(64, 64)}) {
        EXPECT_TRUE(sizesByPage[1].contains(size)) << size.width() << "x" << size.height();
    }
    for (int i = 0; i < images.size(); ++i) {
        // Page 2's tile is an alert: its badge comes after the picture.
        ASSERT_FALSE(sizesByPage[i + 2].isEmpty()) << "page " << i + 2;
        EXPECT_EQ(sizesByPage[i + 2].front(), images[i]) << "page " << i + 2;
        // Each picture page holds its picture first. Page 2 holds one more image, the alert badge.
        EXPECT_EQ(sizesByPage[i + 2].size(), i == 0 ? 2 : 1) << "page " << i + 2;
    }
}

struct ListedImage {
    int page;
    QByteArray type, color, encoding;
    int bitsPerComponent;
    QSize size;
};

// Keeps soft-mask rows as well, so callers filter by type. Field 5 is the colour, 7 the bits per
// component and 8 the encoding. Rows with no more than nine fields are skipped.
std::vector<ListedImage> ListImages(const fs::path& pdf) {
    const ToolRun run = RunTool(QStringLiteral("pdfimages"), {"-list", PathArg(pdf)});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<ListedImage> images;
    for (const QByteArray& line : run.out.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 9 && (f[2] == "image" || f[2] == "smask")) {
            images.push_back(
                {f[0].toInt(), f[2], f[5], f[8], f[7].toInt(), QSize(f[3].toInt(), f[4].toInt())});
        }
    }
    return images;
}

// The samples of the PDF's one 16-bit image, read from its Flate stream (pdfimages writes
// 8-bit files only).
QImage SixteenBitImageOf(const QByteArray& pdf, QSize size) {
    // Finds the first object declaring 16 bits per component. Its stream follows the next
    // "stream\n", and /Length is searched only in the text between the two.
    const qsizetype dictionary = pdf.indexOf("/BitsPerComponent 16");
    const qsizetype stream = pdf.indexOf("stream\n", dictionary);
    const QRegularExpression lengthPattern(QStringLiteral("/Length (\\d+)\\s"));
    const QRegularExpressionMatch length =
        lengthPattern.match(QString::fromLatin1(pdf.mid(dictionary, stream - dictionary)));
    if (dictionary < 0 || stream < 0 || !length.hasMatch()) {
        return {};
    }
    // Two bytes per sample: a 64x64 picture holds 8192 bytes.
    const qsizetype bytes = qsizetype{size.width()} * size.height() * 2;
    // qUncompress expects the uncompressed size as a 4-byte big-endian prefix before zlib data,
    // which a Flate stream is. The loop writes that size most significant byte first.
    QByteArray zlib(4, '\0');
    for (int i = 0; i < 4; ++i) {
        zlib[i] = static_cast<char>(bytes >> (8 * (3 - i)));
    }
    // Skips the 7 bytes of "stream\n" and takes /Length bytes of compressed data.
    zlib += pdf.mid(stream + 7, length.captured(1).toLongLong());
    const QByteArray samples = qUncompress(zlib);
    // A size that differs returns a null image, which fails the caller's comparison.
    if (samples.size() != bytes) {
        return {};
    }
    QImage image(size, QImage::Format_Grayscale16);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const qsizetype at = (qsizetype{y} * size.width() + x) * 2;
            // The stream stores each 16-bit sample high byte first.
            row[x] = static_cast<quint16>(static_cast<quint8>(samples[at]) << 8 |
                                          static_cast<quint8>(samples[at + 1]));
        }
    }
    return image;
}

// Each picture's own page carries it as stored: the JPEG as its own bytes, the others
// losslessly, the 16-bit grey one at 16 bits a sample (its 10 bits used spread over the 16,
// as the viewer stretches it).
TEST_F(ExportTest, PdfKeepsThePicturesAsStored) {
    ASSERT_EQ(Export(pdf).exitCode, 0);
    const struct {
        int page;
        const Bytes* stored;
        const char* color;
        const char* encoding;
        int bits;
    } expected[] = {
        {2, &fixture.redPng, "rgb", "image", 8},    {3, &fixture.greenJpeg, "rgb", "jpeg", 8},
        {4, &fixture.blueBmp, "rgb", "image", 8},   {5, &fixture.yellowTiff, "rgb", "image", 8},
        {6, &fixture.grayPng, "gray", "image", 16},
    };
    const std::vector<ListedImage> listed = ListImages(pdf);
    for (const auto& e : expected) {
        SCOPED_TRACE("page " + std::to_string(e.page));
        // The first row of type image on the page, so the badge's soft mask or a mask of the
        // picture is passed over.
        const auto image = std::find_if(listed.begin(), listed.end(), [&](const ListedImage& i) {
            return i.page == e.page && i.type == "image";
        });
        ASSERT_NE(image, listed.end());
        EXPECT_EQ(image->encoding, QByteArray(e.encoding));
        EXPECT_EQ(image->color, QByteArray(e.color));
        EXPECT_EQ(image->bitsPerComponent, e.bits);
        const QImage original =
            QImage::fromData(e.stored->data(), static_cast<int>(e.stored->size()));

        if (e.bits == 16) {
            QImage stretched = original.convertToFormat(QImage::Format_Grayscale16);
            for (int y = 0; y < stretched.height(); ++y) {
                auto* row = reinterpret_cast<quint16*>(stretched.scanLine(y));
                for (int x = 0; x < stretched.width(); ++x) {
                    // Maps 0 to 1023 onto 0 to 65535 with rounding, the +511 being about half of
                    // 1023. So 1023 becomes 65535, and 256 becomes 16400.
                    row[x] = static_cast<quint16>((row[x] * 65535u + 511) / 1023);
                }
            }
            QFile file(PathArg(pdf));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(SixteenBitImageOf(file.readAll(), original.size()), stretched);
            continue;
        }
        const QString page = QString::number(e.page);
        const fs::path prefix = temp / ("page" + std::to_string(e.page));
        // -j writes a JPEG stream as it lies in the PDF, so its bytes can be compared. The other
        // pictures are written as PNG and compared by pixels.
        const bool jpeg = std::string(e.encoding) == "jpeg";
        ASSERT_EQ(RunTool(QStringLiteral("pdfimages"), {jpeg ? "-j" : "-png", "-f", page, "-l",
                                                        page, PathArg(pdf), PathArg(prefix)})
                      .exitCode,
                  0);
        // pdfimages numbers its files from 000 after the prefix, and the first image on the page
        // is the picture.
        const fs::path extracted = prefix.string() + (jpeg ? "-000.jpg" : "-000.png");
        if (jpeg) {
            EXPECT_TRUE(ReadBytes(extracted) == *e.stored) << "the JPEG's bytes changed";
            continue;
        }
        const QImage got(PathArg(extracted));
        ASSERT_EQ(got.size(), original.size());
        EXPECT_EQ(got.convertToFormat(QImage::Format_RGB32),
                  original.convertToFormat(QImage::Format_RGB32));
    }
}

// The 16-bit grey picture keeps its depth yet looks as the viewer shows it: its brightest
// value (1023 of 65535) is drawn white.
TEST_F(ExportTest, PdfShowsSixteenBitGreyStretchedAsTheViewerDoes) {
    ASSERT_EQ(Export(pdf).exitCode, 0);
    const fs::path raster = temp / "gray";
    // Page 6 is the grey picture's own page, rasterised in grey.
    ASSERT_EQ(RunTool(QStringLiteral("pdftoppm"), {"-r", "96", "-f", "6", "-l", "6", "-singlefile",
                                                   "-gray", "-png", PathArg(pdf), PathArg(raster)})
                  .exitCode,
              0);
    const QImage page = QImage(PathArg(raster) + ".png").convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(page.isNull());
    // The picture's upper half (all 1023) lies around the page's centre, a little above it.
    const QColor upper = page.pixelColor(page.width() / 2, page.height() / 3);
    // Unstretched, 1023 out of 65535 would print almost black, so a value near white shows the
    // stretch.
    EXPECT_GE(upper.red(), 250) << "the stretch to the bits used is lost";
}

// For a printer, the layout lies on white; by default it keeps the file's background.
TEST_F(ExportTest, PdfPaperDrawsTheLayoutOnWhite) {
    // The same file is exported both ways, and only --paper may change the background.
    for (const bool paper : {false, true}) {
        SCOPED_TRACE(paper ? "--paper" : "default");
        ASSERT_EQ(Export(pdf, paper ? QStringList{"--paper"} : QStringList{}).exitCode, 0);
        const fs::path raster = temp / "layout";
        ASSERT_EQ(
            RunTool(QStringLiteral("pdftoppm"), {"-r", "96", "-f", "1", "-l", "1", "-singlefile",
                                                 "-png", PathArg(pdf), PathArg(raster)})
                .exitCode,
            0);
        const QImage page = QImage(PathArg(raster) + ".png").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(page.isNull());
        // The view's background at the layout's corner, and inside slot 5's empty tile.
        const QColor want = paper ? QColor(Qt::white) : QColor(64, 48, 32);
        // (29, 29) lies 5 pixels inside the layout past the 24-pixel margin. (624, 584) is layout
        // point (600, 560), inside slot 5's empty tile.
        for (const QPoint at : {QPoint(29, 29), QPoint(24 + 600, 24 + 560)}) {
            const QColor got = page.pixelColor(at);
            EXPECT_NEAR(got.red(), want.red(), 4) << at.x() << "," << at.y();
            EXPECT_NEAR(got.green(), want.green(), 4) << at.x() << "," << at.y();
            EXPECT_NEAR(got.blue(), want.blue(), 4) << at.x() << "," << at.y();
        }
    }
}

// The alert tile's pages say so in words; the others do not.
TEST_F(ExportTest, PdfCaptionSaysAlert) {
    ASSERT_EQ(Export(pdf).exitCode, 0);
    // Page 2 is slot 0's picture and slot 0 is an alert; page 3 is slot 1's first picture, which
    // is not. "-" sends pdftotext's output to standard output.
    for (const auto& [number, alert] : {std::pair{2, true}, std::pair{3, false}}) {
        const QString n = QString::number(number);
        const ToolRun run =
            RunTool(QStringLiteral("pdftotext"), {"-f", n, "-l", n, "-raw", PathArg(pdf), "-"});
        EXPECT_EQ(QString::fromUtf8(run.out).contains(QStringLiteral("alert")), alert)
            << "page " << number << ": " << run.out.toStdString();
    }
}

// Labels, captions and the text box are text in the PDF, not pictures of text.
TEST_F(ExportTest, PdfTextIsText) {
    ASSERT_EQ(Export(pdf).exitCode, 0);
    const auto pageText = [&](int number) {
        const QString n = QString::number(number);
        const ToolRun run =
            RunTool(QStringLiteral("pdftotext"), {"-f", n, "-l", n, "-raw", PathArg(pdf), "-"});
        EXPECT_EQ(run.exitCode, 0);
        return QString::fromUtf8(run.out);
    };
    // Text found by pdftotext is drawn as text, which a raster of the layout would not give.
    const QString layout = pageText(1);
    for (const QString& expected :
         {QStringLiteral("Upper"), QStringLiteral("Three"), QStringLiteral("First line"),
          QStringLiteral("Second line"), QString::fromUtf8(kHostileLabel.data())}) {
        EXPECT_TRUE(layout.contains(expected)) << expected.toStdString() << " in\n"
                                               << layout.toStdString();
    }
    EXPECT_TRUE(pageText(2).contains(QStringLiteral("Upper")));
    // Page 4 is slot 1's second of three pictures, and its caption adds that place to the label.
    EXPECT_TRUE(pageText(4).contains(QStringLiteral("Three (2/3)")));
}

// The README's commands on the bundled sample.
TEST(ExportSampleTest, SampleExportsToBothFormats) {
    TempDir temp;
    for (const char* name : {"sample.html", "sample.pdf"}) {
        // QXV_SAMPLE is the bundled sample's path, given at build time.
        const CommandRun run = RunQxv({"export", QStringLiteral(QXV_SAMPLE), PathArg(temp / name)});
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        // A size past 100000 bytes guards against an output that is nearly empty.
        EXPECT_GT(fs::file_size(temp / name), 100000u) << name;
    }
    // The layout and one page for each of the sample's 23 images.
    EXPECT_EQ(PdfInfo(temp / "sample.pdf").pages, 24);
}

} // namespace
