#include "CBlankPagePrinter.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// A painter that begins and ends without drawing leaves one empty page in the job.
CBlankPagePrinter::Result PrintOnePage(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        return CBlankPagePrinter::Result::Failed;
    }
    return painter.end() ? CBlankPagePrinter::Result::Printed : CBlankPagePrinter::Result::Failed;
}

} // namespace

bool CBlankPagePrinter::IsPdfTarget(const QString& printerName) {
    return printerName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

CBlankPagePrinter::Result CBlankPagePrinter::PrintBlankPage(const QString& printerName,
                                                            const QString& documentName) {
    if (IsPdfTarget(printerName)) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QFileInfo(printerName).absoluteFilePath());
        // Set, not left to the locale: the same command gives the same file everywhere.
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setDocName(documentName);
        return PrintOnePage(printer);
    }
    const QPrinterInfo info = printerName.isEmpty() ? QPrinterInfo::defaultPrinter()
                                                    : QPrinterInfo::printerInfo(printerName);
    if (info.isNull()) {
        return Result::NoPrinter;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(documentName);
    return PrintOnePage(printer);
}
