/*
 * Sends DICOM instances to a peer, either every DICOM file found under a folder or the instances
 * converted from one QXV file, and runs the send command. RunSend checks the peer, the calling AE
 * title, the timeouts, the TLS files and the conversion options, then hands them to
 * SendFileOrFolder. That function gathers the instances, reports each file left out and each store
 * result as a line, and maps the outcome to an exit status. Lines reach the caller through onLine
 * as they arrive and are also kept in the result.
 */
#include "QxvSend.h"

#include "dcmtk/config/osconfig.h" // first of DCMTK's headers

#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcuid.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace qxvtool {

namespace {

// Upper bound in seconds, one hour, for both timeouts; the lower bound is 1.
constexpr int kLongestTimeout = 3600;

// The lookup's status is not checked: value starts empty, so a tag that is absent yields an empty
// string.
std::string StringOf(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    item.findAndGetOFString(tag, value);
    return value.c_str();
}

// The DICOM files under a folder (links not followed), DICOMDIR files left out.
std::vector<qxvdicom::Outgoing> FolderInstances(const std::filesystem::path& folder,
                                                QStringList& unreadable) {
    // The walk stops at the first error the iterator reports and keeps the files found so far. The
    // iterator does not follow directory links, and the is_symlink check leaves out links to files
    // as well, since is_regular_file follows them.
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error) && !it->is_symlink(error)) {
            files.push_back(it->path());
        }
    }
    // Sorted by path so that the send order, and with it the order of the lines, is the same on
    // every run.
    std::sort(files.begin(), files.end());
    std::vector<qxvdicom::Outgoing> instances;
    for (const std::filesystem::path& path : files) {
        auto file = std::make_shared<DcmFileFormat>();
        // Names in lines are relative to the folder, so folder/sub/img1.dcm is reported as
        // sub/img1.dcm.
        const QString name = QString::fromStdString(path.lexically_relative(folder).string());
        if (file->loadFile(OFFilename(path.c_str())).bad()) {
            unreadable.append(name);
            continue;
        }
        DcmMetaInfo& meta = *file->getMetaInfo();
        const std::string mediaClass = StringOf(meta, DCM_MediaStorageSOPClassUID);
        // A DICOMDIR loads as DICOM but is a media directory, not an instance to store, so it is
        // dropped without a line.
        if (mediaClass == UID_MediaStorageDirectoryStorage) {
            continue;
        }
        qxvdicom::Outgoing instance;
        instance.name = name;
        instance.sopClassUid = StringOf(*file->getDataset(), DCM_SOPClassUID);
        instance.sopInstanceUid = StringOf(*file->getDataset(), DCM_SOPInstanceUID);
        instance.transferSyntaxUid = StringOf(meta, DCM_TransferSyntaxUID);
        // Aliasing constructor: the pointer is the dataset, but it owns the whole DcmFileFormat,
        // so the dataset stays valid as long as any Outgoing holds it.
        instance.dataset = std::shared_ptr<DcmDataset>(file, file->getDataset());
        instances.push_back(instance);
    }
    return instances;
}

// Accepts whole numbers from 1 to kLongestTimeout, so "0", "3601", "1.5" and "ten" all fail.
// seconds is written even on failure, but the caller then stops with a usage error.
bool ReadSeconds(const QString& text, int& seconds) {
    bool isNumber = false;
    seconds = text.toInt(&isNumber);
    return isNumber && seconds >= 1 && seconds <= kLongestTimeout;
}

} // namespace

SendFileResult SendFileOrFolder(const QString& source, const qxvdicom::Peer& peer,
                                const qxvdicom::SendOptions& sendOptions,
                                const qxvdicom::ConvertOptions& options, bool layout,
                                const std::function<void(const QString&)>& onLine) {
    SendFileResult result;
    // Every line is both kept in result.lines and passed on at once, so a caller can print
    // progress and still have the full list.
    auto addLine = [&](const QString& line) {
        result.lines.append(line);
        if (onLine) {
            onLine(line);
        }
    };
    std::vector<qxvdicom::Outgoing> instances;
    if (QFileInfo(source).isDir()) {
        QStringList unreadable;
        // The folder path goes through the local file-name encoding, the form std::filesystem
        // takes.
        instances = FolderInstances(QFile::encodeName(source).toStdString(), unreadable);
        for (const QString& name : unreadable) {
            addLine(QStringLiteral("%1: not a DICOM file, not sent").arg(name));
        }
        // A folder with nothing to send, including one whose files are all unreadable or
        // DICOMDIRs, fails before any association is tried.
        if (instances.empty()) {
            result.status = kUnreadable;
            result.error = QStringLiteral("qxv send: %1 holds no DICOM instance.").arg(source);
            return result;
        }
    } else {
        // For a QXV file, each image the conversion skipped becomes a line. Each converted
        // instance is wrapped like a folder file, with its dataset pointer sharing ownership of
        // instance.file.
        const DicomConversionResult converted = ConvertQxvFile(source, options, layout);
        if (!converted.error.isEmpty()) {
            result.status = kUnreadable;
            result.error = converted.error;
            return result;
        }
        for (const qxvdicom::SkippedImage& skipped : converted.conversion.skipped) {
            addLine(SkippedLine(skipped));
        }
        for (const qxvdicom::Instance& instance : converted.conversion.instances) {
            instances.push_back(
                {instance.Name(), instance.sopClassUid, instance.sopInstanceUid,
                 instance.transferSyntaxUid,
                 std::shared_ptr<DcmDataset>(instance.file, instance.file->getDataset())});
        }
    }
    // Taken before sending, when the only lines are files or images left out; the send lines added
    // later do not count here.
    const bool anyLeftOut = !result.lines.isEmpty(); // undecodable or unreadable
    const qxvdicom::SendReport report = qxvdicom::SendInstances(
        instances, peer, sendOptions, [&](const qxvdicom::SendReport::Line& line) {
            addLine(QStringLiteral("%1: %2").arg(line.name, line.detail));
        });
    // An association failure overrides everything else: the status is kUnreadable and its reason
    // becomes the error, even if lines were produced.
    if (!report.associationError.isEmpty()) {
        result.status = kUnreadable;
        result.error = QStringLiteral("qxv send: %1").arg(report.associationError);
        return result;
    }
    // kFindings covers both a failed store and any item left out earlier. For example, a folder
    // with one non-DICOM file still returns kFindings even when all its other instances were
    // stored.
    result.status = report.AllStored() && !anyLeftOut ? kDone : kFindings;
    return result;
}

int RunSend(const ToolCommand& command, const QStringList& arguments) {
    QCommandLineParser parser;
    // The DICOM conversion options are registered with the parser before the send options, and
    // they are read only after all the checks below.
    const DicomOptionSet dicomOptions;
    dicomOptions.AddTo(parser);
    const QCommandLineOption toOption(QStringLiteral("to"), QStringLiteral("peer"),
                                      QStringLiteral("AET@HOST:PORT"));
    const QCommandLineOption callingOption(QStringLiteral("calling-aet"),
                                           QStringLiteral("own AE title"), QStringLiteral("AET"));
    const QCommandLineOption connectOption(QStringLiteral("connect-timeout"),
                                           QStringLiteral("seconds"), QStringLiteral("S"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"), QStringLiteral("seconds"),
                                           QStringLiteral("S"));
    const QCommandLineOption tlsOption(QStringLiteral("tls"), QStringLiteral("TLS"));
    const QCommandLineOption caOption(QStringLiteral("tls-ca"), QStringLiteral("CA"),
                                      QStringLiteral("FILE"));
    const QCommandLineOption certOption(QStringLiteral("tls-cert"), QStringLiteral("cert"),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"), QStringLiteral("key"),
                                       QStringLiteral("FILE"));
    for (const QCommandLineOption* option :
         {&toOption, &callingOption, &connectOption, &timeoutOption, &tlsOption, &caOption,
          &certOption, &keyOption}) {
        parser.addOption(*option);
    }
    if (const std::optional<int> done = ParseCommandArguments(parser, command, arguments)) {
        return *done;
    }
    const QStringList args = parser.positionalArguments();
    // args[0] is the command word, so exactly one FILE or DIR must follow, and --to is required.
    if (args.size() != 2 || !parser.isSet(toOption)) {
        return UsageError(command, QStringLiteral("send takes FILE or DIR, and --to."));
    }
    qxvdicom::Peer peer;
    if (const QString problem = qxvdicom::ParsePeer(parser.value(toOption), peer);
        !problem.isEmpty()) {
        return UsageError(command, problem);
    }
    qxvdicom::SendOptions sendOptions;
    if (parser.isSet(callingOption)) {
        const QString calling = parser.value(callingOption).trimmed();
        // The title is trimmed first, then held to DICOM's AE title limits: 1 to 16 characters and
        // no backslash, which DICOM uses to separate values.
        if (calling.isEmpty() || calling.size() > 16 || calling.contains(QLatin1Char('\\'))) {
            return UsageError(command, QStringLiteral("--calling-aet takes 1 to 16 characters."));
        }
        sendOptions.callingAet = calling.toStdString();
    }
    // Either option failing gives the same usage error; an option not given keeps the default that
    // SendOptions holds.
    if ((parser.isSet(connectOption) &&
         !ReadSeconds(parser.value(connectOption), sendOptions.connectTimeoutSeconds)) ||
        (parser.isSet(timeoutOption) &&
         !ReadSeconds(parser.value(timeoutOption), sendOptions.operationTimeoutSeconds))) {
        return UsageError(command,
                          QStringLiteral("a timeout takes 1 to %1 seconds.").arg(kLongestTimeout));
    }
    const bool tlsFiles =
        parser.isSet(caOption) || parser.isSet(certOption) || parser.isSet(keyOption);
    // Any TLS option, --tls or one of the files, first checks that TLS is built in. Without it the
    // answer is exit kUnreadable rather than a usage error, even for a lone --tls-ca.
    if (parser.isSet(tlsOption) || tlsFiles) {
        if (!qxvdicom::TlsAvailable()) {
            WriteErrorLine(QStringLiteral("qxv send: TLS is not built into this DCMTK."));
            return kUnreadable;
        }
        // --tls and at least one --tls-ca are required, and --tls-cert and --tls-key must be both
        // given or both absent.
        if (!parser.isSet(tlsOption) || !parser.isSet(caOption) ||
            parser.isSet(certOption) != parser.isSet(keyOption)) {
            return UsageError(command,
                              QStringLiteral("--tls needs --tls-ca (the peer is always "
                                             "verified); --tls-cert and --tls-key go together."));
        }
        sendOptions.tls.enabled = true;
        // Every --tls-ca given is trusted, in the order given.
        for (const QString& file : parser.values(caOption)) {
            sendOptions.tls.trustedFiles.push_back(QFile::encodeName(file).toStdString());
        }
        // Without --tls-cert and --tls-key, value() returns an empty string, so both paths stay
        // empty.
        sendOptions.tls.certFile = QFile::encodeName(parser.value(certOption)).toStdString();
        sendOptions.tls.keyFile = QFile::encodeName(parser.value(keyOption)).toStdString();
    }
    qxvdicom::ConvertOptions options;
    bool layout = false;
    if (const QString problem = dicomOptions.Read(parser, options, layout); !problem.isEmpty()) {
        return UsageError(command, problem);
    }
    // Each line as it comes: a long transfer shows its progress.
    const SendFileResult result =
        SendFileOrFolder(args[1], peer, sendOptions, options, layout,
                         [](const QString& line) { WriteOut(line + QLatin1Char('\n')); });
    // An error is printed after any lines already shown; the exit status is always result.status,
    // whether kUnreadable, kFindings or kDone.
    if (!result.error.isEmpty()) {
        WriteErrorLine(result.error);
    } else if (result.status == kFindings) {
        WriteErrorLine(QStringLiteral("qxv send: some instances were not stored (listed above)."));
    }
    return result.status;
}

} // namespace qxvtool
