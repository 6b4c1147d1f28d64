// The loader's own memory bounds: the whole-file buffer and the header text. (The decoded size
// per picture and the decode cache's budget are the imaging layer's, tested with it.)

#include "CFileException.h"
#include "CFileStatut.h"
#include "QxvHeader.h"
#include "QxvLoad.h"
#include "QxvPayload.h"
#include "QxvWriter.h"
#include "ResourceBounds.h"

#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>
#include <string>
#include <vector>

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

TEST(HeaderTextLimit, AHeaderPastTheCapIsRefusedNeverCut) {
    TempDir dir;
    const fs::path path = HeaderBeyondTheCap(dir);
    ASSERT_GT(fs::file_size(path), 2 * qxv::kMaxHeaderUnits);
    std::vector<std::string> reports;
    const CFileErrorReporterScope capture([&](const std::string& message, unsigned) {
        reports.push_back(message);
        return 1;
    });

    const hostile::PeakGrowth growth;
    CFileStatut reader;
    // Neither the key before the cap nor the one after: no partial layout.
    EXPECT_EQ(reader.GetFmsValue(path, u"Visible"), u"");
    const qxv::LoadResult loaded = qxv::LoadFile(path, qxv::LoadScope::HeaderAndImages);
    EXPECT_EQ(loaded.status, qxv::LoadStatus::HeaderTooLarge);
    EXPECT_EQ(loaded.error.GetErrorMessage(),
              path.string() + " has a header too large to be read.");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), loaded.error.GetErrorMessage());
    // The text up to the cap and its folded copy at most.
    EXPECT_LE(growth.KiB(), std::int64_t{256} << 10);
}

// A load holds the stored images' bytes, not the rest of the file: one small image before a
// tail of 800 MiB costs kilobytes; images that fill the file cost their bytes once.
TEST(LoadMemory, OnlyTheStoredImagesAreHeld) {
    TempDir dir;
    const fs::path tail = dir / "tail.qxv";
    QxvWriter{u"[FMS]", u"Visible=1", u"ImgSize0=1000"}.Payload(qxvtest::Blob(1000, 3)).Save(tail);
    ASSERT_EQ(::truncate(tail.c_str(), static_cast<off_t>(std::uint64_t{800} << 20)), 0);
    {
        const hostile::PeakGrowth growth;
        const qxv::LoadResult loaded = qxv::LoadFile(tail, qxv::LoadScope::HeaderAndImages);
        ASSERT_TRUE(loaded.Loaded());
        EXPECT_EQ(loaded.records.slotRecords[0].imageBytes.at(0).size(), 1000u);
        EXPECT_LE(growth.KiB(), kRefusalGrowthBoundKiB);
    }

    // 96 MiB of images in 12 slots: the load's peak stays within 1.3 times the file + 150 MB.
    const fs::path full = dir / "full.qxv";
    constexpr std::size_t kImageBytes = std::size_t{8} << 20;
    QxvWriter writer{u"[FMS]", u"Visible=4095"};
    const std::string digits = std::to_string(kImageBytes);
    for (int slot = 0; slot < 12; ++slot) {
        const std::string key = "ImgSize" + std::to_string(slot);
        writer.Key(std::u16string(key.begin(), key.end()),
                   std::u16string(digits.begin(), digits.end()));
        writer.Payload(qxvtest::Blob(kImageBytes, static_cast<std::uint8_t>(slot)));
    }
    writer.Save(full);
    const auto fileKiB = static_cast<std::int64_t>(fs::file_size(full) >> 10);
    const hostile::PeakGrowth growth;
    const qxv::LoadResult loaded = qxv::LoadFile(full, qxv::LoadScope::HeaderAndImages);
    ASSERT_TRUE(loaded.Loaded());
    EXPECT_GE(growth.KiB(), fileKiB) << "the images' bytes are read";
    EXPECT_LE(growth.KiB(), fileKiB * 13 / 10 + (std::int64_t{150} << 10));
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
