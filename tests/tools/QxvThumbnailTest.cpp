// qxv thumbnail: the layout scaled to fit a square, and clean failures, hostile files included.
#include "ToolFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace qxvtest;

namespace {

std::u16string Decimal(std::size_t n) {
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

class ThumbnailTest : public ::testing::Test {
protected:
    CommandRun Thumbnail(const fs::path& input, const QString& size) {
        return RunQxv({"thumbnail", PathArg(input), PathArg(out), size});
    }

    TempDir temp;
    fs::path file = temp / "in.qxv";
    fs::path out = temp / "thumb.png";
};

// A red background, with one green picture filling the left half of the view.
TEST_F(ThumbnailTest, ShowsTheLayoutFittedToTheSquare) {
    const Bytes green = SolidImage(40, 80, 0x00FF00, "PNG");
    QxvWriter{u"[FMS]", u"Visible=1", u"Back=255", u"Pos0=0;0;500;1000",
              u"ImgSize0=" + Decimal(green.size())}
        .Payload(green)
        .Save(file);
    const CommandRun run = Thumbnail(file, "128");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage picture(PathArg(out));
    ASSERT_FALSE(picture.isNull());
    // The view is wider than tall: the width fills the square.
    EXPECT_EQ(picture.width(), 128);
    EXPECT_GT(picture.height(), 32);
    EXPECT_LT(picture.height(), 128);
    EXPECT_EQ(picture.pixelColor(120, picture.height() / 2), QColor(Qt::red));
    const QColor tile = picture.pixelColor(32, picture.height() / 2);
    EXPECT_GT(tile.green(), 200);
    EXPECT_LT(tile.red(), 60);
}

// Pixels that are neither the red background nor the green picture nor a blend of the two:
// white label boxes, grey buttons, the badge.
int OtherPixels(const QImage& picture) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            count += picture.pixelColor(x, y).blue() > 90 ? 1 : 0;
        }
    }
    return count;
}

// What a file manager shows is the layout without the interface's chrome: no chooser button
// (the tile holds two images), no label box below 256 px, where it could not be read; the
// label comes back from 256 px up, and the alert badge stays at every size.
TEST_F(ThumbnailTest, LeavesOutTheChromeAFileManagerCannotUse) {
    const Bytes green = SolidImage(80, 50, 0x00FF00, "PNG");
    const std::u16string sizes = Decimal(green.size()) + u";" + Decimal(green.size());
    const auto save = [&](bool alert) {
        QxvWriter{u"[FMS]",           u"Visible=1",          u"Back=255",
                  u"Lib0=Upper left", u"Pos0=0;0;1000;1000", u"ImgSize0=" + sizes,
                  u"TypeFluo=0",      u"[ALERTS]",           alert ? u"Box0=1" : u"Box0=0"}
            .Payload(green)
            .Payload(green)
            .Save(file);
    };
    const auto thumbnail = [&](const char* size) {
        const CommandRun run = Thumbnail(file, size);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        return QImage(PathArg(out));
    };
    save(false);
    const QImage small = thumbnail("128");
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(OtherPixels(small), 0);
    const QImage large = thumbnail("512");
    ASSERT_FALSE(large.isNull());
    EXPECT_GT(OtherPixels(large), 0); // the label box
    save(true);
    const QImage marked = thumbnail("128");
    ASSERT_EQ(marked.size(), small.size());
    EXPECT_NE(marked, small); // the badge, at the tile's bottom-right corner
    const QPoint corner(small.width() - 3, small.height() - 3);
    EXPECT_NE(marked.pixel(corner), small.pixel(corner));
}

// Files beyond the 256 MiB a thumbnailer used to refuse are previewed, as the viewer opens them:
// here a small layout followed by a 300 MiB tail (sparse, so cheap to make).
TEST_F(ThumbnailTest, PreviewsALargeFile) {
    const Bytes green = SolidImage(40, 80, 0x00FF00, "PNG");
    QxvWriter{u"[FMS]", u"Visible=1", u"Back=255", u"Pos0=0;0;500;1000",
              u"ImgSize0=" + Decimal(green.size())}
        .Payload(green)
        .Save(file);
    fs::resize_file(file, std::uintmax_t{300} << 20);
    const CommandRun run = Thumbnail(file, "64");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage picture(PathArg(out));
    ASSERT_EQ(picture.width(), 64);
    EXPECT_GT(picture.pixelColor(16, picture.height() / 2).green(), 200);
}

struct Hostile {
    const char* name;
    std::function<QxvWriter()> file;
};

class HostileThumbnailTest : public ThumbnailTest, public ::testing::WithParamInterface<Hostile> {};

// Succeeds with a proper picture or fails leaving nothing, and stays within its memory bound.
TEST_P(HostileThumbnailTest, StaysWithinItsBounds) {
    GetParam().file().Save(file);
    const CommandRun run = Thumbnail(file, "256");
    ASSERT_NE(run.exitCode, -1) << run.err.toStdString();
    if (run.exitCode == 0) {
        const QImage picture(PathArg(out));
        ASSERT_FALSE(picture.isNull());
        EXPECT_LE(std::max(picture.width(), picture.height()), 256);
    } else {
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(FolderEntries(temp.path()), run.exitCode == 0
                                              ? (std::vector<std::string>{"in.qxv", "thumb.png"})
                                              : (std::vector<std::string>{"in.qxv"}));
#if !defined(QXV_SANITIZED)
    // The children of this test process are its thumbnail runs only.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 512 * 1024) << "peak KiB"; // far below what the claims ask
#endif
}

Bytes Repeated(const Bytes& image, std::size_t times) {
    Bytes bytes;
    for (std::size_t i = 0; i < times; ++i) {
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileThumbnailTest,
    ::testing::Values(Hostile{"PngDimensionBomb",
                              [] {
                                  const Bytes bomb = PngDimensionBomb(60000, 60000);
                                  return QxvWriter{u"[FMS]", u"Visible=1", u"Pos0=0;0;1000;1000",
                                                   u"ImgSize0=" + Decimal(bomb.size())}
                                      .Payload(bomb);
                              }},
                      Hostile{"JpegDimensionBombs",
                              [] {
                                  // Fifty in every shown slot of a full layout.
                                  const Bytes bomb = JpegDimensionBomb(65000, 65000);
                                  QxvWriter writer{u"[FMS]", u"Visible=-1"};
                                  std::u16string sizes;
                                  for (int i = 0; i < 50; ++i) {
                                      sizes += Decimal(bomb.size()) + u";";
                                  }
                                  for (int slot = 0; slot < 64; ++slot) {
                                      writer.Line(u"ImgSize" + Decimal(slot) + u"=" + sizes);
                                      writer.Line(u"Pos" + Decimal(slot) + u"=" +
                                                  Decimal(slot % 8 * 125) + u";" +
                                                  Decimal(slot / 8 * 125) + u";125;125");
                                  }
                                  return writer.Payload(Repeated(bomb, 64 * 50));
                              }},
                      Hostile{"HugeListedSizes",
                              [] {
                                  return QxvWriter{u"[FMS]",
                                                   u"Visible=3",
                                                   u"Pos0=0;0;500;1000",
                                                   u"Pos1=500;0;500;1000",
                                                   u"ImgSize0=4294967295;4294967295",
                                                   u"ImgSize1=99999999999999999999"}
                                      .Payload(Blob(100, 1));
                              }},
                      Hostile{"NotAQxvFile",
                              [] {
                                  return QxvWriter{}.NoByteOrderMark().NoMarker().Payload(
                                      Blob(300, 2));
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// The output's suffix names its format, as for render; a name without a picture suffix, such
// as a file manager's temporary file, gets PNG, the thumbnail standard's format.
TEST_F(ThumbnailTest, WritesTheFormatTheSuffixNames) {
    QxvWriter{u"[FMS]", u"Visible=0", u"Back=255"}.Save(file);
    struct Case {
        const char* name;
        QByteArray signature; // the format's first bytes
    };
    const Case cases[] = {
        {"th.jpg", QByteArray("\xFF\xD8\xFF", 3)},
        {"TH.JPEG", QByteArray("\xFF\xD8\xFF", 3)},
        {"th.bmp", "BM"},
        {"th.png", "\x89PNG\r\n"},
        {"th.webp", "RIFF"},
        {"th", "\x89PNG\r\n"},
        {".desktop_thumbnail.k3J9aB", "\x89PNG\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = temp / c.name;
        const CommandRun run = RunQxv({"thumbnail", PathArg(file), PathArg(output), "64"});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const Bytes bytes = ReadBytes(output);
        const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(bytes.size()));
        EXPECT_TRUE(data.startsWith(c.signature)) << data.left(16).toHex().toStdString();
        // The view is wider than tall: the width fills the square.
        EXPECT_EQ(QImage::fromData(data).width(), 64);
    }
}

TEST_F(ThumbnailTest, FailsCleanlyLeavingAnyOldPictureAlone) {
    QxvWriter{u"[FMS]"}.Save(file);
    const Bytes old = Blob(10, 1);
    struct Case {
        fs::path input;
        QString size;
        int exitCode;
    };
    WriteBytes(temp / "picture.qxv", SolidImage(8, 8, 0xFF0000, "PNG"));
    for (const Case& c : {Case{temp / "none.qxv", "128", 1}, Case{temp.path(), "128", 1},
                          Case{temp / "picture.qxv", "128", 1}, Case{file, "0", 2},
                          Case{file, "2000", 2}, Case{file, "12px", 2}}) {
        WriteBytes(out, old);
        const CommandRun run = Thumbnail(c.input, c.size);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.input << " " << c.size.toStdString();
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_EQ(ReadBytes(out), old);
    }
    EXPECT_FALSE(fs::exists(temp / "none.qxv"));
    fs::remove(temp / "picture.qxv");
    EXPECT_EQ(RunQxv({"thumbnail", PathArg(file), PathArg(out)}).exitCode, 2);
}

} // namespace
