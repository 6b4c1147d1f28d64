#pragma once

// `qxv export [OPTIONS] FILE OUT.html|OUT.pdf`: shares a file with people who have no viewer.
//
//   OUT.html   one self-contained web page (QxvExportPage.h); --max-side N stores images
//              larger than N pixels on their longer side as JPEG of that size
//   OUT.pdf    a print-ready PDF (QxvExportPdf.h); --page A4|Letter, --portrait
//
// Exit status: 0 done, 1 the file could not be read or the output not written (or the page
// would exceed 512 MiB), 2 usage. A missing FILE is reported, never created.

namespace qxvtool {

// Runs the subcommand; argv[1] is "export". Makes its own QApplication.
int RunExport(int argc, char** argv);

} // namespace qxvtool
