#include "QxvBatchForms.h"

#include <QJsonArray>

namespace qxvtool {

namespace {

// --- check: the findings of each file, one a line, prefixed with the file's path ---

constexpr BatchOption kCheckOptions[] = {{"json", nullptr}};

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

} // namespace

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

} // namespace qxvtool
