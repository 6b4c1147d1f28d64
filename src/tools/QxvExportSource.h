#pragma once

// What `qxv export` takes from a QXV file: the records a load gives (view values and, for each
// slot, its alert, label, rectangle, text and image byte ranges) and the file's bytes, which
// the image ranges point into. Both exports read the file through this one function.

#include "QxvRecords.h"
#include "SharedBytes.h"

#include <QString>

#include <memory>
#include <optional>

namespace qxvtool {

struct ExportSource {
    std::shared_ptr<const SharedBytes::Buffer> bytes;
    qxv::FileRecords records;
};

// The file's records and bytes, or nothing when it cannot be read (the reason is then on
// standard error, in the file-error wording).
std::optional<ExportSource> LoadExportSource(const QString& file);

} // namespace qxvtool
