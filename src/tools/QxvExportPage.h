#pragma once

// `qxv export FILE OUT.html`: one self-contained web page that lays the file out as the viewer
// does and reacts as it does (click, double-click, chooser), with keyboard access and alt text.
//
// The page is the template compiled into the program (export/page.html, page.css, page.js)
// with the file's values as JSON data, never as markup. Images are embedded as data: URIs: in
// their own bytes when a browser shows their format (JPEG, PNG, GIF, BMP), else redrawn by the
// viewer's imaging services and stored as PNG (TIFF, icons, 16-bit grey after the stretch the
// viewer applies). Images the viewer cannot decode are left out and show nothing, as in the
// viewer. A Content-Security-Policy allows only the page's own script and style and data:
// images, so nothing is ever fetched.

#include "QxvExportSource.h"

#include <QString>

#include <cstdint>

namespace qxvtool {

struct PageOptions {
    // Images larger than this on their longer side are stored as JPEG at this size; 0: never.
    int maxSide = 0;
};

// The largest page written: browsers struggle beyond it, and mail systems long before.
inline constexpr std::int64_t kMaxPageBytes = std::int64_t{512} << 20;

// Writes the page (atomically: a failed export leaves no file). Exit status: 0 done, 1 the
// page would exceed kMaxPageBytes or could not be written (the reason on standard error).
int WriteExportPage(const ExportSource& source, const QString& file, const QString& output,
                    const PageOptions& options);

} // namespace qxvtool
