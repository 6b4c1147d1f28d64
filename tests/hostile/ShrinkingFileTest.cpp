// A file that shrinks between the header read and the payload read: the loader's steps run
// with the file cut in between, and every image found lies within the bytes read; an image cut
// short is a missing picture, the whole ones before it still decode.

#include "CFileStatut.h"
#include "Gdiplus.h"
#include "HostileFiles.h"
#include "ImageFixtures.h"
#include "QxvPayload.h"
#include "QxvRecords.h"
#include "QxvWriter.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using qxvtest::Bytes;

struct Shrink {
    const char* name;
    // The bytes of the payload kept, as a count of whole images plus extra bytes of the next.
    int wholeImages;
    int extraBytes;
    bool cutBeforePayload;
    std::size_t expectedSpans;
    std::size_t expectedDecodable;
};

class ShrinkingFile : public testing::TestWithParam<Shrink> {};

TEST_P(ShrinkingFile, TheLoadTakesOnlyWhatRemains) {
    const Shrink& c = GetParam();
    qxvtest::TempDir dir;
    const fs::path path = dir / "shrinking.qxv";
    const Bytes png = hostile::Encoded("png", 16, 16);
    const std::string digits = std::to_string(png.size());
    const std::u16string size(digits.begin(), digits.end());
    qxvtest::QxvWriter writer{u"[FMS]", u"Visible=3"};
    writer.Key(u"ImgSize0", size + u";" + size + u";" + size).Key(u"ImgSize1", size);
    for (int i = 0; i < 4; ++i) {
        writer.Payload(png);
    }
    const Bytes whole = writer.Build();
    qxvtest::WriteBytes(path, whole);
    const std::uint64_t payload = *qxv::FindPayloadOffset(whole);

    CFileStatut reader;
    const qxv::ViewValues values = qxv::ReadViewValues(reader, path);
    ASSERT_TRUE(reader.IsCached());
    const off_t kept =
        c.cutBeforePayload
            ? static_cast<off_t>(payload / 2)
            : static_cast<off_t>(payload + c.wholeImages * png.size()) + c.extraBytes;
    ASSERT_EQ(::truncate(path.c_str(), kept), 0);

    const auto bytes = qxv::ReadWholeFile(path);
    ASSERT_EQ(bytes->size(), static_cast<std::size_t>(kept));
    const qxv::FileRecords records = qxv::ReadFileRecords(reader, path, *bytes);
    EXPECT_EQ(records.view.qwVisibleMask, values.qwVisibleMask); // the header as first read

    fixtures::ImagingSession imaging;
    std::size_t spans = 0;
    std::size_t decodable = 0;
    for (const qxv::SlotRecord& slot : records.slotRecords) {
        for (const qxv::ImageSpan& span : slot.images) {
            ASSERT_LE(span.offset + span.size, bytes->size());
            ++spans;
            Gdiplus::Image image(SharedBytes(bytes, span.offset, span.size));
            decodable += image.HasNativeImage() ? 1 : 0;
        }
    }
    EXPECT_EQ(spans, c.expectedSpans);
    EXPECT_EQ(decodable, c.expectedDecodable);
}

INSTANTIATE_TEST_SUITE_P(Cuts, ShrinkingFile,
                         testing::Values(Shrink{"inside_the_header", 0, 0, true, 0, 0},
                                         Shrink{"right_at_the_payload", 0, 0, false, 0, 0},
                                         Shrink{"inside_the_second_image", 1, 10, false, 2, 1},
                                         Shrink{"after_slot_zero", 3, 0, false, 3, 3},
                                         Shrink{"one_byte_short_of_the_end", 4, -1, false, 4, 3}),
                         [](const testing::TestParamInfo<Shrink>& info) {
                             return info.param.name;
                         });

} // namespace
