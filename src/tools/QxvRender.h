#pragma once

// `qxv render FILE OUT.ext [--size WxH]`: loads FILE into the viewer's own view at a client
// area of that size (1280x800 by default; each side at most 16384, at most 64 Mpx in all),
// without a display, and writes what the view's client area then shows in the format OUT's
// suffix names, among those Qt's image writers offer (png at a fast compression level, jpg,
// bmp, webp, tiff, ppm...); any other suffix is a usage error.
//
// Exit status: 0 done, 1 FILE could not be read or is not a QXV file (the reason on standard
// error) or the picture could not be written, 2 usage. A missing FILE is reported, never created.

#include "QxvToolSupport.h"

#include <QByteArray>
#include <QFileDevice>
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

// The image writer's format that OUT's suffix names, in any case ("png", "jpg", "bmp",
// "webp"...), or empty when no writer offers it: the one rule for every command that writes
// a picture.
QByteArray PictureFormatFor(const QString& output);
// Writes the picture to the open device in that format (PNG at a fast compression level).
// Empty on success, else the reason: the system's for the device, else the encoder's.
QString WritePicture(const QImage& picture, QFileDevice& out, const QByteArray& format);

} // namespace qxvtool
