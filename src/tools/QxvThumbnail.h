#pragma once

// `qxv thumbnail FILE OUT.png SIZE`: the layout of FILE as a file manager shows it, scaled to
// fit SIZE x SIZE pixels (16 to 1024): the images fitted in their rectangles on the background
// and the alert badges, without the interface's chooser buttons, and without labels below 256
// pixels, where they could not be read. A file that is not a QXV file fails (exit 1), so that
// the file manager falls back to its generic icon.
//
// It needs no display and stays within fixed bounds whatever FILE holds: files up to the
// whole-file limit are read, decoded pictures share a small cache, the address space and the
// running time are limited. OUT.png appears complete or not at all: it is written only once
// everything else has succeeded, through a temporary file renamed into place.
//
// Exit status: 0 done, 1 FILE could not be read, is not a QXV file or could not be rendered in
// time, or OUT.png not written, 2 usage.

#include "QxvToolSupport.h"

#include <QStringList>

namespace qxvtool {

int RunThumbnail(const ToolCommand& command, const QStringList& arguments);

} // namespace qxvtool
