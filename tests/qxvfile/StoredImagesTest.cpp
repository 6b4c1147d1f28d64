// qxv::StoredImages: a load's images read image by image through deferred ranges, as they are
// asked for, from the file the load opened. Each image asked for is read exactly; nothing else
// is read.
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

struct Opened {
    Bytes whole;
    std::uint64_t payload = 0;
    qxv::LoadResult result;
    std::unique_ptr<qxv::StoredImages> images;
};

// Slot 0: images of 10 and 20 bytes; slot 1: none; slot 2: 30, 40 and 50 bytes; slot 3: 60.
Opened Open(const fs::path& path) {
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
    auto file = std::make_unique<CFile>(path, CFile::modeRead);
    opened.result = qxv::LoadFile(*file, path, LoadScope::HeaderThenImages);
    opened.images =
        std::make_unique<qxv::StoredImages>(std::move(file), opened.result.records.fileLength);
    return opened;
}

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
