// `qxv render` as a user runs it: the picture's format follows OUT's suffix, PNG is written at
// a fast compression level, and sizes that would cost gigabytes are refused as usage errors.

#include "QxvWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

namespace {

struct RenderRun {
    int exitCode = -1;
    QByteArray err;
};

RenderRun Render(const QString& out, const QStringList& extra = {}) {
    QProcess process;
    process.start(QStringLiteral(QXV_COMMAND),
                  QStringList{QStringLiteral("render"), QStringLiteral(QXV_SAMPLE), out} + extra);
    process.waitForFinished(120000);
    return RenderRun{process.exitCode(), process.readAllStandardError()};
}

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The format the file's content shows, whatever its name says.
QByteArray ContentFormat(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? reader.format() : QByteArray();
}

struct FormatCase {
    const char* suffix;
    const char* content; // the format read back from the bytes
    bool lossless;
};

class RenderFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(RenderFormat, OutsSuffixChoosesTheFormatWritten) {
    const FormatCase& format = GetParam();
    if (!QImageWriter::supportedImageFormats().contains(QByteArray(format.content))) {
        GTEST_SKIP() << format.content << " has no image writer here";
    }
    qxvtest::TempDir dir;
    const QString reference = PathText(dir / "reference.png");
    const QString out = PathText(dir / (std::string("sample.") + format.suffix));
    const QStringList size{QStringLiteral("--size"), QStringLiteral("320x200")};
    ASSERT_EQ(Render(reference, size).exitCode, 0);
    const RenderRun run = Render(out, size);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(ContentFormat(out), QByteArray(format.content));
    const QImage written = QImage(out).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(written.size(), QSize(320, 200));
    if (format.lossless) {
        EXPECT_EQ(written, QImage(reference).convertToFormat(QImage::Format_RGB32));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Suffixes, RenderFormat,
    testing::Values(FormatCase{"png", "png", true}, FormatCase{"PNG", "png", true},
                    FormatCase{"bmp", "bmp", true}, FormatCase{"ppm", "ppm", true},
                    FormatCase{"tiff", "tiff", true}, FormatCase{"jpg", "jpeg", false},
                    FormatCase{"jpeg", "jpeg", false}, FormatCase{"webp", "webp", false}),
    [](const testing::TestParamInfo<FormatCase>& info) {
        return std::string(info.param.suffix) +
               (std::isupper(info.param.suffix[0]) ? "_upper" : "");
    });

TEST(RenderOutput, PngIsCompressedAtTheFastestLevel) {
    qxvtest::TempDir dir;
    const QString out = PathText(dir / "sample.png");
    const RenderRun run = Render(out);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    // The first IDAT chunk's data opens the zlib stream; its FLEVEL bits (the top two of the
    // second byte) are 0 for the fastest levels, 2 for zlib's default.
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    ASSERT_GT(png.size(), idat + 6);
    EXPECT_EQ(static_cast<unsigned char>(png[idat + 4]) & 0x0F, 8) << "deflate";
    EXPECT_EQ(static_cast<unsigned char>(png[idat + 5]) >> 6, 0) << "compression level";
}

TEST(RenderOutput, AnUnknownOrMissingSuffixIsAUsageErrorAndWritesNothing) {
    qxvtest::TempDir dir;
    for (const char* name : {"sample.xyz", "sample", "sample.qxv", "sample."}) {
        const auto out = dir / name;
        const RenderRun run = Render(PathText(out));
        EXPECT_EQ(run.exitCode, 2) << name;
        EXPECT_TRUE(run.err.contains("suffix")) << name << ": " << run.err.constData();
        EXPECT_FALSE(std::filesystem::exists(out)) << name;
    }
}

TEST(RenderOutput, SizesBeyondTheBoundsAreUsageErrorsNamingThem) {
    qxvtest::TempDir dir;
    for (const char* size : {"16385x10", "10x16385", "16384x4097", "8193x8193"}) {
        const auto out = dir / "big.png";
        const RenderRun run = Render(PathText(out), {QStringLiteral("--size"), size});
        EXPECT_EQ(run.exitCode, 2) << size;
        EXPECT_TRUE(run.err.contains("16384")) << size << ": " << run.err.constData();
        EXPECT_TRUE(run.err.contains("64 Mpx")) << size;
        EXPECT_FALSE(std::filesystem::exists(out)) << size;
    }
    // The longest side allowed, on a picture well within the area bound, is no usage error.
    const auto out = dir / "strip.png";
    EXPECT_EQ(Render(PathText(out), {QStringLiteral("--size"), QStringLiteral("16384x2")}).exitCode,
              0);
    EXPECT_TRUE(std::filesystem::exists(out));
}

} // namespace
