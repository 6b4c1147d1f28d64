/*
 * Declares the batch form of each whole-archive command: its usage line, help text, output kind,
 * option tables, a number and a setup function, plus a text function for check only. Each setup
 * function reads only the parsed command line and fills a BatchSetup with the output suffix,
 * options or arguments added to every child, what happens to a child's output, and a problem
 * message when the command line cannot run. Check is the one form that rewrites child output. Its
 * children always print JSON, and CheckText turns each file's JSON into the lines that standard
 * output shows.
 */
#include "QxvBatchForms.h"

#include <QJsonArray>

namespace qxvtool {

namespace {

// --- check: the findings of each file, one a line, prefixed with the file's path ---

constexpr BatchOption kCheckOptions[] = {{"json", nullptr}};

// Without --json, each child is still given --json and childOutputAsText is set, so every child
// prints the same JSON line. With --json, that line is passed on as it stands.
BatchSetup CheckSetup(const QCommandLineParser& parser) {
    BatchSetup setup;
    // The report carries the findings as JSON whatever standard output shows.
    const bool json = parser.isSet(QStringLiteral("json"));
    if (!json) {
        setup.childOptions << QStringLiteral("--json");
    }
    setup.childOutputAsText = !json;
    return setup;
}

// Reads the slot and image of a finding as the check command's FindingsAsJson writes them, where
// -1 becomes JSON null. A non-number therefore means the whole file or the whole slot. For
// example, {"slot":3,"image":null} gives "slot 3". The wording matches Place in the one-file
// command.
QString PlaceOf(const QJsonObject& finding) {
    const QJsonValue slot = finding.value("slot");
    const QJsonValue image = finding.value("image");
    if (!slot.isDouble()) {
        return QStringLiteral("file");
    }
    if (!image.isDouble()) {
        return QStringLiteral("slot %1").arg(slot.toInt());
    }
    return QStringLiteral("slot %1 image %2").arg(slot.toInt()).arg(image.toInt());
}

// Gives one "PATH: PLACE: MESSAGE" line per finding and leaves out the one-file summary line. A
// file with no findings, or JSON with no "findings" array, gives empty output.
QByteArray CheckText(const QString& path, const QJsonObject& json) {
    QString text;
    for (const QJsonValue finding : json.value("findings").toArray()) {
        text += QStringLiteral("%1: %2: %3\n")
                    .arg(path, PlaceOf(finding.toObject()),
                         finding.toObject().value("message").toString());
    }
    return ToUtf8(text);
}

// --- extract: a folder per file ---

constexpr BatchOption kExtractOptions[] = {{"force", nullptr}, {"slot", "N"}};

// Each file's output is a folder named after its path with ".d" added, as in OUT/PATH.d.
BatchSetup ExtractSetup(const QCommandLineParser&) {
    BatchSetup setup;
    setup.outputSuffix = QStringLiteral(".d");
    return setup;
}

// --- export: a page or a PDF per file, by --format ---

constexpr BatchOption kExportOptions[] = {
    {"max-side", "N"}, {"page", "SIZE"}, {"portrait", nullptr}};
constexpr BatchOption kExportOwnOptions[] = {{"format", "html|pdf"}};

BatchSetup ExportSetup(const QCommandLineParser& parser) {
    BatchSetup setup;
    // The value is lowercased before it is compared, so "--format PDF" is taken and gives the
    // suffix ".pdf". Without --format the suffix is ".html".
    const QString format = parser.isSet(QStringLiteral("format"))
                               ? parser.value(QStringLiteral("format")).toLower()
                               : QStringLiteral("html");
    if (format != QLatin1String("html") && format != QLatin1String("pdf")) {
        setup.problem = QStringLiteral("--format must be html or pdf.");
    }
    setup.outputSuffix = QLatin1Char('.') + format;
    return setup;
}

// --- thumbnail: a PNG per file, of --size ---

constexpr BatchOption kThumbnailOwnOptions[] = {{"size", "SIZE"}};

// The SIZE value is added after each child's own arguments. A missing --size sets the problem
// message.
BatchSetup ThumbnailSetup(const QCommandLineParser& parser) {
    BatchSetup setup;
    setup.outputSuffix = QStringLiteral(".png");
    if (!parser.isSet(QStringLiteral("size"))) {
        setup.problem = QStringLiteral("several files take --size SIZE.");
    }
    // The one-file command checks SIZE's bounds and says so.
    setup.trailingArguments << parser.value(QStringLiteral("size"));
    return setup;
}

// --- dicom: a file set (a folder with its DICOMDIR) per file ---

constexpr BatchOption kDicomOptions[] = {{"patient-name", "NAME"},   {"patient-id", "ID"},
                                         {"birth-date", "YYYYMMDD"}, {"sex", "M|F|O"},
                                         {"study-date", "YYYYMMDD"}, {"accession", "NUMBER"},
                                         {"referring", "NAME"},      {"new-uids", nullptr},
                                         {"layout", nullptr},        {"force", nullptr}};

// Uses the same ".d" folder suffix as extract, because each file becomes a folder holding its own
// file set.
BatchSetup DicomSetup(const QCommandLineParser&) {
    BatchSetup setup;
    setup.outputSuffix = QStringLiteral(".d");
    // Its one line names the worker's folder; the report names the instances where they end.
    setup.childOutputDropped = true;
    return setup;
}

// --- send: the instances of every file stored in one PACS; nothing written ---

constexpr BatchOption kSendOptions[] = {
    {"to", "AET@HOST:PORT"},    {"calling-aet", "AET"},     {"connect-timeout", "S"},
    {"timeout", "S"},           {"tls", nullptr},           {"tls-ca", "FILE"},
    {"tls-cert", "FILE"},       {"tls-key", "FILE"},        {"patient-name", "NAME"},
    {"patient-id", "ID"},       {"birth-date", "YYYYMMDD"}, {"sex", "M|F|O"},
    {"study-date", "YYYYMMDD"}, {"accession", "NUMBER"},    {"referring", "NAME"},
    {"new-uids", nullptr},      {"layout", nullptr}};

// Sets no output suffix because send writes nothing. childLinesWithPath gives the PATH prefix of
// the "PATH: INSTANCE: RESULT" lines named in the help text.
BatchSetup SendSetup(const QCommandLineParser& parser) {
    BatchSetup setup;
    if (!parser.isSet(QStringLiteral("to"))) {
        setup.problem = QStringLiteral("send takes --to AET@HOST:PORT.");
    }
    setup.childLinesWithPath = true;
    return setup;
}

} // namespace

// The only form with a text function. The others pass nullptr, so their child output is never
// rewritten.
const BatchForm kCheckBatchForm{
    "qxv check [--json] [-r] [-j N] [--report R.jsonl] [--resume R.jsonl] [--shard K/N] "
    "FILE|DIR...",
    "Checks every file; standard output lists each finding as PATH: PLACE: MESSAGE (with\n"
    "--json: each file's JSON on one line).\n",
    BatchOutput::None,
    kCheckOptions,
    {},
    1,
    CheckSetup,
    CheckText};

const BatchForm kExtractBatchForm{
    "qxv extract [--force] [--slot N] [-r] [-j N] [--report R.jsonl] [--resume R.jsonl] "
    "[--shard K/N] FILE|DIR... OUT",
    "Extracts every file into OUT/PATH.d, PATH being the file's path below the folder\n"
    "walked. An existing OUT/PATH.d is left alone (the file fails) unless --force.\n",
    BatchOutput::Folder,
    kExtractOptions,
    {},
    2,
    ExtractSetup,
    nullptr};

const BatchForm kExportBatchForm{
    "qxv export [--format html|pdf] [--max-side N | --page A4|Letter --portrait] [-r] [-j N] "
    "[--report R.jsonl] [--resume R.jsonl] [--shard K/N] FILE|DIR... OUT",
    "Exports every file as OUT/PATH.html (default) or OUT/PATH.pdf (--format pdf), PATH\n"
    "being the file's path below the folder walked.\n",
    BatchOutput::File,
    kExportOptions,
    kExportOwnOptions,
    2,
    ExportSetup,
    nullptr};

// Its first option table is empty, so --size, held in the second table, is its only option.
// ThumbnailSetup passes that value on as a trailing argument.
const BatchForm kThumbnailBatchForm{
    "qxv thumbnail --size SIZE [-r] [-j N] [--report R.jsonl] [--resume R.jsonl] "
    "[--shard K/N] FILE|DIR... OUT",
    "Writes a thumbnail of every file as OUT/PATH.png, fitted in SIZE x SIZE (16 to 1024),\n"
    "PATH being the file's path below the folder walked.\n",
    BatchOutput::File,
    {},
    kThumbnailOwnOptions,
    3,
    ThumbnailSetup,
    nullptr};

const BatchForm kDicomBatchForm{
    "qxv dicom [options] [-r] [-j N] [--report R.jsonl] [--resume R.jsonl] [--shard K/N] "
    "FILE|DIR... OUT",
    "Writes every file as a DICOM file set of its own in OUT/PATH.d (its study folder and its\n"
    "DICOMDIR), PATH being the file's path below the folder walked; the options of the one-file\n"
    "form apply to every file. An existing OUT/PATH.d is left alone (the file fails) unless\n"
    "--force.\n",
    BatchOutput::Folder,
    kDicomOptions,
    {},
    2,
    DicomSetup,
    nullptr};

const BatchForm kSendBatchForm{
    "qxv send --to AET@HOST:PORT [options] [-r] [-j N] [--report R.jsonl] [--resume R.jsonl] "
    "[--shard K/N] FILE|DIR...",
    "Stores the instances of every file in the PACS, each file over an association of its\n"
    "own; standard output lists each instance as PATH: INSTANCE: RESULT. A folder is\n"
    "walked for QXV files (the one-file form's folder of DICOM files is not taken here).\n",
    BatchOutput::None,
    kSendOptions,
    {},
    1,
    SendSetup,
    nullptr};

} // namespace qxvtool
