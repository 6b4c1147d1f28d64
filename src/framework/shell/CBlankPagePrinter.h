#pragma once

#include <QString>

// The program's printing: its documents print as exactly one blank page. The target is the
// default printer, a printer named by the command line, or, for a name ending in ".pdf", a PDF
// file at that path (how "print to file" reads without a print dialog).
class CBlankPagePrinter {
public:
    enum class Result {
        Printed,
        NoPrinter, // no default printer, or no printer of that name
        Failed,    // the printer or the PDF file could not be opened
    };

    // Prints one blank page; an empty printer name means the default printer. The job carries
    // the document name, as print queues show it.
    static Result PrintBlankPage(const QString& printerName, const QString& documentName);

    // Whether the printer name stands for a PDF file (it ends in ".pdf", in any case).
    static bool IsPdfTarget(const QString& printerName);
};
