// The payload walk, and what a load takes from whole files.
#include "QxvPayload.h"
#include "QxvRecords.h"
#include "QxvWriter.h"

#include "Printing.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qxv::ImageSpan;
using qxvtest::Bytes;
using qxvtest::QxvWriter;
using qxvtest::TempDir;

namespace qxv {
// This is declared in namespace qxv, so gtest finds it by argument-dependent lookup and prints a
// failing span as [offset, size].
void PrintTo(const ImageSpan& span, std::ostream* os) {
    *os << "[" << span.offset << ", " << span.size << "]";
}
} // namespace qxv

namespace {

using Spans = std::vector<ImageSpan>;

// One walk scenario. Its name becomes the test name, payloadBytes is the length of the blob after
// the marker, and lists gives slot 0, 1 and so on in the order they are taken.
struct WalkCase {
    const char* name;
    std::size_t payloadBytes;
    std::vector<std::u16string> lists; // size lists of slots 0, 1, ...
    std::vector<Spans> expected;       // offsets relative to the payload's start
};

// Concatenates item count times; a count of zero or less gives an empty string.
std::u16string Repeat(std::u16string_view item, int count) {
    std::u16string out;
    for (int i = 0; i < count; ++i) {
        out += item;
    }
    return out;
}

// Builds count one-byte spans at offsets 0 to count-1, the expected result for a list of count
// ones.
Spans Ones(int count) {
    Spans spans;
    for (int i = 0; i < count; ++i) {
        spans.push_back({static_cast<std::uint64_t>(i), 1});
    }
    return spans;
}

class PayloadWalk : public testing::TestWithParam<WalkCase> {};

// One walker serves every slot of a row, so each TakeSlot call starts where the previous slot's
// listed sizes left the position.
TEST_P(PayloadWalk, StoresWhatEachSlotTakes) {
    const WalkCase& c = GetParam();
    const Bytes file = QxvWriter{u"[FMS]"}.Payload(qxvtest::Blob(c.payloadBytes, 1)).Build();
    qxv::PayloadWalker walker(file);
    ASSERT_TRUE(walker.PayloadOffset().has_value());
    const std::uint64_t start = *walker.PayloadOffset();
    // The payload must be the tail of the file, so the table's byte counts are exactly what lies
    // after the marker.
    ASSERT_EQ(file.size(), start + c.payloadBytes);
    for (std::size_t slot = 0; slot < c.lists.size(); ++slot) {
        Spans spans = walker.TakeSlot(c.lists[slot]);
        for (ImageSpan& span : spans) {
            // The bound is checked on the absolute offset before the span is rebased.
            ASSERT_LE(span.offset + span.size, file.size()); // never outside the file
            // Rebasing to the payload start keeps the table's offsets independent of the header's
            // length.
            span.offset -= start;
        }
        EXPECT_EQ(spans, c.expected[slot]) << "slot " << slot << " " << Show(c.lists[slot]);
    }
}

// A span that runs past the end is clipped to the bytes left, while the position still advances by
// the full listed size. So "5;10;3" over 8 bytes gives [0,5] and [5,3], and the 3 lands at 15,
// past the end, giving no span. A span ending exactly at the end is kept, and one starting there
// is dropped. Only 50 spans are kept per slot, yet all 52 ones advance the position, so slot 1
// starts at 52. "-1" reads as 4294967295 and "4294967296" as 0, while the 23-digit value
// saturates; each oversized size is clipped to the 10 bytes there.
INSTANTIATE_TEST_SUITE_P(
    Table, PayloadWalk,
    testing::Values(
        WalkCase{"empty_list", 10, {u""}, {{}}},
        WalkCase{"zero_takes_nothing", 10, {u"0", u"5"}, {{}, {{0, 5}}}},
        WalkCase{"two_images", 800, {u"420;380"}, {{{0, 420}, {420, 380}}}},
        WalkCase{"empty_items_skipped", 300, {u"100;;200;"}, {{{0, 100}, {100, 200}}}},
        WalkCase{"blanks_and_signs", 10, {u" 2 ; +3"}, {{{0, 2}, {2, 3}}}},
        WalkCase{"junk_item_is_zero", 10, {u"abc;2"}, {{{0, 2}}}},
        WalkCase{"slot_order", 12, {u"3;4", u"", u"5"}, {{{0, 3}, {3, 4}}, {}, {{7, 5}}}},
        WalkCase{"listed_bytes_advance_even_unread",
                 600,
                 {u"", u"", u"", u"500", u"7"},
                 {{}, {}, {}, {{0, 500}}, {{500, 7}}}},
        WalkCase{"last_image_cut_short", 8, {u"5;10;3"}, {{{0, 5}, {5, 3}}}},
        WalkCase{"exactly_at_the_end", 8, {u"8", u"1"}, {{{0, 8}}, {}}},
        WalkCase{"no_payload_bytes", 0, {u"1;2"}, {{}}},
        WalkCase{"fifty_images_at_most", 60, {Repeat(u"1;", 52), u"2"}, {Ones(50), {{52, 2}}}},
        WalkCase{"minus_one_is_4_gib", 10, {u"-1", u"1"}, {{{0, 10}}, {}}},
        WalkCase{"4_gib_wraps_to_zero", 10, {u"4294967296;2"}, {{{0, 2}}}},
        WalkCase{"gigantic_saturates", 10, {u"99999999999999999999999;1"}, {{{0, 10}}}}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// Without a marker there is no payload offset, and every slot comes back empty whatever its list
// says.
TEST(PayloadWalkEnds, NoMarkerMeansNoPayload) {
    const Bytes file = QxvWriter{u"[FMS]"}.NoMarker().Payload(qxvtest::Blob(100, 2)).Build();
    qxv::PayloadWalker walker(file);
    EXPECT_FALSE(walker.PayloadOffset().has_value());
    EXPECT_TRUE(walker.TakeSlot(u"10;20").empty());
    EXPECT_TRUE(walker.TakeSlot(u"10").empty());
}

TEST(PayloadWalkEnds, PositionIsSixtyFourBits) {
    const Bytes file = QxvWriter{u"[FMS]"}.Payload(qxvtest::Blob(4, 2)).Build();
    qxv::PayloadWalker walker(file);
    const std::uint64_t start = walker.Position();
    // The first item is clipped to the 4 payload bytes; the other 999 start past the end and give
    // no span.
    EXPECT_EQ(walker.TakeSlot(Repeat(u"4294967295;", 1000)), (Spans{{start, 4}}));
    // The sum 1000 × 4294967295 needs more than 32 bits, and the position holds it exactly.
    EXPECT_EQ(walker.Position(), start + 1000ull * 4294967295ull); // far past 4 GiB, no wrap
    EXPECT_TRUE(walker.TakeSlot(u"1").empty());
}

// The offset is the byte just past the first "<<END>>" found in UTF-16LE code units; the marker is
// 7 units, or 14 bytes. A BOM, CRLF and marker give 2 × (3 + 7) = 20, and the second marker is
// ignored. "<<<END>>" gives 16 because matching resumes at the next unit. A truncated marker or no
// bytes at all give nullopt.
TEST(PayloadOffset, FollowsTheFirstMarkerOnUnitBoundaries) {
    EXPECT_EQ(qxv::FindPayloadOffset(qxvtest::Utf16Le(u"<<END>>")), 14u);
    EXPECT_EQ(qxv::FindPayloadOffset(qxvtest::Utf16Le(u"\ufeff\r\n<<END>>x<<END>>")), 20u);
    EXPECT_EQ(qxv::FindPayloadOffset(qxvtest::Utf16Le(u"<<<END>>")), 16u);
    EXPECT_EQ(qxv::FindPayloadOffset(qxvtest::Utf16Le(u"<<END>")), std::nullopt);
    EXPECT_EQ(qxv::FindPayloadOffset(Bytes{}), std::nullopt);
    Bytes shifted{'x'};
    const Bytes marker = qxvtest::Utf16Le(u"<<END>>");
    shifted.insert(shifted.end(), marker.begin(), marker.end());
    // One leading byte puts the marker at an odd byte offset, and only even offsets are tried.
    EXPECT_EQ(qxv::FindPayloadOffset(shifted), std::nullopt); // not on a unit boundary
    // A zero unit before the marker does not hide it from the walk.
    EXPECT_EQ(qxv::FindPayloadOffset(qxvtest::Utf16Le(std::u16string(u"a\0<<END>>", 9))), 18u);
    // A marker written in ASCII (one byte a character) is no marker.
    EXPECT_EQ(qxv::FindPayloadOffset(Bytes{'<', '<', 'E', 'N', 'D', '>', '>'}), std::nullopt);
}

// ReadWholeFile returns the file's bytes through a pointer-like result. A 200000-byte file
// round-trips unchanged, and an empty file gives an empty result rather than an error. A missing
// file throws with cause fileNotFound, and a directory path throws a CFileException whose cause is
// not pinned here.
TEST(ReadWholeFile, ReadsEveryByteOrThrowsTheFileError) {
    TempDir dir;
    const Bytes bytes = qxvtest::Blob(200000, 3);
    qxvtest::WriteBytes(dir / "a.qxv", bytes);
    EXPECT_EQ(*qxv::ReadWholeFile(dir / "a.qxv"), bytes);
    qxvtest::WriteBytes(dir / "empty.qxv", Bytes{});
    EXPECT_TRUE(qxv::ReadWholeFile(dir / "empty.qxv")->empty());
    try {
        qxv::ReadWholeFile(dir / "missing.qxv");
        FAIL() << "no exception";
    } catch (const CFileException& error) {
        EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    }
    EXPECT_FALSE(fs::exists(dir / "missing.qxv")); // this read creates nothing
    EXPECT_THROW(qxv::ReadWholeFile(dir.path()), CFileException);
}

// ---- What a load takes from whole files ----

qxv::FileRecords Load(const TempDir& dir, const Bytes& file) {
    // Each call overwrites load.qxv in the same directory, so several loads in one test reuse one
    // path. The bytes are reread from disk before ReadFileRecords parses them.
    const fs::path path = dir / "load.qxv";
    qxvtest::WriteBytes(path, file);
    CFileStatut reader;
    return qxv::ReadFileRecords(reader, path, *qxv::ReadWholeFile(path));
}

// Unchecked index into slotRecords; the tests' loops rely on 64 records being present.
const qxv::SlotRecord& Slot(const qxv::FileRecords& records, int slot) {
    return records.slotRecords[static_cast<std::size_t>(slot)];
}

TEST(LoadRecords, TheFormatsExample) {
    TempDir dir;
    const Bytes first = qxvtest::Blob(420, 1);
    const Bytes second = qxvtest::Blob(380, 2);
    const Bytes file = QxvWriter{u"[FMS]",
                                 u"Visible=3",
                                 u"TText=2",
                                 u"Back=0",
                                 u"ImgSize0=420;380",
                                 u"Loc0=10;20",
                                 u"Pos0=0;0;500;1000",
                                 u"Pos1=500;0;500;1000",
                                 u"[COMMENT]",
                                 u"Box1=First line\t\tSecond line"}
                           .Payload(first)
                           .Payload(second)
                           .Build();
    // Visible=3 sets bits 0 and 1, TText=2 and Back=0 are stored as read, and the two listed sizes
    // take the 800 payload bytes in order.
    const qxv::FileRecords r = Load(dir, file);
    EXPECT_EQ(r.view.qwVisibleMask, 3);
    EXPECT_EQ(r.view.qwTextMask, 2);
    EXPECT_EQ(r.view.crBack, 0u);
    // With no TypeFluo line, the viewer slot stays at -1.
    EXPECT_EQ(r.view.nViewerSlot, -1);
    // The payload is the last 800 bytes, so it starts at the file size minus 800.
    const std::uint64_t start = file.size() - 800;
    EXPECT_EQ(r.payloadOffset, start);
    EXPECT_EQ(Slot(r, 0).strLabel, u"Quadrant 1,Quadrant 2");
    EXPECT_EQ(Slot(r, 0).rect, (qxv::QxvRect{0, 0, 500, 1000}));
    EXPECT_EQ(Slot(r, 0).images, (Spans{{start, 420}, {start + 420, 380}}));
    // Each pair of tabs in a [COMMENT] value becomes a CRLF.
    EXPECT_EQ(Slot(r, 1).strText, u"First line\r\nSecond line");
    EXPECT_EQ(Slot(r, 1).rect, (qxv::QxvRect{500, 0, 500, 1000}));
    EXPECT_TRUE(Slot(r, 1).images.empty());
    // Slots 2 to 63 have no Pos, Loc or Lib line and keep an empty rect and label.
    for (int i = 2; i < 64; ++i) {
        EXPECT_EQ(Slot(r, i).rect, qxv::QxvRect{});
        EXPECT_TRUE(Slot(r, i).strLabel.empty());
    }
    // The stored bytes are the images' own bytes.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), file.begin() + static_cast<long>(start)));
}

// With no header lines, the defaults are a zero visible mask, 0xC0C0C0 for crBack, a viewer slot
// of -1, and no images or alerts in any slot.
TEST(LoadRecords, MarkerOnlyFileHasDefaults) {
    TempDir dir;
    const qxv::FileRecords r = Load(dir, QxvWriter{}.Build());
    EXPECT_EQ(r.view.qwVisibleMask, 0);
    EXPECT_EQ(r.view.qwTextMask, 0);
    EXPECT_EQ(r.view.crBack, 0xC0C0C0u);
    EXPECT_EQ(r.view.nViewerSlot, -1);
    EXPECT_EQ(r.payloadOffset, 20u);
    for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(Slot(r, i).images.empty());
        EXPECT_FALSE(Slot(r, i).bAlert);
    }
}

// Even zero bytes load without throwing; the defaults hold, and payloadOffset is empty rather than
// zero.
TEST(LoadRecords, EmptyFileHasDefaultsAndNoPayload) {
    TempDir dir;
    const qxv::FileRecords r = Load(dir, Bytes{});
    EXPECT_EQ(r.view.crBack, 0xC0C0C0u);
    EXPECT_EQ(r.view.nViewerSlot, -1);
    EXPECT_FALSE(r.payloadOffset.has_value());
}

struct ViewCase {
    const char* name;
    std::vector<std::u16string_view> lines;
    std::int64_t visible;
    std::uint32_t back;
    std::int32_t viewer;
};

class LoadViewValues : public testing::TestWithParam<ViewCase> {};

// Each row's lines are written in order as the header, with no payload after the marker.
TEST_P(LoadViewValues, ReadLeniently) {
    TempDir dir;
    QxvWriter writer;
    for (const std::u16string_view line : GetParam().lines) {
        writer.Line(line);
    }
    const qxv::FileRecords r = Load(dir, writer.Build());
    EXPECT_EQ(r.view.qwVisibleMask, GetParam().visible);
    EXPECT_EQ(r.view.crBack, GetParam().back);
    EXPECT_EQ(r.view.nViewerSlot, GetParam().viewer);
}

// Visible reads as a signed 64-bit decimal: -1 sets every bit, larger values saturate at
// INT64_MAX, and "0x3" reads 0. An empty Back keeps the default, junk reads 0, and larger values
// keep their low 32 bits, so 4294967297 gives 1 and -1 gives 0xFFFFFFFF. TypeFluo is a saturating
// 32-bit value with no range check. Section and key names match without case, and a later value
// replaces an earlier one.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadViewValues,
    testing::Values(
        ViewCase{"all_slots", {u"[FMS]", u"Visible=-1"}, -1, 0xC0C0C0, -1},
        ViewCase{
            "above_int64", {u"[FMS]", u"Visible=99999999999999999999"}, INT64_MAX, 0xC0C0C0, -1},
        ViewCase{"hex_reads_zero", {u"[FMS]", u"Visible=0x3"}, 0, 0xC0C0C0, -1},
        ViewCase{"back_empty", {u"[FMS]", u"Back="}, 0, 0xC0C0C0, -1},
        ViewCase{"back_zero_is_black", {u"[FMS]", u"Back=0"}, 0, 0, -1},
        ViewCase{"back_junk_is_black", {u"[FMS]", u"Back=grey"}, 0, 0, -1},
        ViewCase{"back_low_32_bits", {u"[FMS]", u"Back=4294967297"}, 0, 1, -1},
        ViewCase{"back_negative", {u"[FMS]", u"Back=-1"}, 0, 0xFFFFFFFF, -1},
        ViewCase{"viewer_zero", {u"[FMS]", u"TypeFluo=0"}, 0, 0xC0C0C0, 0},
        ViewCase{"viewer_junk_is_zero", {u"[FMS]", u"TypeFluo=x"}, 0, 0xC0C0C0, 0},
        ViewCase{"viewer_not_range_checked", {u"[FMS]", u"TypeFluo=70"}, 0, 0xC0C0C0, 70},
        ViewCase{"viewer_saturates", {u"[FMS]", u"TypeFluo=99999999999"}, 0, 0xC0C0C0, INT32_MAX},
        ViewCase{"viewer_negative", {u"[FMS]", u"TypeFluo=-7"}, 0, 0xC0C0C0, -7},
        ViewCase{"later_section_wins", {u"[FMS]", u"Back=1", u"[fms]", u"back=2"}, 0, 2, -1}),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// Visible=23 is 1+2+4+16, so slot 3 is hidden but still takes its 500 bytes. Slot offsets are 0,
// 10 (the second image), 30 and 60, and slot 4 begins at 10+20+0+30+500 = 560.
TEST(LoadRecords, SlotsTakeTheirBytesInOrderVisibleOrNot) {
    TempDir dir;
    // Slot 0 two images, slot 1 none, slot 2 one, hidden slot 3 500 bytes, slot 4 one.
    const Bytes file = QxvWriter{u"[FMS]",       u"Visible=23",   u"ImgSize0=10;20", u"ImgSize1=0",
                                 u"ImgSize2=30", u"ImgSize3=500", u"ImgSize4=40"}
                           .Payload(qxvtest::Blob(600, 5))
                           .Build();
    const qxv::FileRecords r = Load(dir, file);
    const std::uint64_t p = *r.payloadOffset;
    EXPECT_EQ(Slot(r, 0).images, (Spans{{p, 10}, {p + 10, 20}}));
    EXPECT_EQ(Slot(r, 1).images, Spans{});
    EXPECT_EQ(Slot(r, 2).images, (Spans{{p + 30, 30}}));
    EXPECT_EQ(Slot(r, 3).images, (Spans{{p + 60, 500}}));
    EXPECT_EQ(Slot(r, 4).images, (Spans{{p + 560, 40}}));
}

// A non-empty Lib line is used as the label as written. An empty Lib falls back to Loc, Loc3=0
// gives an empty label, and unnamed codes such as 36 keep their digits.
TEST(LoadRecords, LabelsFromLibElseLoc) {
    TempDir dir;
    const qxv::FileRecords r =
        Load(dir, QxvWriter{u"[FMS]", u"Lib1=Upper right", u"Loc1=1", u"Lib2=", u"Loc2=1;2",
                            u"Loc3=0", u"Loc4=36;204", u"Lib5= x", u"Loc63=9", u"Lib64=never"}
                      .Build());
    EXPECT_EQ(Slot(r, 0).strLabel, u"");
    EXPECT_EQ(Slot(r, 1).strLabel, u"Upper right");
    EXPECT_EQ(Slot(r, 2).strLabel, u"Maxilla,Mandible");
    EXPECT_EQ(Slot(r, 3).strLabel, u"");
    EXPECT_EQ(Slot(r, 4).strLabel, u"36,DUVEDOzovo");
    EXPECT_EQ(Slot(r, 5).strLabel, u" x"); // the blank after "=" belongs to the label
    EXPECT_EQ(Slot(r, 63).strLabel, u"Panoramic");
}

// A BoxN line in [ALERTS] sets bAlert only while TypeFluo holds a slot of zero or more; 70 counts
// even though no slot 70 exists. Of the values, "1" and "1 " set the flag, while "01" and "true"
// do not.
TEST(LoadRecords, AlertsOnlyWhileAViewerSlotIsNamed) {
    TempDir dir;
    const std::initializer_list<std::u16string_view> alerts = {u"[ALERTS]", u"Box5=1", u"Box2=01",
                                                               u"Box3=true", u"Box4=1 "};
    // With no [FMS] TypeFluo line, the viewer slot stays at -1, so slot 5's alert is ignored.
    const qxv::FileRecords none = Load(dir, QxvWriter(alerts).Build());
    EXPECT_FALSE(Slot(none, 5).bAlert);

    for (const std::u16string_view viewer : {u"TypeFluo=0", u"TypeFluo=70"}) {
        QxvWriter writer{u"[FMS]", viewer};
        for (const std::u16string_view line : alerts) {
            writer.Line(line);
        }
        const qxv::FileRecords r = Load(dir, writer.Build());
        EXPECT_TRUE(Slot(r, 5).bAlert) << Show(viewer);
        EXPECT_TRUE(Slot(r, 4).bAlert);
        EXPECT_FALSE(Slot(r, 2).bAlert);
        EXPECT_FALSE(Slot(r, 3).bAlert);
    }
    // An explicit negative viewer slot disables alerts just as the default does.
    const qxv::FileRecords negative =
        Load(dir, QxvWriter{u"[FMS]", u"TypeFluo=-1", u"[ALERTS]", u"Box5=1"}.Build());
    EXPECT_FALSE(Slot(negative, 5).bAlert);
}

// Every BoxN in [COMMENT] gives its slot text, whatever TText says. Tabs pair up from the left, so
// "c\t\t\td" becomes "c", CRLF, then one tab and "d". A key not of the BoxN form, such as Comment,
// sets no slot.
TEST(LoadRecords, TextsOfEverySlot) {
    TempDir dir;
    const qxv::FileRecords r =
        Load(dir, QxvWriter{u"[FMS]", u"TText=1", u"[COMMENT]", u"Box0=a\t\tb", u"Box7=c\t\t\td",
                            u"Comment=not a slot"}
                      .Build());
    EXPECT_EQ(Slot(r, 0).strText, u"a\r\nb");
    EXPECT_EQ(Slot(r, 7).strText, u"c\r\n\td"); // image slots get their text too
    EXPECT_EQ(Slot(r, 1).strText, u"");
}

// The header before the marker is 3 + 7 + 10 UTF-16 units: BOM and CRLF, "[FMS]" and CRLF, and
// "ImgSize0=2". That makes p = 40 bytes, and the payload starts after the 14-byte marker. Text
// after the marker, including "ImgSize1=9", is payload and never read as a key.
TEST(LoadRecords, MarkerInsideTheHeaderStartsThePayload) {
    TempDir dir;
    // "ImgSize0=2" before the marker; what follows the marker, though text, is payload.
    const Bytes file = qxvtest::Utf16Le(u"\ufeff\r\n[FMS]\r\nImgSize0=2<<END>>AB\r\nImgSize1=9");
    const qxv::FileRecords r = Load(dir, file);
    const std::uint64_t p = 2 * (3 + 7 + 10);
    EXPECT_EQ(r.payloadOffset, p + 14);
    EXPECT_EQ(Slot(r, 0).images, (Spans{{p + 14, 2}}));
    EXPECT_EQ(Slot(r, 1).images, Spans{});
}

// Slot 0 keeps 50 spans, but all 55 sizes of 3 advance the position, so slot 1 starts at 55 × 3 =
// 165.
TEST(LoadRecords, MoreThanFiftyImagesKeepLaterSlotsAligned) {
    TempDir dir;
    const Bytes file = QxvWriter{u"[FMS]", u"ImgSize0=" + Repeat(u"3;", 55), u"ImgSize1=4"}
                           .Payload(qxvtest::Blob(200, 5))
                           .Build();
    const qxv::FileRecords r = Load(dir, file);
    EXPECT_EQ(Slot(r, 0).images.size(), 50u);
    EXPECT_EQ(Slot(r, 1).images, (Spans{{*r.payloadOffset + 165, 4}}));
}

// Loading is repeatable, and slot 0's alert is set because TypeFluo=0 names a viewer slot.
TEST(LoadRecords, SameFileTwiceGivesTheSameRecords) {
    TempDir dir;
    const Bytes file = QxvWriter{u"[FMS]",  u"Visible=1", u"TypeFluo=0", u"ImgSize0=3",
                                 u"Loc0=9", u"[ALERTS]",  u"Box0=1"}
                           .Payload(qxvtest::Blob(3, 1))
                           .Build();
    const qxv::FileRecords a = Load(dir, file);
    const qxv::FileRecords b = Load(dir, file);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(Slot(a, i).strLabel, Slot(b, i).strLabel);
        EXPECT_EQ(Slot(a, i).images, Slot(b, i).images);
        EXPECT_EQ(Slot(a, i).bAlert, Slot(b, i).bAlert);
    }
    EXPECT_TRUE(Slot(a, 0).bAlert);
}

// MaskHasSlot tests bit n of the signed 64-bit mask. Slot 63 is the sign bit, so -1 has it and
// INT64_MAX lacks only that one.
TEST(SlotMask, Slot63IsTheSignBit) {
    EXPECT_TRUE(qxv::MaskHasSlot(-1, 63));
    EXPECT_TRUE(qxv::MaskHasSlot(-1, 0));
    EXPECT_FALSE(qxv::MaskHasSlot(INT64_MAX, 63));
    EXPECT_TRUE(qxv::MaskHasSlot(INT64_MAX, 62));
    EXPECT_TRUE(qxv::MaskHasSlot(4, 2));
    EXPECT_FALSE(qxv::MaskHasSlot(4, 1));
}

} // namespace
