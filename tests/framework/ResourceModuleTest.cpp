// The program's module resources: the alert badge and string resources.

#include "ResourceModule.h"
#include "ImageFixtures.h"
#include "ResourceIds.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(ResourceModuleTest, AlertBadgeIsATransparentRedDiscWithAWhiteMark) {
    const HRSRC resource = ResourceModule::FindResource(IDB_ALERT, QStringLiteral("PNG"));
    ASSERT_NE(resource, nullptr);
    // The type lookup ignores case: "PNG" and "png" return the same handle.
    EXPECT_EQ(ResourceModule::FindResource(IDB_ALERT, QStringLiteral("png")), resource);
    const SharedBytes bytes = ResourceModule::LoadResource(resource);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(ResourceModule::SizeofResource(resource), bytes.size());
    // A second load returning the same data pointer shows the bytes are read once and shared.
    EXPECT_EQ(ResourceModule::LoadResource(resource).data(), bytes.data()) << "read once, shared";

    const QImage badge = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "PNG")
                             .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(badge.size(), QSize(24, 24));
    EXPECT_EQ(qAlpha(badge.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(badge.pixel(23, 23)), 0);
    // A point near the left edge of the disc, expected to be opaque red.
    const QRgb disc = badge.pixel(3, 12);
    EXPECT_EQ(qAlpha(disc), 255);
    EXPECT_GT(qRed(disc), 180);
    EXPECT_LT(qGreen(disc), 60);
    EXPECT_TRUE(fixtures::IsNear(badge.pixel(12, 8), Qt::white, 10)) << "the mark's bar";
    EXPECT_TRUE(fixtures::IsNear(badge.pixel(12, 18), Qt::white, 10)) << "the mark's dot";
    // The point between the bar at y 8 and the dot at y 18 must be red, not white.
    EXPECT_GT(qRed(badge.pixel(12, 15)), 180) << "a gap between bar and dot";
    EXPECT_LT(qGreen(badge.pixel(12, 15)), 60);
}

TEST(ResourceModuleTest, MissingResourcesAreNullOrEmpty) {
    EXPECT_EQ(ResourceModule::FindResource(IDB_ALERT, QStringLiteral("ICON")), nullptr);
    EXPECT_EQ(ResourceModule::FindResource(9999, QStringLiteral("PNG")), nullptr);
    // A null handle loads an empty buffer and reports size 0 rather than failing.
    EXPECT_TRUE(ResourceModule::LoadResource(nullptr).empty());
    EXPECT_EQ(ResourceModule::SizeofResource(nullptr), 0u);
    EXPECT_TRUE(ResourceModule::LoadString(9999).isEmpty());
}

TEST(ResourceModuleTest, RegisteredResourcesAreFoundByTypeAndId) {
    ResourceModule::AddString(57344, QStringLiteral("QXV-Reader"));
    EXPECT_EQ(ResourceModule::LoadString(57344), QStringLiteral("QXV-Reader"));

    ResourceModule::AddResource(QStringLiteral("PNG"), 9001, QStringLiteral(":/qxv/alert.png"));
    // A second registration with the same type and id replaces the first, so the unreadable path
    // is what gets loaded, and it loads empty.
    ResourceModule::AddResource(QStringLiteral("PNG"), 9001, QStringLiteral(":/no/such/file"));
    const HRSRC replaced = ResourceModule::FindResource(9001, QStringLiteral("PNG"));
    ASSERT_NE(replaced, nullptr);
    EXPECT_TRUE(ResourceModule::LoadResource(replaced).empty())
        << "the later registration replaces the earlier; an unreadable resource loads empty";
}

} // namespace
