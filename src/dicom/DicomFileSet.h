#pragma once

// A converted study written as a DICOM file set: each instance a file with its File Meta
// Information under DIR/<study>/<series>/<image> (names of at most 8 characters, made from
// numbers and a hash only, so nothing from the QXV file reaches a path), and DIR/DICOMDIR
// describing every instance found under DIR, so that one folder can collect several studies.

#include "DicomConvert.h"

#include <QString>
#include <QStringList>

#include <filesystem>

namespace qxvdicom {

struct FileSetResult {
    QStringList written; // the files written, relative to DIR
    QString error;       // why writing stopped, or empty
};

// Writes the instances of one study. Its folder must not exist yet, unless `replace` (then it
// is removed first: the study is written anew).
FileSetResult WriteStudy(const Conversion& conversion, const std::filesystem::path& folder,
                         bool replace);
// Writes DIR/DICOMDIR anew from every DICOM file under DIR. Answers why it failed, or empty.
QString WriteDicomDir(const std::filesystem::path& folder);

} // namespace qxvdicom
