// The tiles' visual-styles access: bound once per function, on first use, to the library's
// exports or to the substitutes.

#include "ThemeAccess.h"
#include "DynamicLibraries.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

void SetLibraryAvailable(bool available) {
    DynamicLibraries::SetAvailable(QStringLiteral("UxTheme.dll"), available);
}

class ThemeAccessTest : public testing::Test {
protected:
    void SetUp() override {
        // IsAppThemed follows the application style (see the last test), so each test must start
        // under Fusion; the reset clears every binding so nothing carries over from an earlier
        // test.
        ASSERT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        ThemeAccess::ResetForTesting();
    }
    void TearDown() override {
        // The library is made available again before the reset, so the next test binds to the real
        // exports unless it says otherwise.
        SetLibraryAvailable(true);
        ThemeAccess::ResetForTesting();
    }

    QWidget m_window;
    const RECT m_rect{0, 0, 10, 10};
};

TEST_F(ThemeAccessTest, SubstitutesStandInWhenTheLibraryIsMissing) {
    SetLibraryAvailable(false);
    EXPECT_FALSE(ThemeAccess::IsAppThemed());
    EXPECT_EQ(ThemeAccess::OpenThemeData(&m_window, u"Button"), nullptr);
    // With the library missing, every function falls back to its substitute: a null theme, E_FAIL
    // results and an unthemed application.
    EXPECT_EQ(ThemeAccess::CloseThemeData(nullptr), E_FAIL);
    EXPECT_EQ(ThemeAccess::DrawThemeBackground(nullptr, nullptr, 4, 1, &m_rect, nullptr), E_FAIL);
}

TEST_F(ThemeAccessTest, TheLibraryIsLoadedOnceAndAFailedLoadIsNotRetried) {
    SetLibraryAvailable(false);
    EXPECT_FALSE(ThemeAccess::IsAppThemed());
    // The first failed binding is final: the library becoming available again does not make
    // IsAppThemed retry.
    SetLibraryAvailable(true);
    EXPECT_FALSE(ThemeAccess::IsAppThemed()) << "bound to the substitute for good";
    EXPECT_EQ(ThemeAccess::OpenThemeData(&m_window, u"Button"), nullptr)
        << "bound on its first call, to the substitute: the library stays unloaded";
}

TEST_F(ThemeAccessTest, EachFunctionBindsOnItsOwnFirstCall) {
    const HTHEME theme = ThemeAccess::OpenThemeData(&m_window, u"Button");
    ASSERT_NE(theme, nullptr);
    // The library was loaded while OpenThemeData bound, so CloseThemeData and IsAppThemed, binding
    // now, still resolve to its exports.
    SetLibraryAvailable(false); // the library is loaded already; later bindings still find it
    EXPECT_EQ(ThemeAccess::CloseThemeData(theme), S_OK);
    EXPECT_TRUE(ThemeAccess::IsAppThemed());
}

TEST_F(ThemeAccessTest, BoundFunctionsFollowTheStyleInUse) {
    EXPECT_TRUE(ThemeAccess::IsAppThemed());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    EXPECT_FALSE(ThemeAccess::IsAppThemed());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_TRUE(ThemeAccess::IsAppThemed());
}

} // namespace
