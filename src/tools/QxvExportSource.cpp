#include "QxvExportSource.h"

#include "QxvLoad.h"

#include <QFile>

namespace qxvtool {

std::optional<ExportSource> LoadExportSource(const QString& file) {
    const std::filesystem::path path(QFile::encodeName(file).toStdString());
    qxv::LoadResult loaded = qxv::LoadFile(path, qxv::LoadScope::HeaderAndImages);
    if (!loaded.Loaded()) {
        loaded.error.ReportError();
        return std::nullopt;
    }
    return ExportSource{std::move(loaded.records)};
}

} // namespace qxvtool
