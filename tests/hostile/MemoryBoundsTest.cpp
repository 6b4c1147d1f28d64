// The loader's own memory bounds: the whole-file buffer and the header text. (The decoded size
// per picture and the decode cache's budget are the imaging layer's, tested with it.)

#include "CFileException.h"
#include "CFileStatut.h"
#include "QxvHeader.h"
#include "QxvPayload.h"
#include "QxvWriter.h"
#include "ResourceBounds.h"

#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using qxvtest::Bytes;
using qxvtest::QxvWriter;
using qxvtest::TempDir;

// Far below the limits under test, far above what the refusals themselves need.
constexpr std::int64_t kRefusalGrowthBoundKiB = std::int64_t{64} << 10;

TEST(WholeFileLimit, AFileOverTheLimitIsAFileErrorBeforeAnyAllocation) {
    TempDir dir;
    const fs::path path = dir / "huge.qxv";
    QxvWriter{u"[FMS]", u"Visible=1"}.Save(path);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(qxv::kMaxFileBytes + 1)), 0);

    const hostile::PeakGrowth growth;
    try {
        (void)qxv::ReadWholeFile(path);
        FAIL() << "a file over the limit was read";
    } catch (const CFileException& error) {
        EXPECT_EQ(error.m_strFileName, path);
        EXPECT_EQ(error.GetErrorMessage(),
                  "An unexpected error occurred while accessing " + path.string() + ".");
    }
    EXPECT_LE(growth.KiB(), kRefusalGrowthBoundKiB);
}

TEST(WholeFileLimit, AFileUnderTheLimitIsReadWhole) {
    TempDir dir;
    const fs::path path = dir / "small.qxv";
    const Bytes bytes = QxvWriter{u"[FMS]", u"Visible=1"}.Payload(Bytes(1001, 0xAB)).Build();
    qxvtest::WriteBytes(path, bytes);
    EXPECT_EQ(*qxv::ReadWholeFile(path), bytes);
}

// A file of header lines with no marker and no U+0000: "Visible" before the cap, "Back" after.
fs::path HeaderBeyondTheCap(const TempDir& dir) {
    QxvWriter writer{u"[FMS]", u"Visible=3"};
    const std::u16string filler(1000, u'x');
    const std::size_t lineUnits = filler.size() + 2;
    for (std::size_t units = 0; units < qxv::kMaxHeaderUnits + 2 * lineUnits; units += lineUnits) {
        writer.Line(filler);
    }
    writer.Line(u"Back=5").NoMarker();
    const fs::path path = dir / "long-header.qxv";
    writer.Save(path);
    return path;
}

TEST(HeaderTextLimit, TheHeaderEndsAtTheCap) {
    TempDir dir;
    const fs::path path = HeaderBeyondTheCap(dir);
    ASSERT_GT(fs::file_size(path), 2 * qxv::kMaxHeaderUnits);

    const hostile::PeakGrowth growth;
    CFileStatut reader;
    EXPECT_EQ(reader.GetFmsValue(path, u"Visible"), u"3");
    EXPECT_EQ(reader.GetFmsValue(path, u"Back"), u"");
    // The text, its folded copy and the index of its lines, and no more.
    EXPECT_LE(growth.KiB(), std::int64_t{256} << 10);
}

TEST(HeaderTextLimit, BuilderStopsAtTheCapWhateverThePieces) {
    const Bytes units = qxvtest::Utf16Le(std::u16string(qxv::kMaxHeaderUnits + 3, u'a'));
    for (const std::size_t piece : {std::size_t{4096}, std::size_t{4095}}) {
        qxv::HeaderTextBuilder builder;
        for (std::size_t at = 0; at < units.size() && !builder.Done(); at += piece) {
            builder.Append(std::span(units).subspan(at, std::min(piece, units.size() - at)));
        }
        EXPECT_TRUE(builder.Done()) << piece;
        EXPECT_EQ(std::move(builder).Finish().size(), qxv::kMaxHeaderUnits) << piece;
    }
}

} // namespace
