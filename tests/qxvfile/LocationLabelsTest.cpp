// Location codes turned into tile labels.
#include "LocationLabels.h"

#include "Printing.h"

#include <gtest/gtest.h>

using qxv::BuildLocationLabel;

namespace {

// One table row: a semicolon-separated list of location codes and the tile label expected from it.
struct LabelCase {
    std::u16string_view codes;
    std::u16string_view label;
};

// The fixture holds no state, so each LabelCase row runs once through IsBuiltFromTheCodes.
class LocationLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(LocationLabel, IsBuiltFromTheCodes) {
    // Show escapes the input codes, so a failing row names the list it was built from.
    EXPECT_EQ(BuildLocationLabel(GetParam().codes), GetParam().label) << Show(GetParam().codes);
}

// The rows pin the parsing rules. Empty items, code 0 and items with no digits add nothing.
// Leading blanks, a plus sign and leading zeros are accepted. Parsing stops at trailing junk, so
// "12x" gives 12. Duplicates and order are kept. Values past 32 bits saturate at INT32_MAX or
// INT32_MIN instead of wrapping. A code with no fixed name appears as its decimal value.
INSTANTIATE_TEST_SUITE_P(
    Table, LocationLabel,
    testing::Values(LabelCase{u"", u""}, LabelCase{u";", u""}, LabelCase{u";;;", u""},
                    LabelCase{u"0", u""}, LabelCase{u"0;1", u"Maxilla"},
                    LabelCase{u"1;0;2", u"Maxilla,Mandible"},
                    LabelCase{u"10;20", u"Quadrant 1,Quadrant 2"}, LabelCase{u"91", u"Maxilla"},
                    LabelCase{u"36", u"36"}, LabelCase{u"-1", u"-1"}, LabelCase{u"abc", u""},
                    LabelCase{u"1; 2", u"Maxilla,Mandible"}, LabelCase{u"1;1", u"Maxilla,Maxilla"},
                    LabelCase{u"204", u"DUVEDOzovo"}, LabelCase{u"12x", u"12"},
                    LabelCase{u";;9;", u"Panoramic"}, LabelCase{u"2;1", u"Mandible,Maxilla"},
                    LabelCase{u"+3", u"Sextant 1"}, LabelCase{u"00010", u"Quadrant 1"},
                    LabelCase{u"99999999999", u"2147483647"},
                    LabelCase{u"-99999999999", u"-2147483648"},
                    LabelCase{u"4294967297", u"2147483647"}, // saturates, does not wrap to 1
                    LabelCase{u"100", u"100"}, LabelCase{u" ", u""}),
    [](const testing::TestParamInfo<LabelCase>& info) {
        // Rows are named case0, case1 and so on by position, so a failing name maps back to its
        // place in the list.
        return "case" + std::to_string(info.index);
    });

// One row: a numeric location code and the fixed text LocationName gives for it.
struct NameCase {
    int code;
    std::u16string_view name;
};

class LocationNames : public testing::TestWithParam<NameCase> {};

TEST_P(LocationNames, AreTheFixedTexts) {
    EXPECT_EQ(qxv::LocationName(GetParam().code), GetParam().name);
}

// Fixed names exist for 1 to 9 and for their 91 to 99 twins, for the tens 10 to 80, and for 200 to
// 204 and 210 to 213. Neighbours such as 0, 11, 90, 100 and 214, and negative codes, fall back to
// their decimal text.
INSTANTIATE_TEST_SUITE_P(
    Table, LocationNames,
    testing::Values(
        NameCase{1, u"Maxilla"}, NameCase{2, u"Mandible"}, NameCase{3, u"Sextant 1"},
        NameCase{4, u"Sextant 2"}, NameCase{5, u"Sextant 3"}, NameCase{6, u"Sextant 4"},
        NameCase{7, u"Sextant 5"}, NameCase{8, u"Sextant 6"}, NameCase{9, u"Panoramic"},
        NameCase{91, u"Maxilla"}, NameCase{92, u"Mandible"}, NameCase{93, u"Sextant 1"},
        NameCase{94, u"Sextant 2"}, NameCase{95, u"Sextant 3"}, NameCase{96, u"Sextant 4"},
        NameCase{97, u"Sextant 5"}, NameCase{98, u"Sextant 6"}, NameCase{99, u"Panoramic"},
        NameCase{10, u"Quadrant 1"}, NameCase{20, u"Quadrant 2"}, NameCase{30, u"Quadrant 3"},
        NameCase{40, u"Quadrant 4"}, NameCase{50, u"Quadrant 5"}, NameCase{60, u"Quadrant 6"},
        NameCase{70, u"Quadrant 7"}, NameCase{80, u"Quadrant 8"}, NameCase{200, u"Portrait"},
        NameCase{201, u"Right profile"}, NameCase{202, u"Left profile"}, NameCase{203, u"Smile"},
        NameCase{204, u"DUVEDOzovo"}, NameCase{210, u"Bitewing 1"}, NameCase{211, u"Bitewing 2"},
        NameCase{212, u"Bitewing 3"}, NameCase{213, u"Bitewing 4"}, NameCase{0, u"0"},
        NameCase{11, u"11"}, NameCase{90, u"90"}, NameCase{100, u"100"}, NameCase{214, u"214"},
        NameCase{-5, u"-5"}),
    [](const testing::TestParamInfo<NameCase>& info) {
        // Rows are named code0, code1 and so on by position in the list.
        return "code" + std::to_string(info.index);
    });

} // namespace
