#pragma once

// `qxv render FILE OUT.ext [--size WxH]`: loads FILE into the viewer's own view at a client
// area of that size (1280x800 by default, each side at most 16384 and 64 Mpx in all), without
// a display (the offscreen platform unless another is chosen), and writes what the view's
// client area then shows in the format OUT's suffix names, among those Qt's image writers
// offer (png, jpg/jpeg, bmp, webp, tiff, ppm...); PNG at a fast compression level.
//
// Exit status: 0 done, 1 the file could not be read (the file-error message on standard
// error) or the picture could not be written, 2 usage (an unknown suffix included). A
// missing FILE is reported, never created.

namespace qxvtool {

// Runs the subcommand; argv[1] is "render". Makes its own QApplication.
int RunRender(int argc, char** argv);

} // namespace qxvtool
