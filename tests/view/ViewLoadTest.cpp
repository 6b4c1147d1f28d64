// Loading files into the view: images in payload order, labels, alerts, texts, chooser
// buttons, the progress dialog, and what a second file does to the first one's images.
#include "ViewHarness.h"

#include "TileMessages.h"
#include "WindowFixtures.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace viewtest;

namespace {

// Mask 0b1110111 leaves slot 3 hidden, and 0b10000 makes slot 4 a text slot. Their images are
// still read, so widths 15 and 16 in slots 5 and 6 show that every later slot's offset stayed
// aligned.
TEST(ViewLoad, ImagesFollowThePayloadAcrossHiddenTextAndEmptySlots) {
    ViewHarness harness;
    const auto file = harness.m_dir / "payload.qxv";
    // Widths name the images. Slot 1 lists nothing and slot 2 only zero sizes; the hidden
    // slot 3 and the text slot 4 still take their bytes.
    LayoutFile()
        .Visible(0b1110111)
        .TextSlots(0b10000)
        .Images(0, {Png(11, 5, Qt::red), Png(12, 5, Qt::green)})
        .RawImages(2, u"0;;0", {})
        .RawImages(3, u"500", qxvtest::Blob(500, 3))
        .Images(4, {Png(14, 5, Qt::blue)})
        .Images(5, {Png(15, 5, Qt::yellow)})
        .Images(6, {Png(16, 5, Qt::cyan)})
        .Save(file);
    harness.Open(file);

    EXPECT_EQ(WidthOf(harness.Tile(0), 0), 11);
    EXPECT_EQ(WidthOf(harness.Tile(0), 1), 12);
    EXPECT_EQ(ImageCount(harness.Tile(1)), 0);
    EXPECT_EQ(ImageCount(harness.Tile(2)), 0);
    EXPECT_EQ(ImageCount(harness.Tile(3)), 1); // undecodable bytes still make an entry
    EXPECT_EQ(WidthOf(harness.Tile(3), 0), 0);
    EXPECT_EQ(WidthOf(harness.Tile(4), 0), 14);
    EXPECT_EQ(WidthOf(harness.Tile(5), 0), 15);
    EXPECT_EQ(WidthOf(harness.Tile(6), 0), 16);
    // The loader lets go of the file's bytes once the slots are filled.
    EXPECT_EQ(harness.m_view.m_pFileData, nullptr);
}

// Of 52 images in one slot, only the first TILE_MAX_IMAGES are kept; entry 49 has width 100 + 49 =
// 149. The two past the limit are skipped rather than read as slot 1's image.
TEST(ViewLoad, SlotKeepsFiftyImagesAndTheNextSlotStaysAligned) {
    ViewHarness harness;
    const auto file = harness.m_dir / "many.qxv";
    std::vector<Bytes> many;
    for (int k = 0; k < 52; ++k) {
        many.push_back(Png(100 + k, 3, Qt::gray));
    }
    LayoutFile().Visible(0b11).Images(0, many).Images(1, {Png(7, 7, Qt::red)}).Save(file);
    harness.Open(file);
    EXPECT_EQ(ImageCount(harness.Tile(0)), TILE_MAX_IMAGES);
    EXPECT_EQ(WidthOf(harness.Tile(0), 49), 149);
    EXPECT_EQ(WidthOf(harness.Tile(1), 0), 7);
}

// Slot 1 claims 4000000000 bytes, more than a signed 32-bit integer holds and far more than
// remains. So neither it nor the 9-byte entry after it is taken, while slot 0's image loads
// untouched.
TEST(ViewLoad, SizesPastTheEndAndAMissingMarkerStayInsideTheFile) {
    ViewHarness harness;
    const auto truncated = harness.m_dir / "truncated.qxv";
    const Bytes png = Png(9, 9, Qt::red);
    LayoutFile().Visible(0b111).Images(0, {png}).RawImages(1, u"4000000000;9", {}).Save(truncated);
    harness.Open(truncated);
    EXPECT_EQ(WidthOf(harness.Tile(0), 0), 9);
    EXPECT_EQ(ImageCount(harness.Tile(1)), 0); // nothing remains after slot 0's image

    const auto unmarked = harness.m_dir / "unmarked.qxv";
    // A header whose size line asks for images, but with no payload marker, gives slot 0 no
    // images.
    qxvtest::QxvWriter{u"[FMS]", u"Visible=1", u"ImgSize0=20;20"}.NoMarker().Save(unmarked);
    harness.Open(unmarked);
    EXPECT_EQ(ImageCount(harness.Tile(0)), 0);
}

TEST(ViewLoad, LabelsAlertsAndTextsAsTheUserSeesThem) {
    ViewHarness harness;
    const auto withViewer = harness.m_dir / "viewer.qxv";
    const auto withoutViewer = harness.m_dir / "noviewer.qxv";
    // The two files are alike except for Viewer(0). The one without a viewer is opened first, so
    // nothing from it can carry into the second load.
    for (const auto& path : {withViewer, withoutViewer}) {
        LayoutFile file;
        file.Visible(0b111111)
            .TextSlots(0b100000)
            .Fms(u"Lib0", u"Left")
            .Fms(u"Loc0", u"1")
            .Fms(u"Loc2", u"1;2")
            .Alert(5)
            .Alert(2)
            .Comment(5, u"first\t\tsecond")
            .Comment(0, u"kept");
        for (int slot = 0; slot < 6; ++slot) {
            file.Place(slot, slot * 100, 0, 100, 100);
        }
        if (path == withViewer) {
            file.Viewer(0);
        }
        file.Save(path);
    }
    harness.Open(withoutViewer);
    // Without a viewer slot, the alert the file sets for slot 2 does not show on its tile.
    EXPECT_FALSE(harness.Tile(2).IsAlert());

    harness.Open(withViewer);
    // Lib0 gives the label as written and wins although Loc0 is also set. Loc2's 1;2 comes out as
    // two names joined by a comma. Slot 1, with neither, has an empty label.
    EXPECT_EQ(harness.Tile(0).m_strLabel, QStringLiteral("Left"));
    EXPECT_EQ(harness.Tile(2).m_strLabel, QStringLiteral("Maxilla,Mandible"));
    EXPECT_EQ(harness.Tile(1).m_strLabel, QString());
    EXPECT_TRUE(harness.Tile(2).IsAlert());
    EXPECT_FALSE(harness.Tile(1).IsAlert());

    // The text slot's box shows its comment on two lines; every box gets its text.
    const auto* box = qobject_cast<QPlainTextEdit*>(harness.Text(5).m_hWnd);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(harness.Text(5).IsWindowVisible());
    // Two tabs in the file become one line break.
    EXPECT_EQ(box->toPlainText(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(box->document()->blockCount(), 2);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_NE(box->frameStyle(), int(QFrame::NoFrame)); // the sunken edge
    QString text;
    // Slot 0 is an image slot, yet its text window still holds its comment.
    harness.Text(0).GetWindowText(text);
    EXPECT_EQ(text, QStringLiteral("kept"));
}

// The button needs at least two entries, whether they decode or not: slot 3's two 10-byte blobs
// count just like slot 2's two pictures.
TEST(ViewLoad, ChooserButtonShowsForTwoImagesOrMore) {
    ViewHarness harness;
    const auto file = harness.m_dir / "buttons.qxv";
    LayoutFile file1;
    file1.Visible(0b1111)
        .Images(0, {})
        .Images(1, {Png(5, 5, Qt::red)})
        .Images(2, {Png(5, 5, Qt::red), Png(6, 5, Qt::red)})
        .RawImages(3, u"10;10", qxvtest::Blob(20, 1)); // two undecodable images
    for (int slot = 0; slot < 4; ++slot) {
        file1.Place(slot, slot * 250, 0, 250, 500);
    }
    file1.Save(file);
    harness.Open(file);
    const bool expected[] = {false, false, true, true};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(harness.Tile(slot).m_btnChooser.IsWindowVisible() != FALSE, expected[slot])
            << "slot " << slot;
    }
}

// Watches the loading dialogs that appear: their captions and how often their bars move.
class DialogWatcher : public QObject {
public:
    // The watcher filters every event of the application for as long as it lives.
    DialogWatcher() { qApp->installEventFilter(this); }
    ~DialogWatcher() override { qApp->removeEventFilter(this); }
    QStringList m_captions;
    int m_barChanges = 0;

protected:
    // When a top-level window holding a progress bar is shown, this records its caption and counts
    // each change of the bar's value. Returning false lets every event go on to its target.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow()) {
            if (auto* bar = widget->findChild<QProgressBar*>()) {
                m_captions.append(widget->windowTitle());
                connect(bar, &QProgressBar::valueChanged, this, [this] { ++m_barChanges; });
            }
        }
        return false;
    }
};

// Even a file with no visible slot steps the bar once for each of the 64 slots.
TEST(ViewLoad, DialogStepsOncePerSlotAndOnlyForAFile) {
    ViewHarness harness;
    const auto file = harness.m_dir / "empty-slots.qxv";
    LayoutFile().Visible(0).Save(file);
    {
        // This watcher is scoped so that its filter is gone before the second one starts counting.
        DialogWatcher watcher;
        harness.Open(file);
        EXPECT_EQ(watcher.m_captions, QStringList{QStringLiteral("QXV-Reader")});
        EXPECT_EQ(watcher.m_barChanges, 64);
    }
    // A new document shows no dialog and leaves the view's values alone.
    harness.m_view.m_qwVisibleMask = 5;
    // With the mask set just above, these are marker values that a load would overwrite; they must
    // survive the untitled open.
    harness.m_view.m_nViewerSlot = 3;
    DialogWatcher watcher;
    harness.OpenUntitled();
    EXPECT_TRUE(watcher.m_captions.isEmpty());
    EXPECT_EQ(harness.m_view.m_qwVisibleMask, 5u);
    EXPECT_EQ(harness.m_view.m_nViewerSlot, 3);
    // No progress window is left showing after either open.
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(top->isVisible() && top->findChild<QProgressBar*>() != nullptr);
    }
}

TEST(ViewLoad, SecondFileReleasesTheFirstFilesImagesViewerSharesIncluded) {
    ViewHarness harness;
    const auto first = harness.m_dir / "first.qxv";
    const auto second = harness.m_dir / "second.qxv";
    LayoutFile()
        .Visible(0b11)
        .Viewer(1)
        .Place(0, 0, 0, 500, 1000)
        .Place(1, 500, 0, 500, 1000)
        .Images(0, {Png(20, 20, Qt::red), Png(21, 20, Qt::green)})
        .Images(1, {Png(22, 20, Qt::blue)})
        .Save(first);
    LayoutFile()
        .Visible(0b1)
        .Place(0, 0, 0, 500, 1000)
        .Images(0, {Png(30, 20, Qt::red)})
        .Save(second);
    harness.Open(first);
    // Weak pointers watch the images go away without keeping them alive.
    const std::weak_ptr<Gdiplus::Image> viewerOwn = harness.Tile(1).m_apImages[0];
    // Clicking tile 0 copies its images into viewer slot 1, which releases the viewer's own image.
    harness.Click(harness.Tile(0));
    // The viewer tile now shares tile 0's images; its own image has gone.
    EXPECT_TRUE(viewerOwn.expired());
    EXPECT_EQ(harness.Tile(1).m_apImages[0], harness.Tile(0).m_apImages[0]);
    // There are exactly two owners: tile 0 and the viewer.
    EXPECT_EQ(harness.Tile(0).m_apImages[0].use_count(), 2);
    const std::weak_ptr<Gdiplus::Image> shared0 = harness.Tile(0).m_apImages[0];
    const std::weak_ptr<Gdiplus::Image> shared1 = harness.Tile(0).m_apImages[1];

    // The second file has no viewer slot and fills only slot 0. So both shared images must be
    // freed from both tiles, leaving tile 0's new image with a single owner.
    harness.Open(second);
    EXPECT_TRUE(shared0.expired());
    EXPECT_TRUE(shared1.expired());
    EXPECT_EQ(ImageCount(harness.Tile(1)), 0);
    EXPECT_EQ(WidthOf(harness.Tile(0), 0), 30);
    EXPECT_EQ(harness.Tile(0).m_apImages[0].use_count(), 1);
}

// Loading the same file over itself must reproduce the label, place, alert, images and chooser
// button, with no state from the first load doubling or clearing them.
TEST(ViewLoad, SameFileTwiceGivesTheSameView) {
    ViewHarness harness;
    const auto file = harness.m_dir / "twice.qxv";
    LayoutFile()
        .Visible(0b11)
        .Viewer(1)
        .Fms(u"Loc0", u"30")
        .Alert(0)
        .Place(0, 0, 0, 500, 500)
        .Place(1, 500, 0, 500, 500)
        .Images(0, {Png(8, 8, Qt::red), Png(9, 8, Qt::red)})
        .Save(file);
    harness.Open(file);
    const QString label = harness.Tile(0).m_strLabel;
    const QRect place = harness.Geometry(harness.Tile(0));
    harness.Open(file);
    EXPECT_EQ(harness.Tile(0).m_strLabel, label);
    EXPECT_EQ(harness.Geometry(harness.Tile(0)), place);
    EXPECT_TRUE(harness.Tile(0).IsAlert());
    EXPECT_EQ(WidthOf(harness.Tile(0), 1), 9);
    EXPECT_TRUE(harness.Tile(0).m_btnChooser.IsWindowVisible());
}

} // namespace
