// The mouse at a person's pace in the real qxv-reader on the bundled sample, on a real X
// server with a window manager (openbox), through xdotool (XTEST): presses of 80 ms, 100 ms
// apart, so that the view handles what the first click and the double-click posted before the
// last button comes up. Every check reads the screen.

#include "ManagedScreen.h"
#include "SampleLayout.h"
#include "ScreenChecks.h"
#include "XvfbViewer.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The sample's wide panoramic tile.
constexpr int kWideSlot = 9;
// Mean grey difference below which a picture shows an image (see ViewerInteractionTest).
constexpr double kSameImage = 6.0;
// The sunken edge between the main window's border and the view.
constexpr int kClientEdge = 2;

QString Number(int value) {
    return QString::number(value);
}

// Press 80 ms, 100 ms gap, press 80 ms: a double-click as a hand makes it.
bool DoubleClickAtAPersonsPace(const QPoint& at) {
    return screen::Xdotool({"mousemove", Number(at.x()), Number(at.y()), "sleep", "0.3",
                            "mousedown", "1", "sleep", "0.08", "mouseup", "1", "sleep", "0.1",
                            "mousedown", "1", "sleep", "0.08", "mouseup", "1"});
}

// Pressed at one point, dragged, released at another.
bool PressMoveRelease(const QPoint& press, const QPoint& release) {
    return screen::Xdotool({"mousemove", Number(press.x()), Number(press.y()), "sleep", "0.3",
                            "mousedown", "1", "sleep", "0.1", "mousemove", Number(release.x()),
                            Number(release.y()), "sleep", "0.1", "mouseup", "1"});
}

class DoubleClickUnderWindowManager : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(windowManager.Running()) << "openbox did not start";
        ASSERT_TRUE(viewer.Started());
        const QString title =
            "QXV-Reader - " + QFileInfo(QStringLiteral(QXV_SAMPLE_PATH)).fileName();
        const std::optional<QJsonObject> main = viewer.WaitForShownWindow(
            [&title](const QJsonObject& window) { return window["title"].toString() == title; });
        ASSERT_TRUE(main.has_value()) << "the viewer never showed the sample";
        const QRect mainArea = screen::WindowGeometry((*main)["window"].toString());
        ASSERT_FALSE(mainArea.isEmpty());
        layout = ReadSampleLayout(
            mainArea.adjusted(kClientEdge, kClientEdge, -kClientEdge, -kClientEdge));
        ASSERT_TRUE(LoadSampleImages(layout, scratch.path())) << "qxv extract gave no images";
        wide = layout.Find(kWideSlot);
        viewerSlot = layout.Find(layout.viewerSlot);
        ASSERT_TRUE(wide && viewerSlot && !viewerSlot->textBox) << "the sample changed";
        start = XvfbViewer::WaitForScreen(
            [this](const QImage& shot) { return EveryPictureShown(shot, layout); });
        ASSERT_TRUE(EveryPictureShown(start, layout)) << "the sample was never painted";
        ASSERT_FALSE(Shows(start, viewerSlot, wide->images[0])) << "the viewer slot starts empty";
    }

    bool Shows(const QImage& shot, const SampleSlot* tile, const QImage& image) const {
        return PictureDifference(shot, PictureArea(tile->rect), image) < kSameImage;
    }
    // A tile with a picture of its own, other than the panoramic and the viewer slot, whose
    // centre the zoomed panoramic covers.
    const SampleSlot* AnotherTile() const {
        for (const SampleSlot& slot : layout.shown) {
            if (&slot != wide && &slot != viewerSlot && !slot.textBox && !slot.alert &&
                !slot.images.empty() && !wide->rect.contains(slot.rect.center()) &&
                !Shows(start, &slot, wide->images[0])) {
                return &slot;
            }
        }
        return nullptr;
    }
    // A point of the view that no shown slot covers, a few pixels off every one.
    QPoint OffEverySlot() const {
        for (int y = layout.view.top() + 4; y < layout.view.bottom() - 4; y += 3) {
            for (int x = layout.view.left() + 4; x < layout.view.right() - 4; x += 3) {
                const QPoint p(x, y);
                if (std::none_of(layout.shown.begin(), layout.shown.end(),
                                 [&p](const SampleSlot& s) {
                                     return s.rect.adjusted(-4, -4, 4, 4).contains(p);
                                 })) {
                    return p;
                }
            }
        }
        return {};
    }

    WindowManager windowManager;
    ManagedViewer viewer{{QStringLiteral(QXV_SAMPLE_PATH)}};
    QTemporaryDir scratch;
    SampleLayout layout;
    const SampleSlot* wide = nullptr;
    const SampleSlot* viewerSlot = nullptr;
    QImage start;
};

// The restore lays every slot out again before the last button comes up, with another tile
// under the pointer; that release is still the panoramic's, so the viewer slot shows the
// panoramic, not the tile that now lies under the pointer.
TEST_F(DoubleClickUnderWindowManager, RestoringAZoomedTileKeepsItInTheViewerSlot) {
    const SampleSlot* other = AnotherTile();
    ASSERT_NE(other, nullptr) << "the sample changed";
    const QImage& panoramic = wide->images[0];

    ASSERT_TRUE(DoubleClickAtAPersonsPace(wide->rect.center()));
    const QImage zoomed = XvfbViewer::WaitForScreen([&](const QImage& shot) {
        return PictureDifference(shot, PictureArea(layout.view), panoramic) < kSameImage;
    });
    XvfbViewer::Keep(zoomed, "person-zoomed");
    ASSERT_LT(PictureDifference(zoomed, PictureArea(layout.view), panoramic), kSameImage)
        << "the panoramic does not fill the view";

    // On the zoomed panoramic, where the other tile lies once the slots are back.
    ASSERT_TRUE(DoubleClickAtAPersonsPace(other->rect.center()));
    const QImage restored = XvfbViewer::WaitForScreen([&](const QImage& shot) {
        return Shows(shot, other, other->images[0]) && Shows(shot, wide, panoramic);
    });
    XvfbViewer::Keep(restored, "person-restored");
    ASSERT_TRUE(Shows(restored, other, other->images[0])) << "the slots were not put back";
    EXPECT_TRUE(Shows(restored, viewerSlot, panoramic))
        << "the viewer slot does not show the double-clicked panoramic";
    EXPECT_FALSE(Shows(restored, viewerSlot, other->images[0]))
        << "the tile under the last release went into the viewer slot";
}

// A press off every tile and a release over one copies the tile under the release.
TEST_F(DoubleClickUnderWindowManager, PressOutsideATileAndReleaseOverItCopiesIt) {
    const SampleSlot* other = AnotherTile();
    ASSERT_NE(other, nullptr) << "the sample changed";
    const QPoint background = OffEverySlot();
    ASSERT_FALSE(background.isNull()) << "no background between the slots";
    ASSERT_FALSE(Shows(start, viewerSlot, other->images[0]));

    ASSERT_TRUE(PressMoveRelease(background, other->rect.center()));
    const QImage copied = XvfbViewer::WaitForScreen(
        [&](const QImage& shot) { return Shows(shot, viewerSlot, other->images[0]); });
    XvfbViewer::Keep(copied, "press-outside-release-over");
    EXPECT_TRUE(Shows(copied, viewerSlot, other->images[0]))
        << "the tile under the release is not in the viewer slot";
    EXPECT_TRUE(EveryPictureShown(copied, layout)) << "the layout changed";
}

} // namespace
