#pragma once

#include "WindowTypes.h"

#include <QString>

// What a print job is about, passed through the view's printing steps. A document of this
// program always prints as one blank page, so the page range is fixed at 1 to 1.
struct CPrintInfo {
    // Printed without asking the user (the command line's print switches).
    BOOL m_bDirect = FALSE;
    // Print preview rather than printing.
    BOOL m_bPreview = FALSE;
    // The printer, or a PDF file when the name ends in ".pdf"; empty for the default printer.
    QString m_strPrinterName;
    UINT m_nNumPreviewPages = 0;
    UINT m_nCurPage = 1;

    UINT GetMinPage() const { return 1; }
    UINT GetMaxPage() const { return 1; }
};
