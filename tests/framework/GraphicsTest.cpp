// The drawing surface: clipping, fills, scaled image drawing, measured text, and what a
// surface without a device or with bad coordinates does.

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Gdiplus;
using fixtures::BoundsOf;
using fixtures::IsNear;
using fixtures::RenderWithGraphics;

namespace {

// Non-finite values for coordinates, sizes and font sizes; the tests below expect each call given
// one to return InvalidParameter and draw nothing.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The ground every render here starts from; IsWhite compares exactly, so any pixel that differs
// from this by even one level counts as drawn.
const QRgb kWhite = qRgb(255, 255, 255);

bool IsWhite(QRgb pixel) {
    return pixel == kWhite;
}
// Accepts pixels within a tolerance of 8 of pure red, so slightly off pixels of a red fill still
// count as red.
bool IsRed(QRgb pixel) {
    return IsNear(pixel, Qt::red, 8);
}

// Each test runs inside an ImagingSession held by the fixture; a Graphics made without one reports
// GdiplusNotInitialized, as SurfaceMadeBeforeStartDrawsNothing shows.
class GraphicsTest : public testing::Test {
protected:
    fixtures::ImagingSession m_session;
    // Opaque red in the ARGB form Color takes: alpha 0xFF, red 0xFF, green and blue 0.
    SolidBrush m_red{Color(0xFFFF0000)};
};

TEST_F(GraphicsTest, ClipReplacesThePreviousClipAndResetRemovesIt) {
    const QImage drawn = RenderWithGraphics(QSize(60, 60), Qt::white, [&](Graphics& g) {
        // The first clip square, at 10..20, must leave no trace: the second SetClip replaces it
        // rather than intersecting with it, so the fill lands only in the square at 40..50.
        EXPECT_EQ(g.SetClip(RectF(10, 10, 10, 10)), Ok);
        EXPECT_EQ(g.SetClip(RectF(40, 40, 10, 10), CombineModeReplace), Ok);
        g.FillRectangle(&m_red, RectF(0, 0, 60, 60));
    });
    EXPECT_EQ(BoundsOf(drawn, IsRed), QRect(40, 40, 10, 10));

    const QImage reset = RenderWithGraphics(QSize(60, 60), Qt::white, [&](Graphics& g) {
        g.SetClip(RectF(10, 10, 10, 10));
        // ResetClip must return Ok and lift the clip completely, so the fill then covers all 60 by
        // 60 pixels.
        EXPECT_EQ(g.ResetClip(), Ok);
        g.FillRectangle(&m_red, RectF(0, 0, 60, 60));
    });
    EXPECT_EQ(BoundsOf(reset, IsRed), QRect(0, 0, 60, 60));
}

// The name becomes the test's suffix through the generator lambda of the instantiation below.
struct ClipCase {
    const char* name;
    RectF clip;
};

class ClipWithoutAreaTest : public GraphicsTest, public testing::WithParamInterface<ClipCase> {};

// SetClip accepts a rectangle without area (Ok), and the clip it makes then lets nothing through:
// not one pixel of the full fill turns red.
TEST_P(ClipWithoutAreaTest, ClipsEverythingAway) {
    const QImage drawn = RenderWithGraphics(QSize(40, 40), Qt::white, [&](Graphics& g) {
        EXPECT_EQ(g.SetClip(GetParam().clip), Ok);
        g.FillRectangle(&m_red, RectF(0, 0, 40, 40));
    });
    EXPECT_TRUE(BoundsOf(drawn, IsRed).isEmpty());
}

// BothNegative, at (30,30) with size -20 by -20, would cover 10..30 if it were turned round into a
// positive rectangle; the test expects no red at all, so it is not.
INSTANTIATE_TEST_SUITE_P(Rects, ClipWithoutAreaTest,
                         testing::Values(ClipCase{"ZeroWidth", RectF(10, 10, 0, 10)},
                                         ClipCase{"NegativeWidth", RectF(10, 10, -4, 10)},
                                         ClipCase{"NegativeHeight", RectF(10, 10, 10, -4)},
                                         ClipCase{"BothNegative", RectF(30, 30, -20, -20)}),
                         [](const testing::TestParamInfo<ClipCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(GraphicsTest, NonFiniteCoordinatesAreRefusedAndDrawNothing) {
    Image image(fixtures::SolidPng(4, 4, Qt::red));
    const QImage drawn = RenderWithGraphics(QSize(40, 40), Qt::white, [&](Graphics& g) {
        EXPECT_EQ(g.SetClip(RectF(kNaN, 0, 10, 10)), InvalidParameter);
        EXPECT_EQ(g.FillRectangle(&m_red, RectF(0, 0, kInfinity, 10)), InvalidParameter);
        EXPECT_EQ(g.DrawImage(&image, RectF(kNaN, kNaN, kNaN, kNaN)), InvalidParameter);
        // Only the source width is infinite here; the finite destination is not enough to let the
        // draw through.
        EXPECT_EQ(g.DrawImage(&image, RectF(0, 0, 10, 10), 0, 0, kInfinity, 4, UnitPixel),
                  InvalidParameter);
        RectF box;
        Font font(FontFamily::GenericSansSerif(), 12, FontStyleBold, UnitPixel);
        EXPECT_EQ(g.MeasureString(u"x", -1, &font, RectF(0, 0, kNaN, 10), nullptr, &box),
                  InvalidParameter);
        // The first GetLastStatus reports the last failure, InvalidParameter; reading it resets
        // it, so the second call returns Ok.
        EXPECT_EQ(g.GetLastStatus(), InvalidParameter);
        EXPECT_EQ(g.GetLastStatus(), Ok);
    });
    EXPECT_TRUE(BoundsOf(drawn, [](QRgb p) { return !IsWhite(p); }).isEmpty());
}

TEST_F(GraphicsTest, SourceRectangleFillsTheDestinationExactly) {
    // Columns 0..9 are red and columns 10..19 blue, over all ten rows.
    QImage halves(20, 10, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 0; y < 10; ++y) {
        for (int x = 10; x < 20; ++x) {
            halves.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    Image image(fixtures::BytesOf(fixtures::Encode(halves, "png")));
    const QImage drawn = RenderWithGraphics(QSize(60, 60), Qt::white, [&](Graphics& g) {
        // The source rectangle (10,0,10,10) picks only the blue half and stretches it four times
        // across and three times down, into the destination at (10,20) sized 40 by 30.
        EXPECT_EQ(g.DrawImage(&image, RectF(10, 20, 40, 30), 10, 0, 10, 10, UnitPixel), Ok);
    });
    const QRect blue = BoundsOf(drawn, [](QRgb p) { return IsNear(p, Qt::blue, 8); });
    // Blue must cover exactly the destination, and no red may show at its edges: no pixel from the
    // red half next to the source rectangle bleeds in.
    EXPECT_EQ(blue, QRect(10, 20, 40, 30));
    EXPECT_TRUE(BoundsOf(drawn, IsRed).isEmpty());
}

TEST_F(GraphicsTest, OnlyPixelSourceUnitsAreDrawn) {
    Image image(fixtures::SolidPng(4, 4, Qt::red));
    RenderWithGraphics(QSize(10, 10), Qt::white, [&](Graphics& g) {
        // A source rectangle in inches is refused with NotImplemented; UnitPixel is the only
        // source unit drawn.
        EXPECT_EQ(g.DrawImage(&image, RectF(0, 0, 10, 10), 0, 0, 4, 4, UnitInch), NotImplemented);
    });
}

TEST_F(GraphicsTest, WithoutASurfaceEveryCallFails) {
    // A Graphics built on a null painter fails at once with InvalidParameter, and each call after
    // that fails the same way.
    Graphics graphics(nullptr);
    Image image(fixtures::SolidPng(4, 4, Qt::red));
    EXPECT_EQ(graphics.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(graphics.SetClip(RectF(0, 0, 1, 1)), InvalidParameter);
    EXPECT_EQ(graphics.FillRectangle(&m_red, RectF(0, 0, 1, 1)), InvalidParameter);
    EXPECT_EQ(graphics.DrawImage(&image, RectF(0, 0, 1, 1)), InvalidParameter);
}

// A plain TEST with no ImagingSession: the Graphics reports GdiplusNotInitialized and its fill
// fails.
TEST(GraphicsLifetimeTest, SurfaceMadeBeforeStartDrawsNothing) {
    QImage target(10, 10, QImage::Format_ARGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    Graphics graphics(&painter);
    EXPECT_EQ(graphics.GetLastStatus(), GdiplusNotInitialized);
    const SolidBrush red(Color(0xFFFF0000));
    EXPECT_NE(graphics.FillRectangle(&red, RectF(0, 0, 10, 10)), Ok);
    // The painter is ended before the target is read, so the pixel read shows whatever the fill
    // might have painted.
    painter.end();
    EXPECT_EQ(target.pixel(5, 5), kWhite);
}

// After the Graphics is destroyed, the painter must have no clip and must keep text antialiasing
// off, even though the Graphics set both.
TEST_F(GraphicsTest, LeavesThePainterAsItFoundIt) {
    QImage target(10, 10, QImage::Format_ARGB32);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    {
        Graphics graphics(&painter);
        graphics.SetClip(RectF(1, 1, 2, 2));
        graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
    }
    EXPECT_FALSE(painter.hasClipping());
    EXPECT_FALSE(painter.testRenderHint(QPainter::TextAntialiasing));
}

// ---- text

class TextTest : public GraphicsTest {
protected:
    // Far horizontal alignment and Near line alignment place the text against the right edge and
    // the top of the layout rectangle.
    TextTest() {
        m_format.SetAlignment(StringAlignmentFar);
        m_format.SetLineAlignment(StringAlignmentNear);
    }

    RectF Measure(const char16_t* text, const RectF& layout, INT length = -1) {
        // Starts as (-1,-1,-1,-1), so a MeasureString that left the box untouched would fail every
        // check on it; a length of -1 means the text runs up to its first null, as
        // MinusOneLengthStopsAtTheFirstNull checks.
        RectF box(-1, -1, -1, -1);
        RenderWithGraphics(QSize(10, 10), Qt::white, [&](Graphics& g) {
            EXPECT_EQ(g.MeasureString(text, length, &m_font, layout, &m_format, &box), Ok);
        });
        return box;
    }

    // The measured box filled white and the text drawn dark over a grey ground, as a tile does.
    QImage DrawLabel(const char16_t* text, const RectF& layout, RectF* box) {
        return RenderWithGraphics(QSize(300, 200), Qt::gray, [&](Graphics& g) {
            g.SetTextRenderingHint(TextRenderingHintAntiAlias);
            g.MeasureString(text, -1, &m_font, layout, &m_format, box);
            const SolidBrush white(Color(0xFFFFFFFF));
            const SolidBrush dark(Color(0xFF404040));
            // The white box lies over a grey ground, so any dark text drawn outside the measured
            // box lands on grey and shows up in the ink bounds.
            g.FillRectangle(&white, *box);
            EXPECT_EQ(g.DrawString(text, -1, &m_font, layout, &m_format, &dark), Ok);
        });
    }

    // 12 bold in UnitPixel: the native font gets a pixel size of 12, as
    // FontNeedsAPositiveSizeAndAUsableUnit checks.
    Font m_font{FontFamily::GenericSansSerif(), 12, FontStyleBold, UnitPixel};
    StringFormat m_format{0, LANG_NEUTRAL};
};

// With the layout at (20,30) sized 200 by 100, the box's top must be 30 and its right edge 20 +
// 200 = 220.
TEST_F(TextTest, FarAndNearPutTheBoxAtTheTopRightCorner) {
    const RectF layout(20, 30, 200, 100);
    const RectF box = Measure(u"Maxilla", layout);
    EXPECT_FLOAT_EQ(box.Y, 30);
    EXPECT_NEAR(box.GetRight(), 220, 0.01);
    EXPECT_GT(box.Width, 30);
    EXPECT_LT(box.Width, 100);
    EXPECT_GT(box.Height, 10);
    EXPECT_LT(box.Height, 20);
}

TEST_F(TextTest, TextWrapsAtTheLayoutWidthAndTheBoxCoversEveryLine) {
    const RectF narrow(100, 20, 70, 150);
    RectF box;
    const QImage drawn = DrawLabel(u"Quadrant 3, Bitewing 2, Maxilla", narrow, &box);
    const RectF oneLine = Measure(u"Maxilla", narrow);
    // The label wraps into at least three lines at a width of 70, so the box is at least three
    // single-line heights tall, less 0.5 of slack for rounding.
    EXPECT_GE(box.Height, 3 * oneLine.Height - 0.5f);
    EXPECT_GE(box.X, narrow.X);
    EXPECT_NEAR(box.GetRight(), narrow.GetRight(), 0.01);

    // qGray below 100 picks the dark text at 0x40 and leaves out both the grey ground and the
    // white box.
    const QRect ink = BoundsOf(drawn, [](QRgb p) { return qGray(p) < 100; });
    ASSERT_FALSE(ink.isEmpty());
    const QRectF boxArea(box.X, box.Y, box.Width, box.Height);
    EXPECT_TRUE(boxArea.contains(QRectF(ink))) << "text drawn outside the measured box";
}

TEST_F(TextTest, TextIsClippedToALayoutTooShortForIt) {
    const RectF shallow(100, 20, 40, 16);
    RectF box;
    const QImage drawn = DrawLabel(u"Quadrant 3, Bitewing 2, Maxilla", shallow, &box);
    // The layout is 16 tall from y = 20, so the box may be at most 16 tall and no ink may reach
    // below row 36.
    EXPECT_LE(box.Height, 16);
    const QRect ink = BoundsOf(drawn, [](QRgb p) { return qGray(p) < 100; });
    EXPECT_LE(ink.bottom(), 36);
}

TEST_F(TextTest, MinusOneLengthStopsAtTheFirstNull) {
    const RectF layout(0, 0, 200, 50);
    const RectF whole = Measure(u"AB", layout);
    const char16_t withNull[] = u"AB\0CDEFGH";
    // With a length of -1 the measure stops at the null after "AB"; with the explicit length 9 it
    // counts the null and "CDEFGH" as well, so the box is wider.
    const RectF stopped = Measure(withNull, layout);
    EXPECT_TRUE(stopped.Equals(whole));
    EXPECT_GT(Measure(withNull, layout, 9).Width, whole.Width);
}

TEST_F(TextTest, EmptyTextMeasuresAnEmptyBox) {
    // Empty text measures as all zeros, not as an empty box placed at the layout's corner (5,5).
    EXPECT_TRUE(Measure(u"", RectF(5, 5, 100, 100)).Equals(RectF(0, 0, 0, 0)));
}

TEST_F(TextTest, LongTextInATinyLayoutStaysBounded) {
    const std::u16string longText(20000, u'W');
    // 20000 characters in a layout 3 wide would wrap into thousands of lines; the box must still
    // be no taller than the layout's 40.
    const RectF box = Measure(longText.c_str(), RectF(0, 0, 3, 40));
    EXPECT_LE(box.Height, 40);
}

struct FamilyCase {
    const char* name;
    const char16_t* family;
    // The status the family should report; Ok also means a font made from the family must be
    // available.
    Status expected;
};

class FontFamilyTest : public GraphicsTest, public testing::WithParamInterface<FamilyCase> {};

TEST_P(FontFamilyTest, IsFoundWhenTheSystemHasItOrASubstitute) {
    const FontFamily family(GetParam().family);
    EXPECT_EQ(family.GetLastStatus(), GetParam().expected);
    const Font font(&family, 12, FontStyleBold, UnitPixel);
    EXPECT_EQ(font.IsAvailable(), GetParam().expected == Ok ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(
    Families, FontFamilyTest,
    testing::Values(FamilyCase{"Installed", u"Liberation Sans", Ok},
                    FamilyCase{"DeclaredSubstitute", u"Arial", Ok},
                    FamilyCase{"Unknown", u"No Such Family Anywhere", FontFamilyNotFound},
                    FamilyCase{"EmptyName", u"", InvalidParameter}),
    [](const testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

TEST_F(GraphicsTest, FontNeedsAPositiveSizeAndAUsableUnit) {
    EXPECT_TRUE(Font(FontFamily::GenericSansSerif(), 12, FontStyleBold, UnitPixel).IsAvailable());
    // A zero size, a NaN size and UnitDisplay each make a font whose status is InvalidParameter.
    EXPECT_EQ(Font(FontFamily::GenericSansSerif(), 0, FontStyleBold, UnitPixel).GetLastStatus(),
              InvalidParameter);
    EXPECT_EQ(Font(FontFamily::GenericSansSerif(), kNaN, FontStyleBold, UnitPixel).GetLastStatus(),
              InvalidParameter);
    EXPECT_EQ(Font(FontFamily::GenericSansSerif(), 12, FontStyleBold, UnitDisplay).GetLastStatus(),
              InvalidParameter);
    const Font pixels(FontFamily::GenericSansSerif(), 12, FontStyleBold, UnitPixel);
    EXPECT_EQ(pixels.NativeFont().pixelSize(), 12);
    EXPECT_TRUE(pixels.NativeFont().bold());
}

TEST_F(GraphicsTest, UnavailableFontMeasuresAndDrawsNothing) {
    const FontFamily missing(u"No Such Family Anywhere");
    // A font made from a family that was not found is unavailable: measuring and drawing with it
    // both return InvalidParameter and the surface stays white.
    const Font font(&missing, 12, FontStyleBold, UnitPixel);
    const QImage drawn = RenderWithGraphics(QSize(100, 40), Qt::white, [&](Graphics& g) {
        RectF box;
        EXPECT_EQ(g.MeasureString(u"Label", -1, &font, RectF(0, 0, 100, 40), nullptr, &box),
                  InvalidParameter);
        EXPECT_EQ(g.DrawString(u"Label", -1, &font, RectF(0, 0, 100, 40), nullptr, &m_red),
                  InvalidParameter);
    });
    EXPECT_TRUE(BoundsOf(drawn, [](QRgb p) { return !IsWhite(p); }).isEmpty());
}

} // namespace
