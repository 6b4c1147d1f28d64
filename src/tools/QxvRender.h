#pragma once

// `qxv render FILE OUT.png [--size WxH]`: loads FILE into the viewer's own view at a client
// area of that size (1280x800 by default), without a display (the offscreen platform unless
// another is chosen), and writes what the view's client area then shows as a PNG.
//
// Exit status: 0 done, 1 the file could not be read (the file-error message on standard
// error) or the PNG could not be written, 2 usage. A missing FILE is reported, never created.

namespace qxvtool {

// Runs the subcommand; argv[1] is "render". Makes its own QApplication.
int RunRender(int argc, char** argv);

} // namespace qxvtool
