// The real qxv-reader under openbox on Xvfb, opening a file of large pictures while its
// decoding workers are held (QXV_TEST_HOLD_DECODES): the screen must already show the whole
// layout (tile frames, labels, the alert badge, the text box) with each picture's place in the
// tile's background, and keep showing it while nothing decodes. Once the workers are released
// through the test socket, every picture must appear, and the settled screen must be the
// picture `qxv render` makes of the same file at the same size. Every check reads the screen.

#include "ManagedScreen.h"
#include "QxvWriter.h"
#include "SampleLayout.h"
#include "ScreenChecks.h"
#include "XvfbViewer.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Pictures large enough to be decoded by the workers, never inline by a paint.
constexpr int kPictureWidth = 2400;
constexpr int kPictureHeight = 1800;
// The view's background and every tile's: 0x00BBGGRR as the header writes it.
const QColor kBack(60, 90, 120);
constexpr int kTextSlot = 3;
constexpr int kAlertSlot = 1;
// The sunken edge between the main window's border and the view.
constexpr int kClientEdge = 2;
// Rows of a fitted picture that the label box may cover.
constexpr int kLabelRows = 32;
// A corner of the picture area wide enough for the alert badge.
constexpr int kBadgeCorner = 40;
constexpr int kHeldScreenMs = 1500;

std::u16string U16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// A bright picture of its own for each tile: a colour ramp crossed by diagonal bands, far from
// the background everywhere.
qxvtest::Bytes LargeJpeg(int seed) {
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    const QColor base = QColor::fromHsv((seed * 110) % 360, 200, 240);
    image.fill(base);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, kPictureWidth, kPictureHeight);
    ramp.setColorAt(0, base.lighter(130));
    ramp.setColorAt(1, base.darker(115));
    painter.fillRect(image.rect(), ramp);
    painter.setPen(QPen(QColor(250, 250, 210), 90));
    for (int x = -kPictureHeight; x < kPictureWidth; x += 400 + seed * 120) {
        painter.drawLine(x, 0, x + kPictureHeight, kPictureHeight);
    }
    painter.end();
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return qxvtest::Bytes(encoded.begin(), encoded.end());
}

// Slots 0 to 2 image tiles of one large picture each, slot 3 a text box, in a 2 x 2 grid with
// the background between them; slot 1 carries an alert.
QString SaveLargePictureFile(const qxvtest::TempDir& dir) {
    const std::string back = std::to_string(kBack.red() | kBack.green() << 8 | kBack.blue() << 16);
    qxvtest::QxvWriter writer{u"[FMS]", u"Visible=15", u"TText=8", u"TypeFluo=3"};
    writer.Key(u"Back", U16(back));
    const char* positions[] = {"20;20;470;470", "510;20;470;470", "20;510;470;470",
                               "510;510;470;470"};
    std::vector<qxvtest::Bytes> pictures;
    for (int slot = 0; slot < 4; ++slot) {
        const std::u16string i = U16(std::to_string(slot));
        writer.Key(u"Pos" + i, U16(positions[slot]));
        if (slot == kTextSlot) {
            continue;
        }
        writer.Key(u"Loc" + i, U16(std::to_string(200 + slot)));
        pictures.push_back(LargeJpeg(slot));
        writer.Key(u"ImgSize" + i, U16(std::to_string(pictures.back().size())));
    }
    writer.Line(u"[COMMENT]");
    writer.Key(u"Box" + U16(std::to_string(kTextSlot)), u"Pictures held back on purpose");
    writer.Line(u"[ALERTS]");
    writer.Key(u"Box" + U16(std::to_string(kAlertSlot)), u"1");
    for (const qxvtest::Bytes& picture : pictures) {
        writer.Payload(picture);
    }
    const std::filesystem::path path = dir / "large.qxv";
    writer.Save(path);
    return QString::fromStdString(path.string());
}

bool Near(QRgb pixel, const QColor& color, int tolerance) {
    return std::abs(qRed(pixel) - color.red()) <= tolerance &&
           std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// What the tile's erase leaves: the header's background under the frame's faint shading, read
// in the tile's margin, left of the middle.
QRgb TileBackground(const QImage& shot, const SampleSlot& slot) {
    return shot.pixel(slot.rect.left() + kTileMargin / 2 + 1, slot.rect.center().y());
}

// Where a tile draws its picture: the picture area fitted to the stored picture's shape.
QRectF FittedPicture(const SampleSlot& slot) {
    return FittedRect(PictureArea(slot.rect), QSize(kPictureWidth, kPictureHeight));
}

// The fitted picture below its label, clear of the alert badge's corner: all placeholder
// while the decode is held.
QRect BelowTheLabel(const SampleSlot& slot) {
    const QRect fitted = FittedPicture(slot).toAlignedRect().adjusted(1, kLabelRows, -1, -1);
    return slot.alert ? fitted.adjusted(0, 0, -kBadgeCorner, 0) : fitted;
}

QRect BadgeCorner(const SampleSlot& slot) {
    const QRect area = PictureArea(slot.rect).toRect();
    return QRect(area.right() - kBadgeCorner, area.bottom() - kBadgeCorner, kBadgeCorner,
                 kBadgeCorner);
}

bool ShowsEveryLabel(const QImage& shot, const SampleLayout& layout) {
    return std::all_of(layout.shown.begin(), layout.shown.end(), [&shot](const SampleSlot& s) {
        return s.textBox || LabelBoxWidth(shot, FittedPicture(s)) > 10;
    });
}

bool ShowsEveryPicture(const QImage& shot, const SampleLayout& layout) {
    return std::all_of(layout.shown.begin(), layout.shown.end(), [&shot](const SampleSlot& s) {
        return s.textBox ||
               ShareOf(shot, BelowTheLabel(s), [](QRgb p) { return !Near(p, kBack, 4); }) > 0.99;
    });
}

// The share of the pixels of `area` equal, within `tolerance` on each channel, in both images.
double ShareAlike(const QImage& shot, const QImage& rendered, const QRect& area, int tolerance) {
    int alike = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QRgb a = shot.pixel(area.x() + x, area.y() + y);
            const QRgb b = rendered.pixel(x, y);
            alike += std::abs(qRed(a) - qRed(b)) <= tolerance &&
                             std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
                             std::abs(qBlue(a) - qBlue(b)) <= tolerance
                         ? 1
                         : 0;
        }
    }
    return static_cast<double>(alike) / (area.width() * area.height());
}

QImage Render(const QString& file, const QSize& size, const QString& out) {
    QProcess qxv;
    qxv.start(QStringLiteral(QXV_TOOL_PATH),
              {"render", file, out, "--size",
               QString::number(size.width()) + "x" + QString::number(size.height())});
    if (!qxv.waitForFinished(60000) || qxv.exitCode() != 0) {
        return {};
    }
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

TEST(PlaceholdersOnScreen, LayoutShowsAtOnceAndEveryPictureWhenDecodesLand) {
    const qxvtest::TempDir dir;
    const QString file = SaveLargePictureFile(dir);
    WindowManager windowManager;
    ASSERT_TRUE(windowManager.Running()) << "openbox did not start";
    ManagedViewer viewer({file}, {}, {"QXV_TEST_HOLD_DECODES=1"});
    ASSERT_TRUE(viewer.Started());
    const QString title = "QXV-Reader - " + QFileInfo(file).fileName();
    const std::optional<QJsonObject> main = viewer.WaitForShownWindow(
        [&title](const QJsonObject& window) { return window["title"].toString() == title; });
    ASSERT_TRUE(main.has_value()) << "the viewer never showed the file";
    const QRect mainArea = screen::WindowGeometry((*main)["window"].toString());
    ASSERT_FALSE(mainArea.isEmpty());
    const SampleLayout layout =
        ReadLayout(file, mainArea.adjusted(kClientEdge, kClientEdge, -kClientEdge, -kClientEdge));
    ASSERT_EQ(layout.shown.size(), 4u) << "qxv info did not read the file";
    const SampleSlot* text = layout.Find(kTextSlot);
    ASSERT_TRUE(text != nullptr && text->textBox && layout.Find(kAlertSlot)->alert);

    // Held: the layout settles with every label and no picture, and stays so.
    const QImage held = XvfbViewer::WaitForScreen(
        [&layout](const QImage& shot) { return ShowsEveryLabel(shot, layout); });
    XvfbViewer::Keep(held, "placeholders-held");
    ASSERT_TRUE(ShowsEveryLabel(held, layout)) << "the layout was never painted";
    QThread::msleep(kHeldScreenMs);
    EXPECT_EQ(XvfbViewer::Screenshot(), held) << "the screen changed while decodes were held";
    const QPoint stray = FirstNonBackgroundBetweenSlots(held, layout);
    EXPECT_TRUE(stray.isNull()) << "not the background at " << stray.x() << "," << stray.y();
    for (const SampleSlot& s : layout.shown) {
        SCOPED_TRACE("slot " + std::to_string(s.index));
        if (s.textBox) {
            EXPECT_GT(
                ShareOf(held, s.rect.adjusted(3, 3, -3, -3), [](QRgb p) { return qGray(p) > 220; }),
                0.7)
                << "no text box";
            EXPECT_GT(
                ShareOf(held, s.rect.adjusted(3, 3, -3, -3), [](QRgb p) { return qGray(p) < 100; }),
                0.001)
                << "no text in the box";
            continue;
        }
        const QRgb tileBack = TileBackground(held, s);
        ASSERT_TRUE(Near(tileBack, kBack, 2)) << "the tile is not painted in the background";
        const auto isTileBack = [tileBack](QRgb p) {
            return p == tileBack;
        };
        EXPECT_EQ(ShareOf(held, BelowTheLabel(s), isTileBack), 1.0)
            << "the picture's place is not the tile's background";
        const double badge =
            ShareOf(held, BadgeCorner(s), [&isTileBack](QRgb p) { return !isTileBack(p); });
        if (s.alert) {
            EXPECT_GT(badge, 0.1) << "no alert badge while the picture is held";
        } else {
            EXPECT_EQ(badge, 0.0);
        }
    }

    // Released: every picture lands and is painted.
    ASSERT_EQ(viewer.Ask("release-decodes"), "released\n");
    const QImage final = XvfbViewer::WaitForScreen(
        [&layout](const QImage& shot) { return ShowsEveryPicture(shot, layout); });
    XvfbViewer::Keep(final, "placeholders-released");
    ASSERT_TRUE(ShowsEveryPicture(final, layout)) << "a picture never appeared";
    EXPECT_TRUE(ShowsEveryLabel(final, layout));

    // The same as the picture the command-line renderer waits for, at the view's size.
    const QImage rendered =
        Render(file, layout.view.size(), QString::fromStdString((dir / "render.png").string()));
    ASSERT_EQ(rendered.size(), layout.view.size()) << "qxv render failed";
    rendered.save(QStringLiteral(QXV_E2E_ARTIFACTS "/placeholders-render.png"));
    EXPECT_GT(ShareAlike(final, rendered, layout.view, 0), 0.999)
        << "the screen differs from qxv render";
}

} // namespace
