#pragma once

// `qxv export FILE OUT.pdf`: a print-ready PDF made by the viewer's own painting. Page 1 is the
// layout: the viewer's view, loaded as the viewer loads the file, laid out over the page's
// printable area and painted into the PDF (images from their full-resolution pixels, labels
// and texts as text). Then one page per image of each shown tile, fitted, with the slot's
// label as its caption.

#include <QPageLayout>
#include <QPageSize>
#include <QString>

namespace qxvtool {

struct PdfOptions {
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Landscape;
    // For a printer: the layout on white paper instead of the file's background colour (the
    // labels are dark on their own white boxes either way).
    bool paper = false;
};

// The margin on every side of every page, in points: a quarter inch, within what printers
// leave blank, and a whole number of pixels (24) at 96 dpi.
inline constexpr int kPdfMarginPoints = 18;
// The view's pixels per inch on paper: a pixel of the layout is a CSS pixel.
inline constexpr int kPdfLayoutDpi = 96;

// Loads the file as the viewer does (the program's document template) and writes the PDF
// (atomically: a failed export leaves no file). Needs a QApplication and the imaging services
// running. Exit status: 0 done, 1 the file could not be read or the PDF not
// written (the reason on standard error).
int WriteExportPdf(const QString& file, const QString& output, const PdfOptions& options);

} // namespace qxvtool
