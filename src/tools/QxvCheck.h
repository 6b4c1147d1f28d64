#pragma once

// `qxv check [--json] FILE`: lists what is wrong or suspicious in a QXV file, one finding a line
// with its slot and image numbers (both from 0), then a summary line: no "<<END>>" marker,
// images whose listed sizes run past the end of the file, more images in a slot than the viewer
// holds, images in no recognised format or in one the viewer cannot read, images that do not
// decode or decode only in part (the decoder reports an error, or the stream ends before its
// end marker), bytes after the last image, a viewer slot that names no slot, and shown slots
// whose rectangles take no space, lie wholly outside the view, start left of or above it, reach
// past its far edge by more than the view, or overlap.
//
// Each image is decoded once at a small size through the imaging services, with their
// allocation limit and a small cache budget, so a hostile file costs little time and memory.
//
// Exit status: 0 nothing found, 3 findings, 1 FILE could not be read or is not a QXV file,
// 2 usage.

#include "QxvToolSupport.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>

namespace qxvtool {

int RunCheck(const ToolCommand& command, const QStringList& arguments);

// What the command writes for a file it has loaded (as text, or as JSON), and how many
// findings that is: the command's own route, which the fuzz target takes too. Sets the
// imaging services' small probe budget.
struct CheckReport {
    QByteArray output;
    std::size_t findings = 0;
};
// Pictures are probed on extra threads while tokens allows (none when null).
class ProbeTokens;
CheckReport CheckLoadedFile(const QString& fileName, const qxv::FileRecords& records, bool json,
                            ProbeTokens* tokens = nullptr);

} // namespace qxvtool
