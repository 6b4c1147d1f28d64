#include "QxvExport.h"

#include "Gdiplus.h"
#include "QxvExportPage.h"
#include "QxvExportPdf.h"
#include "QxvExportSource.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace qxvtool {

namespace {

enum ExitCode { kUsage = 2 };

constexpr int kSmallestMaxSide = 16;
constexpr int kLargestMaxSide = 65535;

void WriteError(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

int Usage(const QCommandLineParser& parser, const QString& problem) {
    WriteError(QStringLiteral("qxv export: ") + problem + QStringLiteral("\n\n") +
               parser.helpText());
    return kUsage;
}

// Qt's own diagnostics (platform plugin, decoders) are not the command's to report.
void DropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// Keeps the imaging services running while anything draws.
class ImagingServices {
public:
    ImagingServices() { Gdiplus::GdiplusStartup(&m_token, &m_input, nullptr); }
    ~ImagingServices() { Gdiplus::GdiplusShutdown(m_token); }
    ImagingServices(const ImagingServices&) = delete;
    ImagingServices& operator=(const ImagingServices&) = delete;

private:
    Gdiplus::GdiplusStartupInput m_input;
    Gdiplus::ULONG_PTR m_token = 0;
};

enum class OutputKind { Page, Pdf, Unknown };

OutputKind KindOf(const QString& output) {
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
    if (name.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0) {
        return QPageSize::A4;
    }
    if (name.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0) {
        return QPageSize::Letter;
    }
    return std::nullopt;
}

} // namespace

int RunExport(int argc, char** argv) {
    // No display is needed: the offscreen platform, unless the caller chose one.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    qInstallMessageHandler(DropQtMessage);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Exports a QXV file as a self-contained web page (OUT.html) or a print-ready PDF "
        "(OUT.pdf)."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption maxSideOption(
        QStringLiteral("max-side"),
        QStringLiteral("page: store images larger than N pixels on their longer side as JPEG "
                       "of that size (%1 to %2).")
            .arg(kSmallestMaxSide)
            .arg(kLargestMaxSide),
        QStringLiteral("N"));
    const QCommandLineOption pageOption(QStringLiteral("page"),
                                        QStringLiteral("PDF: paper size, A4 (default) or Letter."),
                                        QStringLiteral("SIZE"));
    const QCommandLineOption portraitOption(QStringLiteral("portrait"),
                                            QStringLiteral("PDF: portrait instead of landscape."));
    parser.addOptions({maxSideOption, pageOption, portraitOption});
    parser.addPositionalArgument(QStringLiteral("export"), QStringLiteral("the subcommand"));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the QXV file"));
    parser.addPositionalArgument(QStringLiteral("OUT"),
                                 QStringLiteral("OUT.html (a web page) or OUT.pdf"));
    if (!parser.parse(QCoreApplication::arguments())) {
        return Usage(parser, parser.errorText());
    }
    if (parser.isSet(helpOption)) {
        const QByteArray help = parser.helpText().toUtf8();
        std::fwrite(help.constData(), 1, static_cast<std::size_t>(help.size()), stdout);
        return 0;
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() != 3) {
        return Usage(parser, QStringLiteral("export takes FILE and OUT.html or OUT.pdf."));
    }
    const OutputKind kind = KindOf(args[2]);
    if (kind == OutputKind::Unknown) {
        return Usage(parser, QStringLiteral("OUT must end in .html or .pdf."));
    }
    PageOptions pageOptions;
    PdfOptions pdfOptions;
    if (parser.isSet(maxSideOption)) {
        bool ok = false;
        pageOptions.maxSide = parser.value(maxSideOption).toInt(&ok);
        if (kind != OutputKind::Page) {
            return Usage(parser, QStringLiteral("--max-side applies to a web page only."));
        }
        if (!ok || pageOptions.maxSide < kSmallestMaxSide ||
            pageOptions.maxSide > kLargestMaxSide) {
            return Usage(parser, QStringLiteral("--max-side must be between %1 and %2.")
                                     .arg(kSmallestMaxSide)
                                     .arg(kLargestMaxSide));
        }
    }
    if ((parser.isSet(pageOption) || parser.isSet(portraitOption)) && kind != OutputKind::Pdf) {
        return Usage(parser, QStringLiteral("--page and --portrait apply to a PDF only."));
    }
    if (parser.isSet(pageOption)) {
        const std::optional<QPageSize::PageSizeId> size = PageSizeNamed(parser.value(pageOption));
        if (!size) {
            return Usage(parser, QStringLiteral("--page must be A4 or Letter."));
        }
        pdfOptions.pageSize = *size;
    }
    if (parser.isSet(portraitOption)) {
        pdfOptions.orientation = QPageLayout::Portrait;
    }

    ImagingServices imaging;
    if (kind == OutputKind::Pdf) {
        return WriteExportPdf(args[1], args[2], pdfOptions);
    }
    const std::optional<ExportSource> source = LoadExportSource(args[1]);
    if (!source) {
        return 1; // the reason is reported
    }
    return WriteExportPage(*source, args[1], args[2], pageOptions);
}

} // namespace qxvtool
