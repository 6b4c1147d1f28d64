#include "CAppIcon.h"

#include <QSize>

// The resource initialiser lives in this static library; an explicit call keeps the linker from
// dropping it from programs that use the icon.
static void InitIconResources() {
    Q_INIT_RESOURCE(QxvReaderIcons);
}

QString CAppIcon::IconName() {
    return QStringLiteral("qxv-reader");
}

QString CAppIcon::ThemeFolder() {
    InitIconResources();
    return QStringLiteral(":/qxv-reader/icons/hicolor");
}

QList<int> CAppIcon::Sizes() {
    return {16, 24, 32, 48, 64, 128, 256};
}

QIcon CAppIcon::ProgramIcon() {
    QIcon icon;
    for (const int size : Sizes()) {
        icon.addFile(
            QStringLiteral("%1/%2x%2/apps/%3.png").arg(ThemeFolder()).arg(size).arg(IconName()),
            QSize(size, size));
    }
    return icon;
}
