#pragma once

#include <QIcon>
#include <QString>

// The program's own icon, built into the program from packaging/icons (a stylised molar on a
// rounded square) in the sizes desktops ask for, from 16 to 256 pixels, plus its SVG source.
class CAppIcon {
public:
    // The icon name under which the desktop finds it in an icon theme.
    static QString IconName();
    // A resource folder laid out like an icon theme ("16x16/apps/<name>.png", ...,
    // "scalable/apps/<name>.svg"), ready to be copied into the user's hicolor theme.
    static QString ThemeFolder();
    // The sizes of the PNG pictures, smallest first.
    static QList<int> Sizes();
    // The icon for windows: every PNG size.
    static QIcon ProgramIcon();
};
