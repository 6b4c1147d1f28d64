#include "QxvExportSource.h"

#include "CFileException.h"
#include "CFileStatut.h"
#include "QxvPayload.h"

#include <QFile>

namespace qxvtool {

std::optional<ExportSource> LoadExportSource(const QString& file) {
    const CFileStatut::Path path(QFile::encodeName(file).toStdString());
    ExportSource source;
    CFileStatut reader;
    try {
        // The whole file first, so that a missing file is reported, never created.
        source.bytes = qxv::ReadWholeFile(path);
        source.records = qxv::ReadFileRecords(reader, path, *source.bytes);
    } catch (const CFileException& error) {
        error.ReportError();
        return std::nullopt;
    }
    if (!reader.IsCached()) {
        return std::nullopt; // the reader has reported why
    }
    return source;
}

} // namespace qxvtool
