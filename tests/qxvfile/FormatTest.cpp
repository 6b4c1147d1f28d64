// Lenient numbers, rectangles, byte counts, comment texts and the small text helpers.
#include "QxvFormat.h"

#include "Printing.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

using namespace qxv;

namespace {

// One row of the table: the text, and the values expected from the 64-bit and 32-bit readers.
struct NumberCase {
    std::u16string_view text;
    std::int64_t int64;
    std::int32_t int32;
};

class LenientNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(LenientNumbers, ReadTheSameWayAt32And64Bits) {
    // Show renders the text in the failure message, since raw UTF-16 would not print readably.
    EXPECT_EQ(ReadInt64(GetParam().text), GetParam().int64) << Show(GetParam().text);
    EXPECT_EQ(ReadInt32(GetParam().text), GetParam().int32) << Show(GetParam().text);
}

// Out-of-range values saturate, not wrap: "2147483648" reads as INT32_MAX at 32 bits but exactly
// at 64 bits, and anything past INT64 clamps to INT64_MAX or INT64_MIN. Only the six ASCII
// white-space characters are skipped before the sign.
INSTANTIATE_TEST_SUITE_P(
    Table, LenientNumbers,
    testing::Values(NumberCase{u"", 0, 0}, NumberCase{u"0", 0, 0}, NumberCase{u"42", 42, 42},
                    NumberCase{u"+42", 42, 42}, NumberCase{u"-42", -42, -42},
                    NumberCase{u" \t\r\n\v\f7", 7, 7}, // leading white space
                    NumberCase{u"12x", 12, 12},        // stops at the first non-digit
                    NumberCase{u"12 3", 12, 12}, NumberCase{u"0x3", 0, 0}, NumberCase{u"abc", 0, 0},
                    NumberCase{u"-", 0, 0}, NumberCase{u"+-5", 0, 0}, NumberCase{u"- 5", 0, 0},
                    NumberCase{u"007", 7, 7},
                    NumberCase{u"\u00a05", 0, 0}, // no-break space is no white space
                    NumberCase{u"\ufeff5", 0, 0}, // nor is the byte-order mark
                    NumberCase{u"\uff15", 0, 0},  // fullwidth digit is no digit
                    NumberCase{u"2147483647", 2147483647, INT32_MAX},
                    NumberCase{u"2147483648", 2147483648LL, INT32_MAX},
                    NumberCase{u"-2147483648", -2147483648LL, INT32_MIN},
                    NumberCase{u"-2147483649", -2147483649LL, INT32_MIN},
                    NumberCase{u"9223372036854775807", INT64_MAX, INT32_MAX},
                    NumberCase{u"9223372036854775808", INT64_MAX, INT32_MAX},
                    NumberCase{u"-9223372036854775808", INT64_MIN, INT32_MIN},
                    NumberCase{u"-9223372036854775809", INT64_MIN, INT32_MIN},
                    NumberCase{u"99999999999999999999999999999999999999", INT64_MAX, INT32_MAX},
                    NumberCase{u"-99999999999999999999999999999999999999x", INT64_MIN, INT32_MIN},
                    NumberCase{u"-0", 0, 0}),
    [](const testing::TestParamInfo<NumberCase>& info) {
        // Index names, because texts such as "+42" or "-" contain characters a test name may not
        // hold.
        return "case" + std::to_string(info.index);
    });

TEST(LenientNumbers, ReportWhatTheyConsumed) {
    std::size_t used = 99;
    // "  -12;5" consumes 5 units: two blanks, the sign and two digits, stopping at ';'.
    EXPECT_EQ(ReadInt32(u"  -12;5", &used), -12);
    EXPECT_EQ(used, 5u);
    // No digit means nothing was consumed: used is 0 even though the blank before ';' was skipped,
    // and a lone sign counts the same.
    EXPECT_EQ(ReadInt32(u" ;", &used), 0);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(ReadInt64(u"+", &used), 0);
    EXPECT_EQ(used, 0u);
}

struct RectCase {
    std::u16string_view text;
    QxvRect rect;
};

class Rectangles : public testing::TestWithParam<RectCase> {};

// Fields are read leniently, left to right, and reading stops at the first field that is not
// directly followed by ';'. Fields that were not reached stay 0; a value too large for a field
// saturates to INT32_MAX or INT32_MIN.
TEST_P(Rectangles, ReadUpToTheFirstMismatch) {
    EXPECT_EQ(ReadRect(GetParam().text), GetParam().rect) << Show(GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Rectangles,
    testing::Values(RectCase{u"", {}}, RectCase{u"1;2;3;4", {1, 2, 3, 4}},
                    RectCase{u"10;20", {10, 20, 0, 0}},
                    RectCase{u"10 ;20;30;40", {10, 0, 0, 0}},         // ";" must follow directly
                    RectCase{u" 10; 20;\t30;  40", {10, 20, 30, 40}}, // blanks before numbers
                    RectCase{u"-5;+6;-7;8", {-5, 6, -7, 8}}, RectCase{u"1;2;3;4;5", {1, 2, 3, 4}},
                    RectCase{u"1;2;3;4x", {1, 2, 3, 4}}, RectCase{u"1;;3;4", {1, 0, 0, 0}},
                    RectCase{u"a;2;3;4", {}}, RectCase{u"1,2,3,4", {1, 0, 0, 0}},
                    RectCase{u"99999999999;-99999999999;1;1", {INT32_MAX, INT32_MIN, 1, 1}},
                    RectCase{u"1;2;3;", {1, 2, 3, 0}}, RectCase{u"1;2;3", {1, 2, 3, 0}}),
    [](const testing::TestParamInfo<RectCase>& info) {
        return "case" + std::to_string(info.index);
    });

TEST(ByteCounts, AreTheLow32BitsOfThe64BitReading) {
    EXPECT_EQ(ReadByteCount(u"420"), 420u);
    EXPECT_EQ(ReadByteCount(u" 380"), 380u);
    EXPECT_EQ(ReadByteCount(u"0"), 0u);
    EXPECT_EQ(ReadByteCount(u"x"), 0u);
    // "-1" reads as -1, whose low 32 bits are 0xFFFFFFFF. 4294967296 is 2^32, so its low bits are
    // 0, and 4294967297 gives 1.
    EXPECT_EQ(ReadByteCount(u"-1"), 0xFFFFFFFFu);
    EXPECT_EQ(ReadByteCount(u"4294967296"), 0u);
    EXPECT_EQ(ReadByteCount(u"4294967297"), 1u);
    // The 64-bit reading saturates to INT64_MAX, whose low 32 bits are all ones.
    EXPECT_EQ(ReadByteCount(u"99999999999999999999"), 0xFFFFFFFFu); // saturated, then cut
}

// Items are split at ';' and empty items are dropped; blanks are kept as part of an item, so " 2 "
// and " " survive.
TEST(ListItems, SkipEmptyItems) {
    auto items = [](std::u16string_view list) {
        std::vector<std::u16string> out;
        ForEachListItem(list, [&](std::u16string_view item) { out.emplace_back(item); });
        return out;
    };
    using V = std::vector<std::u16string>;
    EXPECT_EQ(items(u""), V{});
    EXPECT_EQ(items(u";;;"), V{});
    EXPECT_EQ(items(u"100;;200;"), (V{u"100", u"200"}));
    EXPECT_EQ(items(u";1; 2 ;"), (V{u"1", u" 2 "}));
    EXPECT_EQ(items(u" "), V{u" "});
}

struct TabCase {
    std::u16string_view in;
    std::u16string_view out;
};

class TabPairs : public testing::TestWithParam<TabCase> {};

TEST_P(TabPairs, BecomeLineBreaks) {
    EXPECT_EQ(TabPairsToCrLf(std::u16string(GetParam().in)), GetParam().out);
}

// Tab pairs are replaced left to right, so an odd tab stays: three tabs become "\r\n\t" and four
// become two line breaks.
INSTANTIATE_TEST_SUITE_P(Table, TabPairs,
                         testing::Values(TabCase{u"", u""}, TabCase{u"\t", u"\t"},
                                         TabCase{u"a\tb", u"a\tb"}, TabCase{u"a\t\tb", u"a\r\nb"},
                                         TabCase{u"a\t\t\tb", u"a\r\n\tb"},
                                         TabCase{u"a\t\t\t\tb", u"a\r\n\r\nb"},
                                         TabCase{u"\t\t", u"\r\n"}, TabCase{u"\t\t\t", u"\r\n\t"}),
                         [](const testing::TestParamInfo<TabCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(HeaderText, TrimsOnlyTheSixWhiteSpaceCharacters) {
    // Space, tab, CR, LF, VT and FF are trimmed from both ends; the byte-order mark and the
    // no-break space are kept.
    EXPECT_EQ(TrimHeaderSpace(u" \t\r\n\v\fa b\f\v\n\r\t "), u"a b");
    EXPECT_EQ(TrimHeaderSpace(u"\ufeff[FMS]"), u"\ufeff[FMS]");
    EXPECT_EQ(TrimHeaderSpace(u"\u00a0x\u00a0"), u"\u00a0x\u00a0");
    EXPECT_EQ(TrimHeaderSpace(u"   "), u"");
}

TEST(HeaderText, FoldsOnlyAsciiLetters) {
    // Only A-Z and a-z are folded; a trailing blank makes strings unequal, and a prefix longer
    // than the text never matches.
    EXPECT_TRUE(EqualsNoCase(u"[fms]", u"[FMS]"));
    EXPECT_TRUE(EqualsNoCase(u"TTEXT=", u"ttext="));
    EXPECT_FALSE(EqualsNoCase(u"[\u00e9]", u"[\u00c9]")); // é and É differ
    EXPECT_FALSE(EqualsNoCase(u"[FMS]", u"[FMS] "));
    EXPECT_TRUE(StartsWithNoCase(u"lib10=7", u"LIB10="));
    EXPECT_FALSE(StartsWithNoCase(u"Lib10=7", u"Lib1="));
    EXPECT_FALSE(StartsWithNoCase(u"Lib", u"Lib1="));
    EXPECT_EQ(FoldedCopy(u"AZaz@[`{\u00c0"), u"azaz@[`{\u00c0");
}

TEST(DecimalText, WritesLikePercentD) {
    EXPECT_EQ(DecimalText(0), u"0");
    EXPECT_EQ(DecimalText(63), u"63");
    EXPECT_EQ(DecimalText(-5), u"-5");
    // INT64_MIN prints in full, with no overflow from negating it.
    EXPECT_EQ(DecimalText(INT64_MIN), u"-9223372036854775808");
}

TEST(NumberedKey, IsTheNameTheDecimalNumberAndAnEqualsSign) {
    const struct {
        std::u16string_view name;
        std::int64_t number;
        std::u16string_view key;
    } cases[] = {
        {u"Lib", 0, u"Lib0="},
        {u"ImgSize", 63, u"ImgSize63="},
        {u"Box", -5, u"Box-5="},
        {u"Pos", INT64_MIN, u"Pos-9223372036854775808="},
        {u"Pos", INT64_MAX, u"Pos9223372036854775807="},
        {u"", 7, u"7="},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, u"ABCDEFGHIJKLMNOP1="}, // a name cut to 16 units
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberedKey(c.name, c.number).View(), c.key) << c.number;
    }
}

} // namespace
