/*
 * Turns one QXV file into a DICOM file set and reports the outcome as an exit status. RunDicom
 * registers the options with a DicomOptionSet, parses them, and reads them back into conversion
 * options. WriteDicomFileSet then calls ConvertQxvFile, which loads the file, can render its
 * layout as an extra picture, and converts the records. The study's instances are written under
 * the folder, and DICOMDIR is written after them. Images the converter leaves out become finding
 * lines, which make the status kFindings instead of kDone.
 */
#include "QxvDicom.h"

#include "DicomFileSet.h"
#include "QxvRender.h"

#include <QFile>

namespace qxvtool {

namespace {

// The layout picture is always rendered at this fixed pixel size, whatever the file's own view
// size.
constexpr int kLayoutWidth = 1280;
constexpr int kLayoutHeight = 800;

// Each row pairs an option name and its value placeholder with the Identity member that receives
// the value. Read walks this table by index alongside m_identity, so the two must keep the same
// order.
struct IdentityOption {
    const char* name;
    const char* value;
    QString qxvdicom::Identity::*field;
};
const IdentityOption kIdentityOptions[] = {
    {"patient-name", "NAME", &qxvdicom::Identity::patientName},
    {"patient-id", "ID", &qxvdicom::Identity::patientId},
    {"birth-date", "YYYYMMDD", &qxvdicom::Identity::birthDate},
    {"sex", "M|F|O", &qxvdicom::Identity::sex},
    {"study-date", "YYYYMMDD", &qxvdicom::Identity::studyDate},
    {"accession", "NUMBER", &qxvdicom::Identity::accession},
    {"referring", "NAME", &qxvdicom::Identity::referring},
};

} // namespace

DicomOptionSet::DicomOptionSet()
    : m_newUids(QStringLiteral("new-uids"), QStringLiteral("fresh UIDs")),
      m_layout(QStringLiteral("layout"), QStringLiteral("add the layout")) {
    for (const IdentityOption& option : kIdentityOptions) {
        // Options are appended in table order. The option name is passed again as the help
        // description.
        m_identity.emplace_back(QLatin1String(option.name), QLatin1String(option.name),
                                QLatin1String(option.value));
    }
}

void DicomOptionSet::AddTo(QCommandLineParser& parser) const {
    for (const QCommandLineOption& option : m_identity) {
        parser.addOption(option);
    }
    parser.addOption(m_newUids);
    parser.addOption(m_layout);
}

QString DicomOptionSet::Read(const QCommandLineParser& parser, qxvdicom::ConvertOptions& options,
                             bool& layout) const {
    for (std::size_t i = 0; i < m_identity.size(); ++i) {
        // m_identity[i] was built from kIdentityOptions[i], which is why one index serves both. An
        // option not given sets its field to an empty string.
        options.identity.*kIdentityOptions[i].field = parser.value(m_identity[i]);
    }
    options.newUids = parser.isSet(m_newUids);
    options.programVersion = QCoreApplication::applicationVersion();
    layout = parser.isSet(m_layout);
    // The identity check's answer is the usage problem, or empty when the values are acceptable.
    return qxvdicom::CheckIdentity(options.identity);
}

DicomConversionResult ConvertQxvFile(const QString& file, qxvdicom::ConvertOptions options,
                                     bool layout) {
    const LoadResult loaded = LoadFile(file, qxv::LoadScope::HeaderAndImages);
    if (!loaded.file) {
        // A failed load returns an empty conversion. Callers treat a non-empty error as failure.
        return {{}, loaded.error};
    }
    if (layout) {
        // The layout is rendered again from the file path, not from the records loaded above. A
        // null picture means rendering failed, and its error is passed on.
        const RenderResult rendered =
            RenderLayout(file, QSize(kLayoutWidth, kLayoutHeight), LayoutStyle{});
        if (rendered.picture.isNull()) {
            return {{}, rendered.error};
        }
        options.layout = rendered.picture;
    }
    return {qxvdicom::ConvertRecords(loaded.file->records, *loaded.file->pHeader, loaded.file->path,
                                     options),
            QString()};
}

QString SkippedLine(const qxvdicom::SkippedImage& skipped) {
    return QStringLiteral("slot %1 image %2 not written: %3")
        .arg(skipped.slot)
        .arg(skipped.index)
        .arg(skipped.reason);
}

DicomFileResult WriteDicomFileSet(const QString& file, const QString& folder,
                                  const qxvdicom::ConvertOptions& options, bool layout,
                                  bool replace) {
    DicomFileResult result;
    const DicomConversionResult converted = ConvertQxvFile(file, options, layout);
    if (!converted.error.isEmpty()) {
        result.status = kUnreadable;
        result.error = converted.error;
        return result;
    }
    for (const qxvdicom::SkippedImage& skipped : converted.conversion.skipped) {
        result.findings.append(SkippedLine(skipped));
    }
    // The folder name is converted with the local file-name encoding, so that non-ASCII paths
    // reach the filesystem intact.
    const std::filesystem::path folderPath(QFile::encodeName(folder).toStdString());
    const qxvdicom::FileSetResult written =
        qxvdicom::WriteStudy(converted.conversion, folderPath, replace);
    // Instances already written are kept in outputs, even if a later step fails.
    result.outputs = written.written;
    QString problem = written.error;
    if (problem.isEmpty()) {
        // DICOMDIR lists what is under the folder, so it is written only after every instance was
        // written without error.
        problem = qxvdicom::WriteDicomDir(folderPath);
    }
    if (!problem.isEmpty()) {
        result.status = kUnreadable;
        result.error = QStringLiteral("qxv dicom: %1").arg(problem);
        return result;
    }
    // Skipped images still leave a usable file set, but they raise the status to kFindings.
    result.status = result.findings.isEmpty() ? kDone : kFindings;
    return result;
}

int RunDicom(const ToolCommand& command, const QStringList& arguments) {
    QCommandLineParser parser;
    const DicomOptionSet dicomOptions;
    dicomOptions.AddTo(parser);
    const QCommandLineOption forceOption(QStringLiteral("force"), QStringLiteral("replace"));
    parser.addOption(forceOption);
    if (const std::optional<int> done = ParseCommandArguments(parser, command, arguments)) {
        return *done;
    }
    const QStringList args = parser.positionalArguments();
    // The positional arguments include the command word, so FILE is args[1] and DIR is args[2].
    if (args.size() != 3) {
        return UsageError(command, QStringLiteral("dicom takes FILE and DIR."));
    }
    qxvdicom::ConvertOptions options;
    bool layout = false;
    if (const QString problem = dicomOptions.Read(parser, options, layout); !problem.isEmpty()) {
        return UsageError(command, problem);
    }
    const DicomFileResult result =
        WriteDicomFileSet(args[1], args[2], options, layout, parser.isSet(forceOption));
    if (!result.error.isEmpty()) {
        WriteErrorLine(result.error);
        return result.status;
    }
    for (const QString& finding : result.findings) {
        WriteErrorLine(QStringLiteral("qxv dicom: %1").arg(finding));
    }
    // A file with no picture to store leaves no file set behind, and says so.
    if (result.outputs.isEmpty()) {
        WriteOut(QStringLiteral("no instance written to %1: %2 holds no picture to store\n")
                     .arg(args[2], args[1]));
        return result.status;
    }
    WriteOut(QStringLiteral("%1 instance%2 and DICOMDIR written to %3\n")
                 .arg(result.outputs.size())
                 .arg(result.outputs.size() == 1 ? "" : "s")
                 .arg(args[2]));
    return result.status;
}

} // namespace qxvtool
