#pragma once

// What `qxv export` takes from a QXV file: the records of the one load (view values and, for
// each slot, its alert, label, rectangle, text and the bytes of its stored images). Both
// exports read the file through this one function.

#include "QxvRecords.h"

#include <QString>

#include <optional>

namespace qxvtool {

struct ExportSource {
    qxv::FileRecords records; // with every stored image's bytes (SlotRecord::imageBytes)
};

// The file's records, or nothing when it cannot be read or is not a QXV file (the reason is
// then on standard error, as one line naming the file).
std::optional<ExportSource> LoadExportSource(const QString& file);

} // namespace qxvtool
