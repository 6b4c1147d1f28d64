// qxv: inspects QXV files from the command line.
//
//   qxv info [--json] FILE     what the viewer loads from FILE
//   qxv get FILE SECTION KEY   one raw header value
//   qxv render FILE OUT.png [--size WxH]   what the viewer shows of FILE, as a PNG
//   qxv extract [--force] [--slot N] FILE DIR   the stored images, byte for byte
//   qxv check [--json] FILE    what is wrong or suspicious in FILE
//   qxv thumbnail FILE OUT.png SIZE   a preview for file managers
//   qxv export FILE OUT.html|OUT.pdf  a self-contained web page or a print-ready PDF
//
// Exit status: 0 done, 1 the file could not be read, 2 usage; check: 0 clean, 1 findings, 2
// unreadable or usage.

#include "CFileStatut.h"
#include "QxvCheck.h"
#include "QxvExport.h"
#include "QxvExtract.h"
#include "QxvInfo.h"
#include "QxvLoad.h"
#include "QxvRecords.h"
#include "QxvRender.h"
#include "QxvThumbnail.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <cstring>

namespace {

enum ExitCode { kDone = 0, kUnreadable = 1, kUsage = 2 };

void Write(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

CFileStatut::Path ToPath(const QString& argument) {
    return CFileStatut::Path(QFile::encodeName(argument).toStdString());
}

std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

int Info(const QString& file, bool json) {
    // The header and the file's length are all it prints: no image byte is read.
    const qxv::LoadResult loaded = qxv::LoadFile(ToPath(file), qxv::LoadScope::HeaderAndLength);
    if (!loaded.Loaded()) {
        loaded.error.ReportError();
        return kUnreadable;
    }
    if (json) {
        Write(stdout,
              QJsonDocument(qxvtool::RecordsToJson(loaded.records)).toJson(QJsonDocument::Compact) +
                  '\n');
    } else {
        Write(stdout, qxvtool::ToUtf8(
                          qxvtool::RecordsToText(loaded.records, file, loaded.records.fileLength)));
    }
    return kDone;
}

int Get(const QString& file, const QString& section, const QString& key) {
    const CFileStatut::Path path = ToPath(file);
    const qxv::LoadResult loaded = qxv::LoadFile(path, qxv::LoadScope::HeaderAndLength);
    if (!loaded.Loaded()) {
        loaded.error.ReportError();
        return kUnreadable;
    }
    const std::u16string value = loaded.pHeader->GetKeyValue(path, ToU16(section), ToU16(key));
    Write(stdout, qxvtool::ToUtf8(value) + '\n');
    return kDone;
}

int Usage(const QCommandLineParser& parser, const QString& problem) {
    Write(stderr, ("qxv: " + problem + "\n\n" + parser.helpText()).toUtf8());
    return kUsage;
}

} // namespace

int main(int argc, char** argv) {
    // render needs widgets, and so its own application object.
    if (argc > 1 && std::strcmp(argv[1], "render") == 0) {
        return qxvtool::RunRender(argc, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], "thumbnail") == 0) {
        return qxvtool::RunThumbnail(argc, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], "export") == 0) {
        return qxvtool::RunExport(argc, argv);
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qxv"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QXV_VERSION));
    // These parse their own options.
    if (argc > 1 && std::strcmp(argv[1], "extract") == 0) {
        return qxvtool::RunExtract(QCoreApplication::arguments());
    }
    if (argc > 1 && std::strcmp(argv[1], "check") == 0) {
        return qxvtool::RunCheck(QCoreApplication::arguments());
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Inspects QXV dental imaging files.\n\n"
        "  qxv info [--json] FILE     what the viewer loads from FILE: masks, background,\n"
        "                             viewer slot and every shown slot (--json: all 64 slots,\n"
        "                             with the bytes each stored image takes)\n"
        "  qxv get FILE SECTION KEY   the raw value of KEY (with its \"=\") in SECTION,\n"
        "                             e.g. qxv get a.qxv \"[FMS]\" \"Visible=\"\n"
        "  qxv render FILE OUT.png [--size WxH]\n"
        "                             what the viewer shows of FILE (default 1280x800)\n"
        "  qxv extract [--force] [--slot N] FILE DIR\n"
        "                             every stored image, byte for byte, as slot-NN-K.<ext>,\n"
        "                             and manifest.json, into DIR\n"
        "  qxv check [--json] FILE    what is wrong or suspicious in FILE, one finding a line\n"
        "                             (exit 0 clean, 1 findings, 2 unreadable or usage)\n"
        "  qxv thumbnail FILE OUT.png SIZE\n"
        "                             the layout scaled to fit SIZE x SIZE (up to 1024)\n"
        "  qxv export [--max-side N] FILE OUT.html\n"
        "  qxv export [--page A4|Letter] [--portrait] FILE OUT.pdf\n"
        "                             a self-contained web page or a print-ready PDF\n\n"
        "Exit status: 0 done, 1 the file could not be read, 2 usage."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("info: print JSON instead of a summary."));
    parser.addOption(jsonOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("info or get"));
    parser.addPositionalArgument(QStringLiteral("arguments"),
                                 QStringLiteral("FILE, or FILE SECTION KEY"),
                                 QStringLiteral("..."));

    if (!parser.parse(QCoreApplication::arguments())) {
        return Usage(parser, parser.errorText());
    }
    if (parser.isSet(helpOption)) {
        Write(stdout, parser.helpText().toUtf8());
        return kDone;
    }
    if (parser.isSet(versionOption)) {
        Write(stdout, QStringLiteral("qxv %1\n").arg(QStringLiteral(QXV_VERSION)).toUtf8());
        return kDone;
    }
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    if (command == QLatin1String("info")) {
        if (args.size() != 2) {
            return Usage(parser, QStringLiteral("info takes one FILE."));
        }
        return Info(args[1], parser.isSet(jsonOption));
    }
    if (command == QLatin1String("get")) {
        if (args.size() != 4 || parser.isSet(jsonOption)) {
            return Usage(parser, QStringLiteral("get takes FILE SECTION KEY and no option."));
        }
        return Get(args[1], args[2], args[3]);
    }
    return Usage(parser, command.isEmpty() ? QStringLiteral("no command given.")
                                           : QStringLiteral("unknown command: ") + command);
}
