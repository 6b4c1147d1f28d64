#pragma once

// `qxv render FILE OUT.png [--size WxH]`: loads FILE into the viewer's own view at a client
// area of that size (1280x800 by default), without a display, and writes what the view's client
// area then shows as a picture.
//
// Exit status: 0 done, 1 FILE could not be read or is not a QXV file (the reason on standard
// error) or the picture could not be written, 2 usage. A missing FILE is reported, never created.

#include "QxvToolSupport.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace qxvtool {

int RunRender(const ToolCommand& command, const QStringList& arguments);

// What of the interface a rendered layout keeps: the viewer shows both; a thumbnail drops them.
struct LayoutStyle {
    bool bLabels = true;
    bool bChooserButtons = true;
};

// The picture, or why there is none (one line naming the file).
struct RenderResult {
    QImage picture;
    QString error;
};

// What the viewer shows of the file in a client area of that size. Needs a QApplication.
RenderResult RenderLayout(const QString& file, QSize clientSize, const LayoutStyle& style);

} // namespace qxvtool
