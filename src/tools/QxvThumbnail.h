#pragma once

// `qxv thumbnail FILE OUT.png SIZE`: the layout of FILE, rendered by `qxv render`'s own code,
// scaled to fit SIZE x SIZE pixels (1 to 1024), for file managers' thumbnailers.
//
// It needs no display and stays within fixed bounds whatever FILE holds: files larger than
// kMaxFileBytes are refused, decoded pictures share a small cache, the address space and the
// running time are limited. OUT.png appears complete or not at all: it is written only once
// everything else has succeeded, through a temporary file renamed into place.
//
// Exit status: 0 done, 1 FILE could not be read or rendered, or OUT.png not written, 2 usage.

namespace qxvtool {

// Runs the subcommand; argv[1] is "thumbnail". Makes its own QApplication (through render).
int RunThumbnail(int argc, char** argv);

} // namespace qxvtool
