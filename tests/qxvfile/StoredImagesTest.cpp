// qxv::StoredImages: a load's images read slot by slot, or image by image through deferred
// ranges, as they are asked for, from the file the load opened. Each image asked for is read
// exactly; nothing else is read.
#include "DeferredBytes.h"
#include "QxvLoad.h"
#include "QxvPayload.h"
#include "QxvWriter.h"

#include <unistd.h>

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using qxv::LoadScope;
using qxvtest::Bytes;
using qxvtest::QxvWriter;
using qxvtest::TempDir;

namespace {

// A file that notes every byte range read from it, and can be cut short at its first seek
// (as a file replaced while it is read).
class RecordingFile : public CFile {
public:
    RecordingFile(const fs::path& path, std::uint64_t cutAt = 0)
        : CFile(path, modeRead), m_cutAt(cutAt) {}
    std::uint64_t Seek(std::int64_t offset, SeekPosition from) override {
        if (m_cutAt != 0 && !m_cut) {
            m_cut = true;
            EXPECT_EQ(::truncate(GetFilePath().c_str(), static_cast<off_t>(m_cutAt)), 0);
        }
        m_position = CFile::Seek(offset, from);
        return m_position;
    }
    std::size_t Read(void* buffer, std::size_t count) override {
        const std::size_t got = CFile::Read(buffer, count);
        m_reads.emplace_back(m_position, got);
        m_position += got;
        return got;
    }
    // Ranges read since the last call, as (offset, size).
    std::vector<std::pair<std::uint64_t, std::size_t>> TakeReads() {
        return std::exchange(m_reads, {});
    }

private:
    std::uint64_t m_position = 0;
    std::uint64_t m_cutAt;
    bool m_cut = false;
    std::vector<std::pair<std::uint64_t, std::size_t>> m_reads;
};

struct Opened {
    Bytes whole;
    std::uint64_t payload = 0;
    RecordingFile* file = nullptr;
    qxv::LoadResult result;
    std::unique_ptr<qxv::StoredImages> images;
};

// Slot 0: images of 10 and 20 bytes; slot 1: none; slot 2: 30, 40 and 50 bytes; slot 3: 60.
Opened Open(const fs::path& path, std::uint64_t cutPayloadAt = 0) {
    Opened opened;
    QxvWriter writer{u"[FMS]", u"Visible=15", u"ImgSize0=10;20", u"ImgSize2=30;40;50",
                     u"ImgSize3=60"};
    std::uint8_t seed = 1;
    for (const std::size_t size : {10, 20, 30, 40, 50, 60}) {
        writer.Payload(qxvtest::Blob(size, seed++));
    }
    opened.whole = writer.Build();
    qxvtest::WriteBytes(path, opened.whole);
    opened.payload = *qxv::FindPayloadOffset(opened.whole);
    auto file = std::make_unique<RecordingFile>(
        path, cutPayloadAt != 0 ? opened.payload + cutPayloadAt : 0);
    opened.file = file.get();
    opened.result = qxv::LoadFile(*file, path, LoadScope::HeaderThenImages);
    opened.file->TakeReads();
    opened.images = std::make_unique<qxv::StoredImages>(
        std::move(file), path, opened.result.pHeader, opened.result.records.fileLength);
    return opened;
}

// The sizes of the slot's image bytes, each checked against the file.
std::vector<std::size_t> CheckedSizes(const Opened& opened, int slot) {
    const qxv::SlotRecord& record =
        opened.result.records.slotRecords[static_cast<std::size_t>(slot)];
    EXPECT_EQ(record.imageBytes.size(), record.images.size()) << slot;
    std::vector<std::size_t> sizes;
    for (std::size_t k = 0; k < record.imageBytes.size(); ++k) {
        const auto bytes = record.imageBytes[k].span();
        const auto from =
            opened.whole.begin() + static_cast<std::ptrdiff_t>(record.images[k].offset);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), from)) << slot << " " << k;
        sizes.push_back(bytes.size());
    }
    return sizes;
}

TEST(StoredImages, TheLoadReadsNoImageAndEachSlotReadsOnlyItsOwnImagesOnce) {
    TempDir dir;
    Opened opened = Open(dir / "slots.qxv");
    ASSERT_TRUE(opened.result.Loaded());
    for (const qxv::SlotRecord& record : opened.result.records.slotRecords) {
        EXPECT_TRUE(record.imageBytes.empty());
    }
    using Reads = std::vector<std::pair<std::uint64_t, std::size_t>>;
    const std::uint64_t p = opened.payload;
    struct Step {
        int slot;
        std::size_t count;
        Reads reads;
        std::vector<std::size_t> sizes;
    };
    const Step steps[] = {
        {0, qxv::StoredImages::kAllImages, {{p, 30}}, {10, 20}},
        {1, qxv::StoredImages::kAllImages, {}, {}},
        {2, 1, {{p + 30, 30}}, {30, 0, 0}}, // only the first image: the others stay unread
        {3, 0, {}, {0}},
    };
    for (const Step& step : steps) {
        opened.images->ReadSlot(opened.result.records, static_cast<std::size_t>(step.slot),
                                step.count);
        EXPECT_EQ(opened.file->TakeReads(), step.reads) << step.slot;
        EXPECT_EQ(CheckedSizes(opened, step.slot), step.sizes) << step.slot;
    }
    // A slot not asked for yet has no bytes.
    EXPECT_TRUE(opened.result.records.slotRecords[4].imageBytes.empty());
}

TEST(StoredImages, AFileCutWhileItsSlotsAreReadKeepsOnlyWhatWasRead) {
    TempDir dir;
    // Cut inside slot 2's second image: 30 bytes of slot 0, 30 + 15 of slot 2.
    Opened opened = Open(dir / "cut.qxv", 30 + 30 + 15);
    ASSERT_TRUE(opened.result.Loaded());
    for (std::size_t slot = 0; slot < 4; ++slot) {
        opened.images->ReadSlot(opened.result.records, slot);
    }
    EXPECT_EQ(CheckedSizes(opened, 0), (std::vector<std::size_t>{10, 20}));
    EXPECT_EQ(CheckedSizes(opened, 2), (std::vector<std::size_t>{30, 15}));
    EXPECT_EQ(CheckedSizes(opened, 3), (std::vector<std::size_t>{}));
    EXPECT_EQ(opened.result.records.fileLength, opened.payload + 75);
}

} // namespace

namespace {

// Whether `bytes` are the file's bytes of the image at `image`, all of them.
bool HoldsImage(const Opened& opened, const SharedBytes& bytes, const qxv::ImageSpan& image) {
    const auto from = opened.whole.begin() + static_cast<std::ptrdiff_t>(image.offset);
    return bytes.size() == image.size && std::equal(bytes.span().begin(), bytes.span().end(), from);
}

// Deferred ranges: nothing is read when they are handed out, each read takes exactly its own
// range, images past `count` get no range. After Close the ranges still read from the file
// the load opened; once that file is cut, a range it no longer holds whole gives no bytes.
TEST(StoredImages, DeferredRangesReadOnlyTheImageAskedForWhenItIsAskedFor) {
    TempDir dir;
    const fs::path path = dir / "deferred.qxv";
    Opened opened = Open(path);
    ASSERT_TRUE(opened.result.Loaded());
    const auto& slots = opened.result.records.slotRecords;
    const std::vector<DeferredBytes> slot0 = opened.images->DeferSlot(opened.result.records, 0);
    const std::vector<DeferredBytes> slot2 = opened.images->DeferSlot(opened.result.records, 2, 2);
    EXPECT_EQ(opened.images->BytesRead(), 0u);
    ASSERT_EQ(slot0.size(), 2u);
    ASSERT_EQ(slot2.size(), 3u);
    EXPECT_TRUE(slot2[1].Deferred());
    EXPECT_TRUE(slot2[2].empty());
    EXPECT_TRUE(slot2[2].Read().empty());

    EXPECT_TRUE(HoldsImage(opened, slot2[1].Read(), slots[2].images[1]));
    EXPECT_EQ(opened.images->BytesRead(), 40u);
    EXPECT_EQ(slot2[1].ReadPrefix(8).size(), 8u);
    EXPECT_EQ(opened.images->BytesRead(), 48u);

    opened.images->Close();
    EXPECT_TRUE(opened.images->DeferSlot(opened.result.records, 3).at(0).empty());
    EXPECT_TRUE(HoldsImage(opened, slot0[1].Read(), slots[0].images[1]));

    // Cut inside slot 0's second image.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(opened.payload + 15)), 0);
    EXPECT_TRUE(HoldsImage(opened, slot0[0].Read(), slots[0].images[0]));
    EXPECT_TRUE(slot0[1].Read().empty());
    EXPECT_TRUE(slot2[0].Read().empty());
}

} // namespace
