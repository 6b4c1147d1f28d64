// The visual-styles library (themed parts drawn by the Qt style), the classic frame controls,
// and loading libraries by name.

#include "CRect.h"
#include "DynamicLibraries.h"
#include "FrameControls.h"
#include "ImageFixtures.h"
#include "VisualStylesLibrary.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using fixtures::BoundsOf;

namespace {

// Neutral grey that every rendering starts from; a pixel counts as drawn only when it is not near
// this colour, so anything painted in a grey close to it goes unseen by the checks.
const QColor kGround(192, 192, 192);

// Hands the painter's address to draw as the HDC, on an image of the given size filled with
// kGround; the painter is ended before the image is returned so every stroke is in it.
QImage Render(QSize size, const std::function<void(HDC)>& draw) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(kGround);
    QPainter painter(&image);
    draw(&painter);
    painter.end();
    return image;
}

bool DiffersFromGround(QRgb pixel) {
    return !fixtures::IsNear(pixel, kGround);
}

// Runs the test body under a Qt style, then puts the previous style back.
class StyleScope {
public:
    // The previous style is kept by name, not pointer, because QApplication::setStyle takes
    // ownership of the new style and deletes the one it replaces; the destructor recreates it from
    // that name.
    explicit StyleScope(const QString& name) : m_previous(QApplication::style()->name()) {
        QApplication::setStyle(QStyleFactory::create(name));
    }
    ~StyleScope() { QApplication::setStyle(QStyleFactory::create(m_previous)); }

private:
    QString m_previous;
};

// Every test here runs under Fusion; m_style is declared before m_window, so the style is set
// before the window is built and is restored only after the window is destroyed.
class VisualStylesTest : public testing::Test {
protected:
    StyleScope m_style{QStringLiteral("Fusion")};
    QWidget m_window;
};

// Theming follows the running style: on under the fixture's Fusion, off once the classic Windows
// style is set, and then no theme handle opens even for a class that opens under Fusion.
TEST_F(VisualStylesTest, ThemedUnlessTheClassicStyleRuns) {
    EXPECT_TRUE(visual_styles::IsAppThemed());
    StyleScope classic(QStringLiteral("Windows"));
    EXPECT_FALSE(visual_styles::IsAppThemed());
    EXPECT_EQ(visual_styles::OpenThemeData(&m_window, u"Button"), nullptr);
}

struct ClassListCase {
    const char* name;
    const char16_t* classList;
    bool opens;
};

class ThemeClassTest : public VisualStylesTest,
                       public testing::WithParamInterface<ClassListCase> {};

TEST_P(ThemeClassTest, OpensTheClassesItDraws) {
    const HTHEME theme = visual_styles::OpenThemeData(&m_window, GetParam().classList);
    EXPECT_EQ(theme != nullptr, GetParam().opens);
    if (theme != nullptr) {
        EXPECT_EQ(visual_styles::CloseThemeData(theme), S_OK);
    }
}

// The class match ignores case, a semicolon-separated list opens when one of its classes is known
// even if the first is not, and an unknown or empty list gives null.
INSTANTIATE_TEST_SUITE_P(Classes, ThemeClassTest,
                         testing::Values(ClassListCase{"Button", u"Button", true},
                                         ClassListCase{"ComboBox", u"COMBOBOX", true},
                                         ClassListCase{"AnyCase", u"combobox", true},
                                         ClassListCase{"FirstKnownOfAList", u"Edit;Button", true},
                                         ClassListCase{"Unknown", u"Edit", false},
                                         ClassListCase{"Empty", u"", false}),
                         [](const testing::TestParamInfo<ClassListCase>& info) {
                             // Each test is named after its case, so the names must stay unique
                             // and alphanumeric for gtest to accept them.
                             return std::string(info.param.name);
                         });

TEST_F(VisualStylesTest, GroupBoxFrameFollowsTheEdgesAndHonoursTheClip) {
    const HTHEME theme = visual_styles::OpenThemeData(&m_window, u"Button");
    ASSERT_NE(theme, nullptr);
    const RECT rect{0, 0, 120, 80};
    const QImage frame = Render(QSize(120, 80), [&](HDC hdc) {
        EXPECT_EQ(
            visual_styles::DrawThemeBackground(theme, hdc, BP_GROUPBOX, GBS_NORMAL, &rect, nullptr),
            S_OK);
    });
    // The bounding box of every non-grey pixel must come within a pixel or two of the left, right
    // and bottom edges of the 120 x 80 rectangle: left at most 1, right at least 118, bottom at
    // least 78; the top is not checked.
    const QRect drawn = BoundsOf(frame, DiffersFromGround);
    EXPECT_LE(drawn.left(), 1);
    EXPECT_GE(drawn.right(), 118);
    EXPECT_GE(drawn.bottom(), 78);
    // Row 40 is halfway down; the pixel at the frame's leftmost column must differ from the one at
    // the centre (60, 40).
    EXPECT_NE(frame.pixel(drawn.left(), 40), frame.pixel(60, 40)) << "a frame line at the edge";

    // Clip to the left 60 columns; any pixel drawn at x of 60 or more would mean the clip was
    // ignored.
    const RECT leftHalf{0, 0, 60, 80};
    const QImage clipped = Render(QSize(120, 80), [&](HDC hdc) {
        visual_styles::DrawThemeBackground(theme, hdc, BP_GROUPBOX, GBS_NORMAL, &rect, &leftHalf);
    });
    EXPECT_LT(BoundsOf(clipped, DiffersFromGround).right(), 60);
    EXPECT_EQ(
        visual_styles::DrawThemeBackground(theme, nullptr, BP_GROUPBOX, GBS_NORMAL, &rect, nullptr),
        E_INVALIDARG);
    // Part 99 is not a part of the Button class, so the call fails; the 8 x 8 render only supplies
    // a live painter for it.
    Render(QSize(8, 8), [&](HDC hdc) {
        EXPECT_EQ(visual_styles::DrawThemeBackground(theme, hdc, 99, 1, &rect, nullptr),
                  E_INVALIDARG);
    });
    visual_styles::CloseThemeData(theme);
}

TEST_F(VisualStylesTest, DropDownButtonLooksPressedInThePressedState) {
    const HTHEME theme = visual_styles::OpenThemeData(&m_window, u"COMBOBOX");
    ASSERT_NE(theme, nullptr);
    const RECT rect{0, 0, 19, 19};
    // Draws the drop-down button in one state on its own fresh 19 x 19 grey image, so the two
    // states compare pixel for pixel.
    const auto draw = [&](int state) {
        return Render(QSize(19, 19), [&](HDC hdc) {
            EXPECT_EQ(visual_styles::DrawThemeBackground(theme, hdc, CP_DROPDOWNBUTTON, state,
                                                         &rect, nullptr),
                      S_OK);
        });
    };
    const QImage normal = draw(CBXS_NORMAL);
    const QImage pressed = draw(CBXS_PRESSED);
    EXPECT_FALSE(BoundsOf(normal, DiffersFromGround).isEmpty());
    EXPECT_NE(normal, pressed);
    Render(QSize(8, 8), [&](HDC hdc) {
        EXPECT_EQ(
            visual_styles::DrawThemeBackground(theme, hdc, BP_GROUPBOX, GBS_NORMAL, &rect, nullptr),
            E_INVALIDARG)
            << "a combo box has no group box part";
    });
    visual_styles::CloseThemeData(theme);
}

// ---- classic frame controls

TEST(FrameControlsTest, PushButtonFrameIsLitTopLeftAndShadedBottomRight) {
    // At the middle row 20, column 0 must be exactly the palette's Light colour and column 59 its
    // Shadow colour.
    RECT rect{0, 0, 60, 40};
    const QImage raised = Render(QSize(60, 40), [&](HDC hdc) {
        EXPECT_TRUE(DrawFrameControl(hdc, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT));
    });
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(raised.pixel(0, 20), palette.color(QPalette::Light).rgb());
    EXPECT_EQ(raised.pixel(59, 20), palette.color(QPalette::Shadow).rgb());
    EXPECT_FALSE(DiffersFromGround(raised.pixel(30, 20))) << "the face is not filled";
    // DFCS_ADJUSTRECT shrinks the rect by 2 on every side: 60 x 40 becomes 56 x 36, from (2, 2) to
    // (58, 38).
    EXPECT_EQ(CRect(rect), CRect(2, 2, 58, 38)) << "adjusted to the inside of the frame";

    RECT again{0, 0, 60, 40};
    const QImage sunken = Render(QSize(60, 40), [&](HDC hdc) {
        DrawFrameControl(hdc, &again, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
    });
    EXPECT_NE(raised, sunken);
    EXPECT_EQ(CRect(again), CRect(0, 0, 60, 40)) << "left alone without DFCS_ADJUSTRECT";
}

TEST(FrameControlsTest, ComboArrowMovesOnePixelWhenPushed) {
    // Bounding box of pure black pixels inside the inset square from (3, 3) to (15, 15), which
    // holds the arrow and leaves out the frame lines.
    const auto arrow = [](UINT state) {
        RECT rect{0, 0, 19, 19};
        const QImage image = Render(
            QSize(19, 19), [&](HDC hdc) { DrawFrameControl(hdc, &rect, DFC_SCROLL, state); });
        return BoundsOf(
            image, [](QRgb p) { return p == qRgb(0, 0, 0); }, QRect(3, 3, 13, 13));
    };
    const QRect normal = arrow(DFCS_SCROLLCOMBOBOX);
    // A 7 x 4 arrow whose centre column is 9 spans columns 6 to 12 of the 19-wide button; pushed,
    // the same box moves one pixel right and one down.
    EXPECT_EQ(normal.size(), QSize(7, 4));
    EXPECT_EQ(normal.center().x(), 9);
    EXPECT_EQ(arrow(DFCS_SCROLLCOMBOBOX | DFCS_PUSHED), normal.translated(1, 1));
}

TEST(FrameControlsTest, UnknownKindsDrawNothing) {
    RECT rect{0, 0, 20, 20};
    const QImage image = Render(QSize(20, 20), [&](HDC hdc) {
        // Kind 1 draws nothing, and a null device context or null rect is refused; each call
        // returns false.
        EXPECT_FALSE(DrawFrameControl(hdc, &rect, 1, 0));
        EXPECT_FALSE(DrawFrameControl(nullptr, &rect, DFC_BUTTON, DFCS_BUTTONPUSH));
        EXPECT_FALSE(DrawFrameControl(hdc, nullptr, DFC_BUTTON, DFCS_BUTTONPUSH));
    });
    EXPECT_TRUE(BoundsOf(image, DiffersFromGround).isEmpty());
}

// ---- libraries by name

TEST(DynamicLibrariesTest, FindsTheVisualStylesExportsByName) {
    // The mixed case of this name, against UxTheme.dll in the next test, shows that library names
    // match regardless of case.
    const HMODULE library = LoadLibraryW(u"uxtheme.DLL");
    ASSERT_NE(library, nullptr);
    for (const char* name :
         {"IsAppThemed", "OpenThemeData", "CloseThemeData", "DrawThemeBackground"}) {
        EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
    }
    // The exported address is visual_styles::IsAppThemed itself, so a call through the pointer
    // runs the library's own function.
    EXPECT_EQ(reinterpret_cast<PFNISAPPTHEMED>(GetProcAddress(library, "IsAppThemed")),
              &visual_styles::IsAppThemed);
    EXPECT_EQ(GetProcAddress(library, "isappthemed"), nullptr) << "export names are exact";
    EXPECT_EQ(GetProcAddress(nullptr, "IsAppThemed"), nullptr);
    EXPECT_EQ(LoadLibraryW(u"NoSuchLibrary.dll"), nullptr);
}

TEST(DynamicLibrariesTest, AnUnavailableLibraryFailsToLoad) {
    // Availability is state shared with later tests, so it is switched back on; EXPECT rather than
    // ASSERT lets the restoring call always run.
    DynamicLibraries::SetAvailable(QStringLiteral("UxTheme.dll"), false);
    EXPECT_EQ(LoadLibraryW(u"UxTheme.dll"), nullptr);
    DynamicLibraries::SetAvailable(QStringLiteral("UxTheme.dll"), true);
    EXPECT_NE(LoadLibraryW(u"UxTheme.dll"), nullptr);
}

} // namespace
