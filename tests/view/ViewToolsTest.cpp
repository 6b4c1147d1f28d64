// The view against the command-line tool: `qxv info --json` reports what the view loads, and
// `qxv render` writes what the view shows.
#include "ViewHarness.h"

#include "CFileStatut.h"
#include "MulDiv.h"
#include "QxvRecords.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

using namespace viewtest;

namespace {

// This holds the result of one run of the tool; the exit code starts at −1.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts QXV_COMMAND with the given arguments and waits at most 120000 ms (two minutes) for it. It
// returns the exit code together with everything written to standard output and standard error.
ToolRun Qxv(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(QXV_COMMAND), arguments);
    process.waitForFinished(120000);
    return ToolRun{process.exitCode(), process.readAllStandardOutput(),
                   process.readAllStandardError()};
}

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// mixed.qxv gathers a text slot, a viewer, a background, a label, a location list, raw undecodable
// images, an alert and a tabbed comment. odd.qxv writes raw header lines such as Visible=-1 over
// an 8-byte payload. nomarker.qxv has no payload marker.
void SaveAgreementFixtures(const qxvtest::TempDir& dir) {
    LayoutFile()
        .Visible(0b111111)
        .TextSlots(0b100)
        .Viewer(5)
        .Fms(u"Back", u"255")
        .Fms(u"Lib0", u"Left")
        .Fms(u"Loc1", u"1;30;0;36")
        .Place(0, 0, 0, 500, 500)
        .Place(1, 500, 0, 500, 500)
        .Place(2, 0, 500, 1000, 500)
        .Images(0, {Png(5, 5, Qt::red), Png(6, 6, Qt::red)})
        .RawImages(3, u"0;7;", qxvtest::Blob(7, 2))
        .Images(4, {Png(9, 9, Qt::blue)})
        .Alert(1)
        .Comment(2, u"a\t\tb\t\t\tc")
        .Save(dir / "mixed.qxv");
    qxvtest::QxvWriter{u"[FMS]",          u"Visible=-1",   u"TText=2",  u"TypeFluo=70",
                       u"ImgSize0=3;0;5", u"Pos0=1;2;3;4", u"[ALERTS]", u"Box0=1"}
        .Payload(qxvtest::Blob(8, 4))
        .Save(dir / "odd.qxv");
    qxvtest::QxvWriter{u"[FMS]", u"Visible=1", u"ImgSize0=20"}.NoMarker().Save(dir /
                                                                               "nomarker.qxv");
}

// For each fixture, the tool's JSON report and the view's load of the same file must agree on the
// masks, background and viewer slot. Slot by slot, they must also agree on rectangle, label,
// alert, text and image count.
TEST(ViewAndTool, LoaderAgreesWithInfoJson) {
    ViewHarness harness;
    SaveAgreementFixtures(harness.m_dir);
    for (const char* name : {"mixed.qxv", "odd.qxv", "nomarker.qxv"}) {
        SCOPED_TRACE(name);
        const auto path = harness.m_dir / name;
        const ToolRun info =
            Qxv({QStringLiteral("info"), QStringLiteral("--json"), PathText(path)});
        ASSERT_EQ(info.exitCode, 0) << info.err.constData();
        const QJsonObject json = QJsonDocument::fromJson(info.out).object();
        harness.Open(path);
        const RIduzevoderOdorirOzuv& view = harness.m_view;
        // The masks are compared as signed 64-bit values, so a mask with bit 63 set matches the
        // tool's integer.
        EXPECT_EQ(json["visible"].toInteger(), static_cast<qint64>(view.m_qwVisibleMask));
        EXPECT_EQ(json["ttext"].toInteger(), static_cast<qint64>(view.m_qwTextMask));
        EXPECT_EQ(json["back"].toInteger(), static_cast<qint64>(view.m_crBack));
        EXPECT_EQ(json["viewer_slot"].toInt(), view.m_nViewerSlot);
        const QJsonArray slotList = json["slots"].toArray();
        // The report must list every slot, visible or not.
        ASSERT_EQ(slotList.size(), VIEW_SLOT_COUNT);
        for (int i = 0; i < VIEW_SLOT_COUNT; ++i) {
            SCOPED_TRACE(i);
            const QJsonObject slot = slotList[i].toObject();
            CStatutImage& tile = harness.Tile(i);
            const QJsonArray rect = slot["rect"].toArray();
            const qxv::QxvRect& placed = view.m_aRects[static_cast<std::size_t>(i)];
            // Rectangles are compared in the file's thousandths, not in pixels.
            EXPECT_EQ(QJsonArray({placed.x, placed.y, placed.cx, placed.cy}), rect);
            EXPECT_EQ(slot["label"].toString(), tile.m_strLabel);
            EXPECT_EQ(slot["alert"].toBool(), tile.IsAlert());
            QString text;
            harness.Text(i).GetWindowText(text);
            EXPECT_EQ(slot["text"].toString(), text);
            EXPECT_EQ(slot["images"].toArray().size(), ImageCount(tile));
        }
    }
}

// Renders the sample at 640 × 400 and reads the same file's records directly. Each visible slot's
// area must hold its own content, and every pixel outside all slots must be exactly the file's
// background colour.
TEST(ViewAndTool, RenderOfTheSampleShowsBackgroundAndSlotsWhereTheHeaderPutsThem) {
    qxvtest::TempDir dir;
    const QString out = PathText(dir / "sample.png");
    const ToolRun run = Qxv({QStringLiteral("render"), QStringLiteral(QXV_SAMPLE), out,
                             QStringLiteral("--size"), QStringLiteral("640x400")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QImage picture = QImage(out).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(640, 400));

    CFileStatut reader;
    const std::filesystem::path sample(QXV_SAMPLE);
    const qxvtest::Bytes bytes = qxvtest::ReadBytes(sample);
    const qxv::FileRecords records = qxv::ReadFileRecords(reader, sample, bytes);
    // The stored colour is a COLORREF, split here into red, green and blue.
    const QColor back(GetRValue(records.view.crBack), GetGValue(records.view.crBack),
                      GetBValue(records.view.crBack));
    // A one-bit mask, cleared to 0, marks the pixels that some visible slot covers.
    QImage covered(picture.size(), QImage::Format_Mono);
    covered.fill(0);
    int imageSlots = 0;
    for (int i = 0; i < qxv::kSlotCount; ++i) {
        if (!qxv::MaskHasSlot(records.view.qwVisibleMask, i)) {
            continue;
        }
        const qxv::QxvRect& r = records.slotRecords[static_cast<std::size_t>(i)].rect;
        // Thousandths are scaled to the 640 × 400 picture: for example, x = 500 gives 320 and cy =
        // 500 gives 200.
        const QRect area(MulDiv(r.x, 640, 1000), MulDiv(r.y, 400, 1000), MulDiv(r.cx, 640, 1000),
                         MulDiv(r.cy, 400, 1000));
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                // Parts of a slot past the picture's edge are left out.
                if (picture.rect().contains(x, y)) {
                    covered.setPixel(x, y, 1);
                }
            }
        }
        // Inside each slot the picture is the slot's own: a radiograph or a text box, never
        // the plain background.
        QSet<QRgb> colours;
        // Samples every third pixel, kept 10 pixels inside the slot's edges.
        for (int y = area.top() + 10; y < area.bottom() - 10; y += 3) {
            for (int x = area.left() + 10; x < area.right() - 10; x += 3) {
                colours.insert(picture.pixel(x, y));
            }
        }
        EXPECT_FALSE(colours.size() == 1 && QColor(*colours.begin()) == back) << "slot " << i;
        // Counts visible slots that are not text slots, so the test cannot pass with none.
        imageSlots += qxv::MaskHasSlot(records.view.qwTextMask, i) ? 0 : 1;
        const bool hasImages = !records.slotRecords[static_cast<std::size_t>(i)].images.empty();
        // Only an image slot that has images must show a picture, judged as more than 20 distinct
        // colours.
        if (!qxv::MaskHasSlot(records.view.qwTextMask, i) && hasImages) {
            EXPECT_GT(colours.size(), 20) << "slot " << i << " shows no picture";
        }
    }
    EXPECT_GT(imageSlots, 0);
    int backgroundPixels = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (covered.pixelIndex(x, y) == 0) {
                ++backgroundPixels;
                // ASSERT stops at the first wrong background pixel instead of reporting thousands.
                ASSERT_EQ(QColor(picture.pixel(x, y)), back) << x << "," << y;
            }
        }
    }
    // Enough bare background must exist for the check above to mean something.
    EXPECT_GT(backgroundPixels, 1000);
}

// A missing input exits with 1 and an error message, and creates neither the input nor the output
// file. Each malformed or out-of-range size exits with 2.
TEST(ViewAndTool, RenderReportsAMissingFileWithoutCreatingItAndRefusesBadSizes) {
    qxvtest::TempDir dir;
    const auto missing = dir / "missing.qxv";
    const ToolRun run =
        Qxv({QStringLiteral("render"), PathText(missing), PathText(dir / "out.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));

    for (const char* size : {"0x10", "10", "10x", "99999x10", "-5x5"}) {
        const ToolRun bad =
            Qxv({QStringLiteral("render"), QStringLiteral(QXV_SAMPLE), PathText(dir / "bad.png"),
                 QStringLiteral("--size"), QString::fromLatin1(size)});
        EXPECT_EQ(bad.exitCode, 2) << size;
    }
}

} // namespace
