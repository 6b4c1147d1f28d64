#include "CAppIcon.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(AppIcon, HasEverySizeFrom16To256) {
    const QIcon icon = CAppIcon::ProgramIcon();
    QList<int> available;
    for (const QSize size : icon.availableSizes()) {
        EXPECT_EQ(size.width(), size.height());
        available.append(size.width());
    }
    EXPECT_EQ(available, CAppIcon::Sizes());
    EXPECT_EQ(CAppIcon::Sizes().front(), 16);
    EXPECT_EQ(CAppIcon::Sizes().back(), 256);
}

// Each picture is the size its folder says, with see-through corners (the rounded square) and
// an opaque middle: a drawn icon, not an empty or square one.
TEST(AppIcon, PicturesAreRoundedSquaresOfTheirSize) {
    for (const int size : CAppIcon::Sizes()) {
        const QImage image(QStringLiteral("%1/%2x%2/apps/%3.png")
                               .arg(CAppIcon::ThemeFolder())
                               .arg(size)
                               .arg(CAppIcon::IconName()));
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }
    EXPECT_TRUE(QFile::exists(CAppIcon::ThemeFolder() + "/scalable/apps/qxv-reader.svg"));
}

} // namespace
