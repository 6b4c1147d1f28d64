/*
 * Loads the file's header and stored images, reports a failure on standard error, and keeps only
 * the records.
 */
#include "QxvExportSource.h"

#include "QxvToolSupport.h"

namespace qxvtool {

std::optional<ExportSource> LoadExportSource(const QString& file) {
    LoadResult loaded = LoadFile(file, qxv::LoadScope::HeaderAndImages);
    if (!loaded.file) {
        WriteErrorLine(loaded.error);
        return std::nullopt;
    }
    return ExportSource{std::move(loaded.file->records)};
}

} // namespace qxvtool
