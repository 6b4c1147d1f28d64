#pragma once

// `qxv export [OPTIONS] FILE OUT.html|OUT.pdf`: shares a file with people who have no viewer.
//
//   OUT.html   one self-contained web page (QxvExportPage.h); --max-side N stores images
//              larger than N pixels on their longer side as JPEG of that size
//   OUT.pdf    a print-ready PDF (QxvExportPdf.h); --page A4|Letter, --portrait
//
// Exit status as every command's: 0 done, 1 the file could not be read or is not a QXV file,
// or the output could not be written (or the page would exceed 512 MiB), 2 usage.

#include "QxvToolSupport.h"

namespace qxvtool {

int RunExport(const ToolCommand& command, const QStringList& arguments);

} // namespace qxvtool
