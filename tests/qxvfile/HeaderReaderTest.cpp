// CFileStatut: lookups on real files, every one checked against the literal scan as well.
#include "CFileStatut.h"
#include "QxvWriter.h"

#include "Printing.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qxvtest::Bytes;
using qxvtest::LiteralHeader;
using qxvtest::QxvWriter;
using qxvtest::TempDir;

namespace {

// Captures the file-error messages for the test's lifetime.
class Messages {
public:
    // Installs a reporter callback that appends each message to shown and answers 1.
    Messages()
        : m_scope([this](const std::string& message, unsigned) {
              shown.push_back(message);
              return 1;
          }) {}
    std::vector<std::string> shown;

private:
    // The reporter stays installed while this member lives. A Messages object must therefore
    // outlive every lookup whose reports the test checks.
    CFileErrorReporterScope m_scope;
};

// One lookup through a fresh reader on the file, after checking that the literal scan agrees.
std::u16string LookUp(const TempDir& dir, const Bytes& file, std::u16string_view section,
                      std::u16string_view key) {
    // Every call overwrites the same file. A fresh CFileStatut per call is needed because a reader
    // keeps the first header it read and ignores the path from then on, as
    // KeepsItsCacheWhateverHappensToTheFile shows.
    const fs::path path = dir / "case.qxv";
    qxvtest::WriteBytes(path, file);
    CFileStatut reader;
    std::u16string value = reader.GetKeyValue(path, section, key);
    // The literal scan reads the same bytes, so each table case also checks that the two lookups
    // agree.
    EXPECT_EQ(value, LiteralHeader(file).KeyValue(section, key))
        << "index and literal scan disagree on " << Show(section) << " " << Show(key);
    return value;
}

// lines become header lines in order through QxvWriter::Line, and section and key are passed to
// GetKeyValue exactly as written.
struct LookupCase {
    const char* name;
    std::vector<std::u16string_view> lines;
    std::u16string_view section;
    std::u16string_view key;
    std::u16string_view expected;
};

class HeaderLookup : public testing::TestWithParam<LookupCase> {};

// The payload after the marker holds an [FMS] section with Visible=99 and Lib1=payload. No case
// expects either value, so seeing one means the lookup read past the marker. An empty messages
// list shows that no case reports an error.
TEST_P(HeaderLookup, FindsTheLastMatchInItsSections) {
    const LookupCase& c = GetParam();
    QxvWriter writer;
    for (const std::u16string_view line : c.lines) {
        writer.Line(line);
    }
    writer.Payload(qxvtest::Utf16Le(u"\n[FMS]\nVisible=99\nLib1=payload\n"));
    TempDir dir;
    Messages messages;
    EXPECT_EQ(LookUp(dir, writer.Build(), c.section, c.key), c.expected);
    EXPECT_TRUE(messages.shown.empty());
}

// A trimmed line equal to the section argument, ignoring ASCII case, opens a section, even without
// brackets, and any line starting with "[" closes it. The key is matched, ASCII case ignored, at
// the start of a trimmed line, and the value is the rest of that line. For example, the key "Back"
// on "Back=5" gives "=5", and the empty key matches every line, so the last line, "x", wins. The
// last match over all sections of that name wins.
const LookupCase kLookups[] = {
    {"plain", {u"[FMS]", u"Visible=3"}, u"[FMS]", u"Visible=", u"3"},
    {"missing_key", {u"[FMS]", u"Visible=3"}, u"[FMS]", u"TText=", u""},
    {"missing_section", {u"[FMS]", u"Visible=3"}, u"[COMMENT]", u"Visible=", u""},
    {"empty_value", {u"[FMS]", u"Back="}, u"[FMS]", u"Back=", u""},
    {"key_is_matched_with_its_equals", {u"[FMS]", u"Box10=5", u"Box1=7"}, u"[FMS]", u"Box1=", u"7"},
    {"longer_key_alone_is_no_match", {u"[FMS]", u"Box10=5"}, u"[FMS]", u"Box1=", u""},
    {"blank_before_equals_is_no_key", {u"[FMS]", u"Lib1 =x"}, u"[FMS]", u"Lib1=", u""},
    {"lib1_and_lib10_differ", {u"[FMS]", u"Lib1=a", u"Lib10=b"}, u"[FMS]", u"Lib1=", u"a"},
    {"section_case_ignored", {u"[fms]", u"Visible=3"}, u"[FMS]", u"Visible=", u"3"},
    {"key_case_ignored", {u"[FMS]", u"ttext=2"}, u"[FMS]", u"TText=", u"2"},
    {"value_case_kept", {u"[FMS]", u"Lib1=MaXiLLa"}, u"[FMS]", u"lib1=", u"MaXiLLa"},
    {"non_ascii_case_not_folded", {u"[FMS\u00c9]", u"a=1"}, u"[FMS\u00e9]", u"a=", u""},
    {"non_ascii_exact", {u"[FMS\u00c9]", u"\u00e9=1"}, u"[FMS\u00c9]", u"\u00e9=", u"1"},
    {"later_section_wins",
     {u"[FMS]", u"Back=1", u"[COMMENT]", u"Back=2", u"[FMS]", u"Back=3"},
     u"[FMS]",
     u"Back=",
     u"3"},
    {"earlier_section_counts",
     {u"[FMS]", u"Back=1", u"[FMS]", u"Visible=2"},
     u"[FMS]",
     u"Back=",
     u"1"},
    {"last_in_one_section_wins", {u"[FMS]", u"Back=1", u"Back=2"}, u"[FMS]", u"Back=", u"2"},
    {"same_section_twice_in_a_row", {u"[FMS]", u"[FMS]", u"Back=2"}, u"[FMS]", u"Back=", u"2"},
    {"key_above_first_section", {u"Back=1", u"[FMS]"}, u"[FMS]", u"Back=", u""},
    {"other_section_not_read", {u"[COMMENT]", u"Back=1"}, u"[FMS]", u"Back=", u""},
    {"any_bracket_line_ends", {u"[FMS]", u"[", u"Back=1"}, u"[FMS]", u"Back=", u""},
    {"malformed_header_ends", {u"[FMS] x", u"Back=1"}, u"[FMS]", u"Back=", u""},
    {"malformed_header_inside", {u"[FMS]", u"[FMS] x", u"Back=1"}, u"[FMS]", u"Back=", u""},
    {"indented_bracket_ends", {u"[FMS]", u"   [x]", u"Back=1"}, u"[FMS]", u"Back=", u""},
    {"header_with_blanks_around", {u"  [FMS]\t", u"Back=1"}, u"[FMS]", u"Back=", u"1"},
    {"blanks_around_line", {u"[FMS]", u"   Lib3=left   "}, u"[FMS]", u"Lib3=", u"left"},
    {"blank_after_equals_kept", {u"[FMS]", u"Lib3= left"}, u"[FMS]", u"Lib3=", u" left"},
    {"trailing_tabs_lost", {u"[COMMENT]", u"Box1=a\t\t"}, u"[COMMENT]", u"Box1=", u"a"},
    {"inner_tabs_kept", {u"[COMMENT]", u"Box1=a\t\tb"}, u"[COMMENT]", u"Box1=", u"a\t\tb"},
    {"equals_in_value", {u"[FMS]", u"Lib1=a=b"}, u"[FMS]", u"Lib1=", u"a=b"},
    {"empty_lines_skipped", {u"[FMS]", u"", u"  ", u"Back=5"}, u"[FMS]", u"Back=", u"5"},
    {"section_argument_not_trimmed", {u"[FMS]", u"Back=5"}, u"[FMS] ", u"Back=", u""},
    {"key_without_equals", {u"[FMS]", u"Backdrop=1", u"Back=5"}, u"[FMS]", u"Back", u"=5"},
    {"empty_key_takes_last_line", {u"[FMS]", u"Back=5", u"x"}, u"[FMS]", u"", u"x"},
    {"key_with_two_equals", {u"[FMS]", u"a=b=c"}, u"[FMS]", u"a=b=", u"c"},
    {"bare_equals_key", {u"[FMS]", u"=7"}, u"[FMS]", u"=", u"7"},
    {"section_without_brackets",
     {u"FMS", u"Back=5", u"[X]", u"FMS", u"Back=6"},
     u"fms",
     u"Back=",
     u"6"},
    {"unbracketed_section_line_inside_others", {u"[A]", u"S", u"k=1"}, u"S", u"k=", u"1"},
    {"empty_section_never_matches", {u"", u"k=1"}, u"", u"k=", u""},
    {"marker_in_header_ends_it", {u"[FMS]", u"Back=1<<END>>", u"Back=2"}, u"[FMS]", u"Back=", u"1"},
    {"lone_surrogate_value", {u"[FMS]", u"Lib1=a\xd800z"}, u"[FMS]", u"Lib1=", u"a\xd800z"},
    {"lone_surrogate_key", {u"[FMS]", u"\xdc00=1"}, u"[FMS]", u"\xdc00=", u"1"},
    {"gigantic_value",
     {u"[FMS]", u"Visible=99999999999999999999999"},
     u"[FMS]",
     u"Visible=",
     u"99999999999999999999999"},
};

// Names each instance after its case's name field, so a failure names the case that broke.
INSTANTIATE_TEST_SUITE_P(Table, HeaderLookup, testing::ValuesIn(kLookups),
                         [](const testing::TestParamInfo<LookupCase>& info) {
                             return std::string(info.param.name);
                         });

// Byte-level layouts that the writer's lines cannot express.
TEST(HeaderBytes, FirstLineHoldsTheByteOrderMark) {
    TempDir dir;
    // A header glued to the byte-order mark is not recognised: the mark is no white space.
    EXPECT_EQ(
        LookUp(dir, qxvtest::Utf16Le(u"\ufeff[FMS]\r\nBack=1\r\n<<END>>"), u"[FMS]", u"Back="),
        u"");
    // Without a byte-order mark, line 0 is an ordinary line.
    EXPECT_EQ(LookUp(dir, qxvtest::Utf16Le(u"[FMS]\nBack=1\n<<END>>"), u"[FMS]", u"Back="), u"1");
}

TEST(HeaderBytes, LineBreakIsLfAlone) {
    TempDir dir;
    EXPECT_EQ(
        LookUp(dir, QxvWriter{u"[FMS]", u"Back=1"}.LineBreak(u"\n").Build(), u"[FMS]", u"Back="),
        u"1");
    // CR alone does not break a line: "[FMS]\rBack=1" is one line.
    EXPECT_EQ(
        LookUp(dir, QxvWriter{u"[FMS]", u"Back=1"}.LineBreak(u"\r").Build(), u"[FMS]", u"Back="),
        u"");
}

TEST(HeaderBytes, NoMarkerReadsToTheEnd) {
    TempDir dir;
    EXPECT_EQ(LookUp(dir, QxvWriter{u"[FMS]", u"Back=1"}.NoMarker().Build(), u"[FMS]", u"Back="),
              u"1");
    // Without a marker the text runs to the end of the file, so "12" on a last line with no break
    // is still read.
    Bytes bytes = qxvtest::Utf16Le(u"\ufeff\r\n[FMS]\r\nBack=12");
    EXPECT_EQ(LookUp(dir, bytes, u"[FMS]", u"Back="), u"12");
}

TEST(HeaderBytes, AZeroUnitEndsTheText) {
    TempDir dir;
    Bytes bytes = qxvtest::Utf16Le(u"\ufeff\r\n[FMS]\r\nBack=12");
    // Two zero bytes form a U+0000 unit. The text ends there, so Back=12 before it is found and
    // Visible=3 after it is not.
    bytes.insert(bytes.end(), {0, 0});
    const Bytes tail = qxvtest::Utf16Le(u"\r\nVisible=3\r\n<<END>>");
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    EXPECT_EQ(LookUp(dir, bytes, u"[FMS]", u"Back="), u"12");
    EXPECT_EQ(LookUp(dir, bytes, u"[FMS]", u"Visible="), u"");
}

TEST(HeaderBytes, OddLengthLastByteIsAUnit) {
    TempDir dir;
    Bytes bytes = qxvtest::Utf16Le(u"\ufeff\r\n[FMS]\r\nBack=1");
    bytes.push_back('7'); // the last byte with a zero high byte: "7"
    EXPECT_EQ(LookUp(dir, bytes, u"[FMS]", u"Back="), u"17");
}

TEST(HeaderBytes, EmptyAndTinyFiles) {
    TempDir dir;
    // The inputs are no bytes, one lone byte, a bare byte-order mark, a lone "[" byte and one zero
    // unit. None of them holds an [FMS] line.
    for (const Bytes& bytes : {Bytes{}, Bytes{0xFF}, Bytes{0xFF, 0xFE}, Bytes{'['}, Bytes{0, 0}}) {
        EXPECT_EQ(LookUp(dir, bytes, u"[FMS]", u"Back="), u"");
    }
}

TEST(HeaderBytes, MarkerAcrossReadChunksAndLargeHeaders) {
    TempDir dir;
    // The reader reads 64 KiB at a time and stops after the marker. The marker starts at byte
    // 40 + 2 * length of the long line: move it from just before to just after byte 65536.
    for (int shift = -2; shift <= 8; ++shift) {
        // With length 32742 the 14-byte marker starts at 40 + 2 × 32742 = 65524. A shift of −2
        // puts it at 65520 to 65534, just before 65536, −1 ends it exactly at 65536, and 8 starts
        // it at 65540, past the boundary.
        const std::size_t length = 32742 + static_cast<std::size_t>(shift);
        std::u16string filler = u"Lib0=";
        filler.append(length - filler.size(), u'x');
        QxvWriter writer{u"[FMS]", filler, u"Back=9"};
        writer.Payload(qxvtest::Utf16Le(u"\r\nBack=payload\r\n"));
        const Bytes bytes = writer.Build();
        // The 14 bytes are the seven marker units and the 32 bytes are the sixteen units of the
        // payload line.
        ASSERT_EQ(bytes.size(), 40 + 2 * length + 14 + 32);
        EXPECT_EQ(LookUp(dir, bytes, u"[FMS]", u"Back="), u"9") << shift;
        // "Lib0=" is five units, so the value is the rest of the filler line.
        EXPECT_EQ(LookUp(dir, bytes, u"[FMS]", u"Lib0=").size(), length - 5) << shift;
    }
}

TEST(HeaderReader, NamedLookups) {
    TempDir dir;
    const fs::path path = dir / "a.qxv";
    QxvWriter{u"[FMS]",         u"Visible=-1",    u"Lib4=Upper", u"Pos2=10;20;30;40",
              u"Pos3=10;20",    u"ImgSize1=1;2",  u"[FMS_2]",    u"Visible=7",
              u"Pos2=1;2;3;4",  u"Lib4=not read", u"[COMMENT]",  u"Comment=all\t\tof it",
              u"Box5=a\t\t\tb", u"[ALERTS]",      u"Box4=1   ",  u"Box6= 1",
              u"Box7=01",       u"Box8=true",     u"Box9=1x"}
        .Save(path);
    CFileStatut reader;
    EXPECT_EQ(reader.GetFmsValue(path, u"ImgSize1"), u"1;2");
    EXPECT_EQ(reader.GetFmsInt64(path, u"Visible"), -1);
    // The third argument selects the section [FMS_n]. Slot 2 reads Visible=7 from [FMS_2], and
    // slot 1 reads the absent [FMS_1], which gives 0.
    EXPECT_EQ(reader.GetFmsInt64(path, u"Visible", 2), 7);
    EXPECT_EQ(reader.GetFmsInt64(path, u"Visible", 1), 0);
    // The result is "Upper" and not "not read". [FMS_2] is a different section from [FMS], so its
    // later Lib4 does not override.
    EXPECT_EQ(reader.GetLib(path, 4), u"Upper");
    EXPECT_EQ(reader.GetLib(path, 5), u"");
    EXPECT_EQ(reader.GetPos(path, 2), (qxv::QxvRect{10, 20, 30, 40}));
    EXPECT_EQ(reader.GetPos(path, 2, 2), (qxv::QxvRect{1, 2, 3, 4}));
    // Pos3 lists only two numbers, so the last two fields of the rect stay 0.
    EXPECT_EQ(reader.GetPos(path, 3), (qxv::QxvRect{10, 20, 0, 0}));
    EXPECT_EQ(reader.GetPos(path, 9), (qxv::QxvRect{}));
    // −1 reads the Comment key, and n reads Boxn in [COMMENT]. Each pair of tabs in the value
    // becomes CR LF, so three tabs give CR LF followed by one tab.
    EXPECT_EQ(reader.GetCommentText(path, -1), u"all\r\nof it");
    EXPECT_EQ(reader.GetCommentText(path, 5), u"a\r\n\tb");
    EXPECT_EQ(reader.GetCommentText(path, 6), u"");
    // "1   " counts as an alert once its trailing blanks are cut. " 1", "01", "true" and "1x" do
    // not count, nor does the absent Box10.
    EXPECT_TRUE(reader.HasAlert(path, 4));
    EXPECT_FALSE(reader.HasAlert(path, 6));
    EXPECT_FALSE(reader.HasAlert(path, 7));
    EXPECT_FALSE(reader.HasAlert(path, 8));
    EXPECT_FALSE(reader.HasAlert(path, 9));
    EXPECT_FALSE(reader.HasAlert(path, 10));
}

TEST(HeaderReader, KeepsItsCacheWhateverHappensToTheFile) {
    TempDir dir;
    const fs::path path = dir / "a.qxv";
    QxvWriter{u"[FMS]", u"Back=5"}.Save(path);
    CFileStatut reader;
    EXPECT_FALSE(reader.IsCached());
    EXPECT_EQ(reader.GetFmsValue(path, u"Back"), u"5");
    EXPECT_TRUE(reader.IsCached());
    EXPECT_FALSE(reader.IsOpen()); // never held open between lookups

    // Rewriting, renaming and deleting the file below all leave the cached value "5" in place.
    QxvWriter{u"[FMS]", u"Back=6"}.Save(path);
    EXPECT_EQ(reader.GetFmsValue(path, u"Back"), u"5");
    fs::rename(path, dir / "b.qxv");
    EXPECT_EQ(reader.GetFmsValue(path, u"Back"), u"5");
    fs::remove(dir / "b.qxv");
    EXPECT_EQ(reader.GetFmsValue(dir / "elsewhere.qxv", u"Back"), u"5"); // path ignored now
    EXPECT_FALSE(fs::exists(dir / "elsewhere.qxv"));
}

// A reader whose clock advances one second per reading, starting just before the 32-bit tick
// count wraps, and that does not pause between attempts.
class FakeClockReader : public CFileStatut {
public:
    // 0xFFFFF000 is 4096 below 2^32, so the sixth reading wraps to 904. In 32-bit arithmetic 904 −
    // 0xFFFFF000 is 5000, so the ten-second limit is reached only when the elapsed time is taken
    // as a wrapped difference.
    mutable std::uint32_t now = 0xFFFFF000u;
    int pauses = 0;

protected:
    std::uint32_t TickCount() const override {
        const std::uint32_t tick = now;
        now += 1000;
        return tick;
    }
    // Counts pauses instead of sleeping, so ten seconds of retries take no real time.
    void PauseBeforeRetry() override { ++pauses; }
};

TEST(HeaderReader, OpenFailureRetriesForTenSecondsReportsAndCachesNothing) {
    TempDir dir;
    // The folder does not exist, so every open attempt fails.
    const fs::path path = dir / "no such folder" / "a.qxv";
    Messages messages;
    FakeClockReader reader;
    EXPECT_EQ(reader.GetFmsValue(path, u"Visible"), u"");
    // Attempts at 1 s, 2 s, ... 11 s after the start: the 11th is more than 10 s, so it stops.
    EXPECT_EQ(reader.pauses, 10);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], path.string() + " was not found.");
    EXPECT_FALSE(reader.IsCached());

    // Every further lookup tries again, waits again and reports again.
    EXPECT_EQ(reader.GetLib(path, 0), u"");
    EXPECT_FALSE(reader.HasAlert(path, 0));
    EXPECT_EQ(reader.GetPos(path, 0), (qxv::QxvRect{}));
    // Each of the three further lookups adds ten pauses, for 10 + 3 × 10 = 40. Each one also adds
    // a message, for four in all.
    EXPECT_EQ(reader.pauses, 40);
    EXPECT_EQ(messages.shown.size(), 4u);
}

// A viewer that never writes leaves nothing behind: a file that vanished is reported as
// missing, and not made again, empty, by looking it up.
TEST(HeaderReader, NeverCreatesAMissingFile) {
    TempDir dir;
    // The folder exists, so opening with a create mode would leave new.qxv behind, and the check
    // on the next line would catch it.
    const fs::path path = dir / "new.qxv";
    Messages messages;
    FakeClockReader reader;
    EXPECT_EQ(reader.GetFmsValue(path, u"Visible"), u"");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(reader.IsCached());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], path.string() + " was not found.");
}

TEST(HeaderReader, OpenFailureOnAFolderSaysItIsAFolder) {
    TempDir dir;
    Messages messages;
    FakeClockReader reader;
    // A folder fails in the same retry loop, and the report names the cause. GetFmsInt64 gives 0
    // for the missing value.
    EXPECT_EQ(reader.GetFmsInt64(dir.path(), u"Visible"), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], dir.path().string() + " is a folder.");
}

TEST(HeaderReader, OpenSucceedsAtOnceWithoutWaiting) {
    TempDir dir;
    QxvWriter{u"[FMS]"}.Save(dir / "a.qxv");
    FakeClockReader reader;
    // The file exists, so the first attempt succeeds and no pause is taken.
    EXPECT_TRUE(reader.Open(dir / "a.qxv", CFileStatut::kOpenFlags));
    EXPECT_EQ(reader.pauses, 0);
}

TEST(HeaderReader, GivesUpAfterTenSecondsOfRealTime) {
    TempDir dir;
    Messages messages;
    CFileStatut reader;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.GetFmsValue(dir / "missing folder" / "a.qxv", u"Visible"), u"");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The real clock and the real pause run the whole retry loop once. The 12-second bound shows
    // that it stops soon after the limit instead of going on.
    EXPECT_GE(elapsed, std::chrono::milliseconds(10000));
    EXPECT_LT(elapsed, std::chrono::milliseconds(12000));
    EXPECT_EQ(messages.shown.size(), 1u);
}

} // namespace
