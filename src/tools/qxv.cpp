// qxv: inspects, checks, extracts and previews QXV files from the command line.
//
// Every command shares one contract: exit status 0 done, 1 the file could not be read or is not
// a QXV file (one line on standard error names the file and the reason), 2 usage (the message
// names the bound broken), 3 done with findings; standard error carries only the program's own
// messages. `qxv --help` lists the commands, `qxv COMMAND --help` gives one's usage.

#include "ProgramResources.h"
#include "QxvBatch.h"
#include "QxvBatchForms.h"
#include "QxvBatchWorker.h"
#include "QxvCheck.h"
#include "QxvDicom.h"
#include "QxvExport.h"
#include "QxvExtract.h"
#include "QxvGet.h"
#include "QxvInfo.h"
#include "QxvRefusals.h"
#include "QxvRender.h"
#include "QxvSend.h"
#include "QxvThumbnail.h"
#include "QxvToolSupport.h"

#include <QApplication>
#include <QCoreApplication>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using qxvtool::ToolApplication;
using qxvtool::ToolCommand;

// clang-format off
const std::array kCommands{
    ToolCommand{"info", "what the viewer loads from a file: masks, background, viewer slot, slots",
        "qxv info [--json] FILE",
        "Prints the masks of shown and text slots, the background colour, the viewer slot and\n"
        "every shown slot of FILE.\n\n"
        "  --json   all 64 slots as JSON, with the offset and size of each stored image",
        ToolApplication::Core, qxvtool::RunInfo},
    ToolCommand{"get", "one raw header value",
        "qxv get FILE SECTION KEY",
        "Prints the raw value of KEY (given with its \"=\") in SECTION, for example\n"
        "  qxv get a.qxv \"[FMS]\" \"Visible=\"",
        ToolApplication::Core, qxvtool::RunGet},
    ToolCommand{"render", "what the viewer shows of a file, as a picture, without a display",
        "qxv render FILE OUT.ext [--size WxH]",
        "Writes what the viewer shows of FILE in a client area of W x H pixels (default\n"
        "1280x800; each side at most 16384, at most 64 Mpx in all) as a picture in the format\n"
        "OUT's suffix names: png (fast compression), jpg or jpeg, bmp, webp, tiff, ppm, or\n"
        "another format Qt's image writers offer.\n\n"
        "  --size WxH   the client area",
        ToolApplication::Widgets, qxvtool::RunRender},
    ToolCommand{"extract", "every stored image byte for byte, and manifest.json",
        "qxv extract [--force] [--slot N] FILE DIR",
        "Writes every image the viewer takes from FILE, byte for byte, into DIR (created when\n"
        "missing) as slot-NN-K.EXT, and manifest.json describing slots and images. An image\n"
        "that the file holds only in part is written with the bytes there, named in a warning\n"
        "and marked \"complete\": false in the manifest; the exit status is then 3.\n\n"
        "  --force    replace files already in DIR (without it nothing is written when any is)\n"
        "  --slot N   only slot N (0 to 63)",
        ToolApplication::Core, qxvtool::RunExtract},
    ToolCommand{"check", "what is wrong or suspicious in a file (exit 3 when anything is)",
        "qxv check [--json] FILE",
        "Lists what is wrong or suspicious in FILE, one finding a line with its place, then a\n"
        "summary line. Exit status 0 when nothing is found, 3 when something is.\n\n"
        "  --json   the findings as JSON, each with its code, slot and image index",
        ToolApplication::Core, qxvtool::RunCheck},
    ToolCommand{"thumbnail", "a preview of the layout for file managers",
        "qxv thumbnail FILE OUT.png SIZE",
        "Writes the layout of FILE, its images fitted on the background with the alert badges,\n"
        "scaled to fit SIZE x SIZE pixels (16 to 1024); labels are kept from 256 pixels up.\n"
        "Time and memory are bounded; on failure OUT.png is left as it was. The suffix names\n"
        "the format, as for render; a name without a picture suffix gets PNG.",
        ToolApplication::OffscreenWidgets, qxvtool::RunThumbnail},
    ToolCommand{"export", "a self-contained web page or a print-ready PDF of a file",
        "qxv export [--max-side N] FILE OUT.html | [--page A4|Letter] [--portrait] [--paper] FILE "
        "OUT.pdf",
        "Writes FILE as one web page that any browser opens without a network (OUT.html), laid\n"
        "out and handled as the viewer does, or as a PDF (OUT.pdf): the layout on page 1, then\n"
        "one page per image of each shown tile. A page over 512 MiB is refused.\n\n"
        "  --max-side N      page: images longer than N pixels (16 to 65535) stored as JPEG of\n"
        "                    that size\n"
        "  --page A4|Letter  PDF: the paper (default A4)\n"
        "  --portrait        PDF: portrait instead of landscape\n"
        "  --paper           PDF: the layout on white, for a printer",
        ToolApplication::Widgets, qxvtool::RunExport},
    ToolCommand{"dicom", "the file as a DICOM study: a file set with a DICOMDIR",
        "qxv dicom [options] FILE DIR",
        "Writes FILE as one DICOM study under DIR: one instance per stored image (slot order,\n"
        "then image order), in DIR/<study>/S<slot>/I<image>, and DIR/DICOMDIR listing every\n"
        "instance under DIR. A baseline or extended JPEG is carried byte for byte; any other\n"
        "picture is stored losslessly as the viewer decodes it. An image the viewer cannot\n"
        "decode is not written and named (exit status 3). UIDs come from the file's content:\n"
        "the same file gives the same study.\n\n"
        "  --patient-name NAME     patient's name, as Family^Given\n"
        "  --patient-id ID         patient ID\n"
        "  --birth-date YYYYMMDD   patient's birth date\n"
        "  --sex M|F|O             patient's sex\n"
        "  --study-date YYYYMMDD   study date\n"
        "  --accession NUMBER      accession number\n"
        "  --referring NAME        referring physician, as Family^Given\n"
        "  --new-uids              a new study, with UIDs of its own\n"
        "  --layout                one more instance: the layout as the viewer shows it\n"
        "  --force                 replace the study when DIR holds it already",
        ToolApplication::Widgets, qxvtool::RunDicom},
    ToolCommand{"send", "stores the file's DICOM instances in a PACS (C-STORE)",
        "qxv send [options] FILE|DIR --to AET@HOST:PORT",
        "Stores in the PACS the instances of FILE, converted as qxv dicom does, or the DICOM\n"
        "files under DIR, one line per instance. Exit status 0 all stored, 1 the peer cannot\n"
        "be reached or refuses the association, 3 some instances not stored. Sending again\n"
        "stores nothing twice. Takes the options of qxv dicom as well.\n\n"
        "  --to AET@HOST:PORT      the PACS: its AE title, host and port\n"
        "  --calling-aet AET       our AE title (default QXV)\n"
        "  --connect-timeout S     seconds to wait for the connection (default 10)\n"
        "  --timeout S             seconds to wait for each answer (default 30)\n"
        "  --tls                   TLS; the peer's certificate must be signed by --tls-ca\n"
        "  --tls-ca FILE           trusted CA certificate (PEM), repeatable\n"
        "  --tls-cert FILE         our certificate (PEM), with --tls-key FILE (PEM, unencrypted)",
        ToolApplication::Widgets, qxvtool::RunSend},
};

// The commands that also run over whole archives (several FILEs, folders with -r), each file
// in worker processes: `qxv COMMAND --help -r` gives the batch usage.
const std::array kBatchCommands{
    qxvtool::BatchCommand{"check", &qxvtool::kCheckBatchForm},
    qxvtool::BatchCommand{"extract", &qxvtool::kExtractBatchForm},
    qxvtool::BatchCommand{"export", &qxvtool::kExportBatchForm},
    qxvtool::BatchCommand{"thumbnail", &qxvtool::kThumbnailBatchForm},
    qxvtool::BatchCommand{"dicom", &qxvtool::kDicomBatchForm},
    qxvtool::BatchCommand{"send", &qxvtool::kSendBatchForm},
};
// clang-format on

constexpr char kProgramUsage[] = "qxv COMMAND [OPTIONS] ARGUMENTS";

// Builds the text of `qxv --help`: a fixed heading, then one line per entry of kCommands in table
// order, then the notes on exit status and batch runs.
QString ProgramHelp() {
    QString text = QStringLiteral("Usage: %1\n"
                                  "Inspects, checks, extracts and previews QXV dental imaging "
                                  "files.\n\nCommands:\n")
                       .arg(QLatin1String(kProgramUsage));
    for (const ToolCommand& command : kCommands) {
        // A field width of -10 left-aligns the name and pads it with spaces to 10 characters, so
        // that the summaries start in one column. Example: "info" gets six spaces, then the
        // format's own space, then its summary; a name longer than 10 characters would push its
        // summary to the right.
        text += QStringLiteral("  qxv %1 %2\n")
                    .arg(QLatin1String(command.name), -10)
                    .arg(QLatin1String(command.summary));
    }
    // This text names the batch commands and the exit codes itself, so it has to follow
    // kBatchCommands and ExitCode whenever either of them changes.
    text += QStringLiteral(
        "\n'qxv COMMAND --help' gives the usage of one command.\n\n"
        "Exit status: 0 done; 1 the file could not be read or is not a QXV file; 2 usage;\n"
        "3 done with findings (check found something, extract wrote an image only in part).\n"
        "check, extract, export, thumbnail, dicom and send also take several FILEs and\n"
        "folders (-r): see 'qxv COMMAND --help -r'.\n");
    return text;
}

// Answers the program-level usage errors, made before any command is known: "qxv: problem", then
// the usage line. WriteErrorLine adds the final line break, and the answer is kUsage (2).
int ProgramUsageError(const QString& problem) {
    qxvtool::WriteErrorLine(QStringLiteral("qxv: %1\nUsage: %2 (qxv --help lists the commands)")
                                .arg(problem, QLatin1String(kProgramUsage)));
    return qxvtool::kUsage;
}

// A linear search by exact, case-sensitive name, answering null when nothing matches. The pointer
// points into the static table, so it stays valid for the whole run.
const ToolCommand* FindCommand(const char* name) {
    for (const ToolCommand& command : kCommands) {
        if (std::strcmp(command.name, name) == 0) {
            return &command;
        }
    }
    return nullptr;
}

// The same search over kBatchCommands: a command missing from it answers null and only ever runs
// on one file.
const qxvtool::BatchForm* FindBatchForm(const char* name) {
    for (const qxvtool::BatchCommand& command : kBatchCommands) {
        if (std::strcmp(command.name, name) == 0) {
            return command.form;
        }
    }
    return nullptr;
}

// Makes the Qt application object a command needs. argc is taken by reference because Qt's
// application classes keep using it for their lifetime. The platform variable has to be set before
// QApplication is constructed, since the platform plugin is chosen during construction.
std::unique_ptr<QCoreApplication> MakeApplication(ToolApplication kind, int& argc, char** argv) {
    switch (kind) {
    // Core commands never load a platform plugin, so they need neither a display nor the variable.
    case ToolApplication::Core:
        return std::make_unique<QCoreApplication>(argc, argv);
    // For Widgets a platform the caller chose through QT_QPA_PLATFORM is kept; otherwise offscreen
    // is used, so the command runs without a display.
    case ToolApplication::Widgets:
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        return std::make_unique<QApplication>(argc, argv);
    // OffscreenWidgets overrides any platform the caller chose, so the thumbnail command never
    // depends on a display.
    case ToolApplication::OffscreenWidgets:
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::make_unique<QApplication>(argc, argv);
    }
    // Reached only if kind holds a value outside the enumeration; the caller then gets no
    // application.
    return nullptr;
}

} // namespace

// Qt's message handler is installed before any Qt object exists, so diagnostics raised while an
// application is made, such as those of platform plugins, already stay off standard error.
int main(int argc, char** argv) {
    qxvtool::RouteQtMessages();
    // A file the view reports after all (it changed meanwhile) is named as the load names it.
    qxv::WordFileErrorsByRefusal();
    // Only the program's name was given.
    if (argc < 2) {
        return ProgramUsageError(QStringLiteral("no command given."));
    }
    // Only argv[1] is checked for help and version, and before any application object is made;
    // "qxv info --help" is therefore left to the command's own parser.
    const char* first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        qxvtool::WriteOut(ProgramHelp());
        return qxvtool::kDone;
    }
    if (std::strcmp(first, "--version") == 0 || std::strcmp(first, "-v") == 0) {
        qxvtool::WriteOut(QStringLiteral("qxv %1\n").arg(QLatin1String(ProgramVersion())));
        return qxvtool::kDone;
    }
    // A worker's command line is exactly the program, the worker argument and a command name:
    // three entries. Any other count, or an unknown name, is a usage error.
    if (std::strcmp(first, qxvtool::batch::kWorkerArgument) == 0) {
        // A batch run's worker: one application, then the files the run hands it.
        const ToolCommand* command = argc == 3 ? FindCommand(argv[2]) : nullptr;
        if (command == nullptr) {
            return ProgramUsageError(QStringLiteral("a worker needs a command."));
        }
        // One application of the kind the command needs is made per worker, and it serves every
        // file the batch hands over.
        const std::unique_ptr<QCoreApplication> app =
            MakeApplication(command->application, argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("qxv"));
        QCoreApplication::setApplicationVersion(QLatin1String(ProgramVersion()));
        return qxvtool::batch::ServeBatchFiles(*command);
    }
    // Anything else must name a command. An unknown name is decoded from the local 8-bit encoding
    // so that it can be quoted in the error.
    const ToolCommand* command = FindCommand(first);
    if (command == nullptr) {
        return ProgramUsageError(
            QStringLiteral("unknown command: %1").arg(QString::fromLocal8Bit(first)));
    }
    // The batch test comes before the command's own application is made: a batch parent only needs
    // a QCoreApplication, even for widget commands. Its arguments are built from argv directly
    // because no application object exists yet to supply them.
    if (const qxvtool::BatchForm* batch = FindBatchForm(first)) {
        // The parent of a batch run only walks, schedules and reports: each file's own run
        // makes the application its command needs.
        QStringList arguments;
        for (int i = 0; i < argc; ++i) {
            arguments << QString::fromLocal8Bit(argv[i]);
        }
        // When the arguments do not form a batch invocation, control falls through to the single
        // run below, as it does for commands without a batch form.
        if (qxvtool::IsBatchInvocation(*batch, arguments)) {
            QCoreApplication app(argc, argv);
            return qxvtool::RunBatch(*command, *batch, QCoreApplication::arguments());
        }
    }
    // A single run: the application kind comes from the command's table entry, and the command
    // gets QCoreApplication::arguments(), with arguments[1] its own name.
    const std::unique_ptr<QCoreApplication> app = MakeApplication(command->application, argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qxv"));
    QCoreApplication::setApplicationVersion(QLatin1String(ProgramVersion()));
    // The command's return value becomes the process's exit status, one of the ExitCode values.
    return command->run(*command, QCoreApplication::arguments());
}
