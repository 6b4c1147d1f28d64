/*
 * Writes converted instances to disk as files and rebuilds the DICOMDIR that indexes them.
 * WriteStudy clears or refuses an existing study folder, then saves each instance under its fileId
 * in that instance's own transfer syntax, stopping at the first failure. WriteDicomDir does not
 * use a Conversion: it lists the suitably named files under the folder, loads each one as DICOM,
 * and lets DirectoryTree group them by patient, study and series key before handing the records to
 * a fresh DcmDicomDir. A study is only indexed if WriteDicomDir runs after its WriteStudy.
 */
#include "DicomFileSet.h"

#include "DicomLogging.h"

#include "dcmtk/config/osconfig.h" // first of DCMTK's headers

#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcdicdir.h"
#include "dcmtk/dcmdata/dcdirrec.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcmetinf.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

namespace qxvdicom {

namespace {

constexpr char kDicomDirName[] = "DICOMDIR";
// it.depth() is 0 for entries directly in the folder, so depth 7 holds eight components and is the
// deepest entry kept.
constexpr int kMaxFileIdDepth = 8; // components of a referenced file ID

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// One to eight characters, each an uppercase letter, digit or underscore: "S03" passes, while
// "s03", "IMG.DCM" and the empty string fail.
bool IsFileIdComponent(const std::string& name) {
    return !name.empty() && name.size() <= 8 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The files under the folder a DICOMDIR may reference: every component a file ID component,
// no deeper than a file ID goes, links not followed.
std::vector<std::filesystem::path> FileSetMembers(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> members;
    std::error_code error;
    // A folder that cannot be opened leaves error set, so the loop never runs and the list is
    // empty; a failed increment also ends the walk early.
    std::filesystem::recursive_directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::path relative = it->path().lexically_relative(folder);
        const bool named = std::all_of(relative.begin(), relative.end(), [](const auto& part) {
            return IsFileIdComponent(part.string());
        });
        // A badly named or too deep directory is neither listed nor entered; for a file, disabling
        // recursion has no effect.
        if (!named || it.depth() >= kMaxFileIdDepth) {
            it.disable_recursion_pending();
            continue;
        }
        // is_regular_file follows links, so the separate symlink test is what keeps links out.
        // "DICOMDIR" is itself a valid component, so only the top-level one is excluded by name.
        if (it->is_regular_file(error) && !it->is_symlink(error) &&
            relative.string() != kDicomDirName) {
            members.push_back(relative);
        }
    }
    // Sorting makes record order independent of the order the file system returns entries, because
    // DirectoryTree keeps insertion order.
    std::sort(members.begin(), members.end());
    return members;
}

// A missing tag leaves value empty, so the answer is ""; multiple values come back joined with
// backslashes.
std::string Value(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    item.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

// An absent tag is still inserted, with an empty value, rather than omitted.
void Copy(DcmItem& from, DcmItem& to, const DcmTagKey& tag) {
    to.putAndInsertString(tag, Value(from, tag).c_str());
}

// A required directory key the instance leaves empty: the directory needs a value, the
// instance keeps its own.
void CopyOr(DcmItem& from, DcmItem& to, const DcmTagKey& tag, const std::string& fallback) {
    const std::string value = Value(from, tag);
    to.putAndInsertString(tag, (value.empty() ? fallback : value).c_str());
}

std::string Today(const char* format) {
    // Current UTC time, not local time, formatted by the Qt pattern given.
    return QDateTime::currentDateTimeUtc().toString(QLatin1String(format)).toStdString();
}

// The records of a DICOMDIR, patient over study over series over image, built from the
// instances' own values.
class DirectoryTree {
public:
    // Patient, study and series nodes are looked up by key and created only when new, so the first
    // instance of each group supplies that record's values. A new image record is made on every
    // call.
    void Add(const std::filesystem::path& member, DcmFileFormat& file) {
        DcmDataset& data = *file.getDataset();
        const std::string studyUid = Value(data, DCM_StudyInstanceUID);
        const std::string seriesUid = Value(data, DCM_SeriesInstanceUID);
        std::string patientId = Value(data, DCM_PatientID);
        if (patientId.empty()) {
            // One patient per study whose instances name none: the study's own key.
            patientId = "QXV" + QCryptographicHash::hash(QByteArray::fromStdString(studyUid),
                                                         QCryptographicHash::Sha1)
                                    .toHex()
                                    .toUpper()
                                    .left(12)
                                    .toStdString();
        }
        // The lambda runs only when no child has this key. Keys are compared only under the same
        // parent, so one series UID under two studies makes two nodes.
        Node& patient = Child(m_root, patientId, [&] {
            auto* record = new DcmDirectoryRecord(ERT_Patient, nullptr, OFFilename());
            Copy(data, *record, DCM_SpecificCharacterSet);
            Copy(data, *record, DCM_PatientName);
            record->putAndInsertString(DCM_PatientID, patientId.c_str());
            return record;
        });
        Node& study = Child(patient, studyUid, [&] {
            auto* record = new DcmDirectoryRecord(ERT_Study, nullptr, OFFilename());
            Copy(data, *record, DCM_SpecificCharacterSet);
            // When the instance has no study date or time, the record gets the moment of writing.
            CopyOr(data, *record, DCM_StudyDate, Today("yyyyMMdd"));
            CopyOr(data, *record, DCM_StudyTime, Today("HHmmss"));
            Copy(data, *record, DCM_StudyDescription);
            record->putAndInsertString(DCM_StudyInstanceUID, studyUid.c_str());
            CopyOr(data, *record, DCM_StudyID, "QXV");
            Copy(data, *record, DCM_AccessionNumber);
            return record;
        });
        Node& series = Child(study, seriesUid, [&] {
            auto* record = new DcmDirectoryRecord(ERT_Series, nullptr, OFFilename());
            Copy(data, *record, DCM_SpecificCharacterSet);
            Copy(data, *record, DCM_Modality);
            record->putAndInsertString(DCM_SeriesInstanceUID, seriesUid.c_str());
            CopyOr(data, *record, DCM_SeriesNumber, "0");
            return record;
        });
        std::string fileId;
        // The path "Q1A2B3C4/S03/I01" becomes "Q1A2B3C4\S03\I01", the multi-valued form the
        // Referenced File ID takes.
        for (const auto& part : member) {
            fileId += (fileId.empty() ? "" : "\\") + part.string();
        }
        auto* image = new DcmDirectoryRecord(ERT_Image, fileId.c_str(), OFFilename());
        image->putAndInsertString(DCM_ReferencedFileID, fileId.c_str());
        Copy(data, *image, DCM_SpecificCharacterSet);
        image->putAndInsertString(DCM_ReferencedSOPClassUIDInFile,
                                  Value(data, DCM_SOPClassUID).c_str());
        image->putAndInsertString(DCM_ReferencedSOPInstanceUIDInFile,
                                  Value(data, DCM_SOPInstanceUID).c_str());
        image->putAndInsertString(DCM_ReferencedTransferSyntaxUIDInFile,
                                  Value(*file.getMetaInfo(), DCM_TransferSyntaxUID).c_str());
        // A missing instance number is written as "0".
        CopyOr(data, *image, DCM_InstanceNumber, "0");
        series.images.push_back(image);
    }

    bool Empty() const { return m_root.children.empty(); }

    // Hands every record over to the root, in the order added.
    void InsertInto(DcmDirectoryRecord& root) { Insert(m_root, root); }

private:
    // The key is a patient ID, study UID or series UID depending on depth. Image records hang only
    // on series nodes. Records stay raw pointers until Insert passes them to insertSub.
    struct Node {
        std::string key;
        DcmDirectoryRecord* record = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        std::vector<DcmDirectoryRecord*> images;
    };

    // Linear search over the siblings, keeping them in first-seen order.
    template <typename Make> Node& Child(Node& parent, const std::string& key, Make make) {
        for (const std::unique_ptr<Node>& child : parent.children) {
            if (child->key == key) {
                return *child;
            }
        }
        parent.children.push_back(std::make_unique<Node>());
        parent.children.back()->key = key;
        parent.children.back()->record = make();
        return *parent.children.back();
    }

    // Depth first: a child's whole subtree is filled before the child is attached to its parent
    // record.
    static void Insert(Node& node, DcmDirectoryRecord& record) {
        for (const std::unique_ptr<Node>& child : node.children) {
            Insert(*child, *child->record);
            record.insertSub(child->record);
        }
        for (DcmDirectoryRecord* image : node.images) {
            record.insertSub(image);
        }
    }

    // The root's own key and record stay unused; only its children matter.
    Node m_root;
};

} // namespace

FileSetResult WriteStudy(const Conversion& conversion, const std::filesystem::path& folder,
                         bool replace) {
    SilenceToolkitLog();
    FileSetResult result;
    std::error_code error;
    // The error is not checked here; the is_directory test below decides.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder)) {
        result.error = QStringLiteral("cannot create folder %1").arg(PathText(folder));
        return result;
    }
    if (conversion.instances.empty()) {
        // An empty conversion succeeds with nothing written, though the folder has been created.
        return result;
    }
    // The study folder is the first component of the first instance's fileId: "Q1A2B3C4/S03/I01"
    // gives "Q1A2B3C4". With no '/', find returns npos and the whole ID is taken.
    const std::string studyFolder = conversion.instances.front().fileId.substr(
        0, conversion.instances.front().fileId.find('/'));
    const std::filesystem::path studyPath = folder / studyFolder;
    // symlink_status makes a dangling or live link count as present, without following it.
    if (std::filesystem::symlink_status(studyPath).type() !=
        std::filesystem::file_type::not_found) {
        if (!replace) {
            result.error = QStringLiteral("%1 already holds this study (%2); --force replaces it")
                               .arg(PathText(folder), QString::fromStdString(studyFolder));
            return result;
        }
        // A link is removed, never followed.
        std::filesystem::remove_all(studyPath, error);
        if (error) {
            result.error = QStringLiteral("cannot replace %1: %2")
                               .arg(PathText(studyPath), QString::fromStdString(error.message()));
            return result;
        }
    }
    for (const Instance& instance : conversion.instances) {
        const std::filesystem::path path = folder / instance.fileId;
        // A failure here is not reported on its own; it shows up as saveFile failing.
        std::filesystem::create_directories(path.parent_path(), error);
        // Each file is written with its File Meta Information, in its own transfer syntax.
        const OFCondition saved = instance.file->saveFile(
            path.c_str(), DcmXfer(instance.transferSyntaxUid.c_str()).getXfer(), EET_ExplicitLength,
            EGL_recalcGL, EPD_withoutPadding, 0, 0, EWM_fileformat);
        // Files already written stay on disk and remain listed in result.written.
        if (saved.bad()) {
            result.error = QStringLiteral("cannot write %1: %2")
                               .arg(PathText(path), QString::fromLatin1(saved.text()));
            return result;
        }
        result.written.append(QString::fromStdString(instance.fileId));
    }
    return result;
}

QString WriteDicomDir(const std::filesystem::path& folder) {
    SilenceToolkitLog();
    // Members are listed first; the old DICOMDIR is excluded by name, so removing it afterwards
    // loses nothing.
    const std::vector<std::filesystem::path> members = FileSetMembers(folder);
    const std::filesystem::path dicomDir = folder / kDicomDirName;
    std::error_code ignored;
    // Removing the old file means the directory built below holds only the records added here. A
    // failed removal is ignored.
    std::filesystem::remove(dicomDir, ignored);
    DirectoryTree tree;
    for (const std::filesystem::path& member : members) {
        DcmFileFormat file;
        // Files of other kinds may lie in the folder: only DICOM files with their meta
        // information are taken.
        if (file.loadFile(OFFilename((folder / member).c_str())).good()) {
            tree.Add(member, file);
        }
    }
    // No readable DICOM file leaves no DICOMDIR at all and counts as success; the old one is
    // already gone.
    if (tree.Empty()) {
        return QString();
    }
    DcmDicomDir directory(OFFilename(dicomDir.c_str()), "QXV");
    tree.InsertInto(directory.getRootRecord());
    // Explicit little endian, with undefined-length sequences and no group lengths.
    const OFCondition status =
        directory.write(EXS_LittleEndianExplicit, EET_UndefinedLength, EGL_withoutGL);
    return status.good() ? QString()
                         : QStringLiteral("cannot write %1: %2")
                               .arg(PathText(dicomDir), QString::fromLatin1(status.text()));
}

} // namespace qxvdicom
