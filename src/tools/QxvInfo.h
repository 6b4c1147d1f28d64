#pragma once

#include "QxvRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <string_view>

namespace qxvtool {

// A header string as a QString (unchanged, lone surrogates included).
QString ToQString(std::u16string_view text);
// UTF-8 for raw output: a lone surrogate becomes U+FFFD.
QByteArray ToUtf8(QString text);
inline QByteArray ToUtf8(std::u16string_view text) {
    return ToUtf8(ToQString(text));
}

// What the viewer loads, as the JSON object of `qxv info --json`.
QJsonObject RecordsToJson(const qxv::FileRecords& records);
// The readable summary of `qxv info`.
QString RecordsToText(const qxv::FileRecords& records, const QString& fileName,
                      std::uint64_t fileSize);

} // namespace qxvtool
