#pragma once

// `qxv check [--json] FILE`: lists what is wrong or suspicious in a QXV file, one finding a line
// with its slot and image numbers (both from 0): no "<<END>>" marker, images whose listed sizes
// run past the end of the file, more images in a slot than the viewer holds, images in no
// recognised format or that do not decode, bytes after the last image, a viewer slot that
// names no slot, shown slots that take no space, and shown slots that overlap.
//
// Each image is decoded once at a small size through the imaging services, with their
// allocation limit and a small cache budget, so a hostile file costs little time and memory.
//
// Exit status: 0 nothing found, 1 findings, 2 FILE could not be read, or usage.

#include <QStringList>

namespace qxvtool {

// Runs the subcommand; `arguments` as the application received them, arguments[1] "check".
int RunCheck(const QStringList& arguments);

} // namespace qxvtool
