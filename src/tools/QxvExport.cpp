/*
 * Parses the export command line and hands the work to the web-page writer or the PDF writer. The
 * output's extension chooses the kind of output. Each option is rejected when it does not apply to
 * that kind, and a bad value is a usage error with status 2. The imaging services live until the
 * chosen writer returns. A PDF is written from the file path, while a page first loads an export
 * source.
 */
#include "QxvExport.h"

#include "Gdiplus.h"
#include "ImagingServices.h"
#include "QxvExportPage.h"
#include "QxvExportPdf.h"
#include "QxvExportSource.h"

#include <QCommandLineParser>

#include <optional>

namespace qxvtool {

namespace {

constexpr int kSmallestMaxSide = 16;
constexpr int kLargestMaxSide = 65535;

enum class OutputKind { Page, Pdf, Unknown };

OutputKind KindOf(const QString& output) {
    // The suffix is matched without regard to case: "OUT.HTM" is a page, and "out.pdf.txt" is
    // Unknown.
    if (output.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
        output.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)) {
        return OutputKind::Page;
    }
    if (output.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        return OutputKind::Pdf;
    }
    return OutputKind::Unknown;
}

std::optional<QPageSize::PageSizeId> PageSizeNamed(const QString& name) {
    // Matching ignores case, so "a4" and "LETTER" are accepted.
    if (name.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0) {
        return QPageSize::A4;
    }
    if (name.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0) {
        return QPageSize::Letter;
    }
    return std::nullopt;
}

} // namespace

int RunExport(const ToolCommand& command, const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption maxSideOption(QStringLiteral("max-side"),
                                           QStringLiteral("longest side of a stored image"),
                                           QStringLiteral("N"));
    const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("paper size"),
                                        QStringLiteral("SIZE"));
    const QCommandLineOption portraitOption(QStringLiteral("portrait"),
                                            QStringLiteral("portrait orientation"));
    const QCommandLineOption paperOption(QStringLiteral("paper"),
                                         QStringLiteral("the layout on white, for a printer"));
    parser.addOptions({maxSideOption, pageOption, portraitOption, paperOption});
    if (const std::optional<int> done = ParseCommandArguments(parser, command, arguments)) {
        return *done;
    }
    const QStringList args = parser.positionalArguments();
    // args[0] is the command word, so FILE is args[1] and OUT is args[2].
    if (args.size() != 3) {
        return UsageError(command, QStringLiteral("export takes FILE and OUT.html or OUT.pdf."));
    }
    const OutputKind kind = KindOf(args[2]);
    if (kind == OutputKind::Unknown) {
        return UsageError(command, QStringLiteral("OUT must end in .html or .pdf."));
    }
    PageOptions pageOptions;
    PdfOptions pdfOptions;
    if (parser.isSet(maxSideOption)) {
        bool ok = false;
        pageOptions.maxSide = parser.value(maxSideOption).toInt(&ok);
        // The kind is checked before the number. So "--max-side x" on a PDF reports the kind
        // error, not the range error.
        if (kind != OutputKind::Page) {
            return UsageError(command, QStringLiteral("--max-side applies to a web page only."));
        }
        // The bounds are inclusive: 16 and 65535 pass, 15 fails, and text that is not a number
        // fails through ok.
        if (!ok || pageOptions.maxSide < kSmallestMaxSide ||
            pageOptions.maxSide > kLargestMaxSide) {
            return UsageError(command, QStringLiteral("--max-side must be between %1 and %2.")
                                           .arg(kSmallestMaxSide)
                                           .arg(kLargestMaxSide));
        }
    }
    // This runs before the page name is checked, so "--page B5" with an HTML output reports the
    // kind error.
    if ((parser.isSet(pageOption) || parser.isSet(portraitOption)) && kind != OutputKind::Pdf) {
        return UsageError(command, QStringLiteral("--page and --portrait apply to a PDF only."));
    }
    if (parser.isSet(paperOption) && kind != OutputKind::Pdf) {
        return UsageError(command, QStringLiteral("--paper applies to a PDF only."));
    }
    pdfOptions.paper = parser.isSet(paperOption);
    if (parser.isSet(pageOption)) {
        const std::optional<QPageSize::PageSizeId> size = PageSizeNamed(parser.value(pageOption));
        if (!size) {
            return UsageError(command, QStringLiteral("--page must be A4 or Letter."));
        }
        pdfOptions.pageSize = *size;
    }
    if (parser.isSet(portraitOption)) {
        pdfOptions.orientation = QPageLayout::Portrait;
    }

    // The imaging services must exist while either writer decodes images. This object lasts until
    // the function returns.
    ImagingServices imaging;
    if (kind == OutputKind::Pdf) {
        return WriteExportPdf(args[1], args[2], pdfOptions);
    }
    const std::optional<ExportSource> source = LoadExportSource(args[1]);
    if (!source) {
        return kUnreadable; // the reason is written
    }
    return WriteExportPage(*source, args[1], args[2], pageOptions);
}

} // namespace qxvtool
