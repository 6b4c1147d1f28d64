/*
 * Checks MulDiv against a table of cases, each case's name field becoming the test name suffix.
 */
#include "MulDiv.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct MulDivCase {
    const char* name;
    int number;
    int numerator;
    int denominator;
    int expected;
};

class MulDivTest : public testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, MatchesTheSystemRounding) {
    const MulDivCase& c = GetParam();
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected);
}

// Rounding is half away from zero: 1·1/2 gives 1, −1·1/2 gives −1, and 3·1/−2 = −1.5 gives −2;
// 333·1023/1000 = 340.659 gives 341. A zero denominator or a result outside int gives −1, while
// INT_MIN·INT_MIN/INT_MIN fits even though its product is far beyond 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, MulDivTest,
    testing::Values(MulDivCase{"Exact", 250, 800, 1000, 200},
                    MulDivCase{"RoundsDownBelowHalf", 1, 1, 3, 0},
                    MulDivCase{"RoundsUpAboveHalf", 2, 1, 3, 1},
                    MulDivCase{"HalfAwayFromZero", 1, 1, 2, 1},
                    MulDivCase{"NegativeHalfAwayFromZero", -1, 1, 2, -1},
                    MulDivCase{"NegativeDenominatorHalf", 3, 1, -2, -2},
                    MulDivCase{"BothNegative", -3, 1, -2, 2},
                    MulDivCase{"ProductBeyond32Bits", 1000000, 1000000, 1000000, 1000000},
                    MulDivCase{"LayoutOfAThousandth", 333, 1023, 1000, 341},
                    MulDivCase{"ZeroDenominator", 5, 7, 0, -1},
                    MulDivCase{"OverflowPositive", INT_MAX, 2, 1, -1},
                    MulDivCase{"OverflowNegative", INT_MIN, 2, 1, -1},
                    MulDivCase{"LargestResult", INT_MAX, 1, 1, INT_MAX},
                    MulDivCase{"SmallestResult", INT_MIN, 1, 1, INT_MIN},
                    MulDivCase{"MinTimesMinBackInRange", INT_MIN, INT_MIN, INT_MIN, INT_MIN}),
    [](const testing::TestParamInfo<MulDivCase>& info) { return std::string(info.param.name); });

} // namespace
