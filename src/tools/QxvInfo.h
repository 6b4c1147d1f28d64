#pragma once

// `qxv info [--json] FILE`: what the viewer loads from FILE, as a readable summary or as JSON.

#include "QxvRecords.h"
#include "QxvToolSupport.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qxvtool {

int RunInfo(const ToolCommand& command, const QStringList& arguments);

// What the viewer loads, as the JSON object of `qxv info --json`.
QJsonObject RecordsToJson(const qxv::FileRecords& records);
// The readable summary of `qxv info`.
QString RecordsToText(const qxv::FileRecords& records, const QString& fileName,
                      std::uint64_t fileSize);

} // namespace qxvtool
