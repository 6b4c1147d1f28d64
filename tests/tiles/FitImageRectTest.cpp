// The aspect fit of a picture into its area.

#include "CStatutImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Gdiplus::RectF;

namespace {

struct FitCase {
    const char* name;
    RectF bounds;
    RectF area;
    RectF expected;
};

class FitImageRectTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitImageRectTest, KeepsTheAspectAndCentres) {
    RectF dest = GetParam().area;
    CStatutImage::FitImageRect(GetParam().bounds, dest);
    const RectF& expected = GetParam().expected;
    EXPECT_FLOAT_EQ(dest.X, expected.X);
    EXPECT_FLOAT_EQ(dest.Y, expected.Y);
    EXPECT_FLOAT_EQ(dest.Width, expected.Width);
    EXPECT_FLOAT_EQ(dest.Height, expected.Height);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, FitImageRectTest,
    testing::Values(
        // Relatively wider than the area: full width, centred vertically.
        FitCase{"WideImage", RectF(0, 0, 400, 100), RectF(8, 8, 200, 100), RectF(8, 33, 200, 50)},
        // Relatively taller: full height, centred horizontally.
        FitCase{"TallImage", RectF(0, 0, 100, 200), RectF(8, 8, 200, 100), RectF(83, 8, 50, 100)},
        FitCase{"SameAspect", RectF(0, 0, 400, 200), RectF(8, 8, 200, 100), RectF(8, 8, 200, 100)},
        FitCase{"SmallImageScaledUp", RectF(0, 0, 20, 10), RectF(8, 8, 200, 200),
                RectF(8, 58, 200, 100)},
        FitCase{"FractionalCentre", RectF(0, 0, 3, 1), RectF(0, 0, 10, 10),
                RectF(0, 10.f / 3, 10, 10.f / 3)},
        // Nothing to fit: the area stays whole, without a division by zero.
        FitCase{"EmptyBounds", RectF(0, 0, 0, 0), RectF(8, 8, 200, 100), RectF(8, 8, 200, 100)},
        FitCase{"ZeroHeightBounds", RectF(0, 0, 50, 0), RectF(8, 8, 200, 100),
                RectF(8, 8, 200, 100)},
        FitCase{"NonFiniteBounds", RectF(0, 0, kNaN, 10), RectF(8, 8, 200, 100),
                RectF(8, 8, 200, 100)},
        // A tile under twice the margin: the area is negative and stays finite.
        FitCase{"NegativeArea", RectF(0, 0, 10, 10), RectF(8, 8, -4, -6), RectF(9, 8, -6, -6)}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

} // namespace
