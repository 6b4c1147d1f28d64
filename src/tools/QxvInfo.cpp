/*
 * Turns the records the viewer loads from a QXV file's header into either a JSON object or a
 * readable table, and runs the info command that prints one of them. RunInfo loads only the header
 * and the file length, then hands file.records to RecordsToJson for --json or to RecordsToText
 * otherwise. Both walk all kSlotCount slots: the JSON lists every slot, the text only those whose
 * bit is set in the visible mask.
 */
#include "QxvInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <bit>

namespace qxvtool {

// Each slot's object is what SlotToJson gives, with an "images" array added of [offset, size]
// pairs in record order; all kSlotCount slots appear, whatever the visible mask says.
QJsonObject RecordsToJson(const qxv::FileRecords& records) {
    QJsonArray slotList;
    for (int i = 0; i < qxv::kSlotCount; ++i) {
        QJsonArray images;
        for (const qxv::ImageSpan& image :
             records.slotRecords[static_cast<std::size_t>(i)].images) {
            images.append(
                QJsonArray{static_cast<qint64>(image.offset), static_cast<qint64>(image.size)});
        }
        QJsonObject slot = SlotToJson(records, i);
        slot.insert("images", images);
        slotList.append(slot);
    }
    // payload_offset is null when the records hold no payload offset, the case the text form
    // reports as a missing <<END>> marker.
    return QJsonObject{
        {"visible", static_cast<qint64>(records.view.qwVisibleMask)},
        {"ttext", static_cast<qint64>(records.view.qwTextMask)},
        {"back", static_cast<qint64>(records.view.crBack)},
        {"viewer_slot", records.view.nViewerSlot},
        {"payload_offset", records.payloadOffset
                               ? QJsonValue(static_cast<qint64>(*records.payloadOffset))
                               : QJsonValue(QJsonValue::Null)},
        {"slots", slotList},
    };
}

namespace {

// Reads the mask as 64 unsigned bits and gives 16 zero-padded hex digits and the count of set
// bits: 5 gives "0x0000000000000005 (2 slots)", and 1 gives "(1 slot)".
QString Mask(std::int64_t mask) {
    const auto bits = static_cast<std::uint64_t>(mask);
    return QStringLiteral("0x%1 (%2 slot%3)")
        .arg(bits, 16, 16, QLatin1Char('0'))
        .arg(std::popcount(bits))
        .arg(std::popcount(bits) == 1 ? "" : "s");
}

// One line, with line breaks and other control characters made visible.
QString Escaped(std::u16string_view text) {
    QString out;
    for (const QChar c : ToQString(text)) {
        if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString RecordsToText(const qxv::FileRecords& records, const QString& fileName,
                      std::uint64_t fileSize) {
    QString text;
    QTextStream out(&text);
    const qxv::ViewValues& view = records.view;
    out << fileName << ": " << fileSize << " bytes, ";
    if (records.payloadOffset) {
        out << "payload from byte " << *records.payloadOffset << "\n";
    } else {
        out << "no <<END>> marker, no payload\n";
    }
    out << "Visible      " << Mask(view.qwVisibleMask) << "\n";
    out << "Text slots   " << Mask(view.qwTextMask) << "\n";
    // crBack keeps red in its lowest byte, then green, then blue: 0x00336699 gives red 153, green
    // 102, blue 51.
    out << "Background   " << view.crBack
        << QStringLiteral(" (red %1, green %2, blue %3)\n")
               .arg(view.crBack & 0xFF)
               .arg((view.crBack >> 8) & 0xFF)
               .arg((view.crBack >> 16) & 0xFF);
    out << "Viewer slot  " << view.nViewerSlot;
    // Any index outside 0 to kSlotCount-1, negative ones included, means no viewer slot.
    if (view.nViewerSlot < 0 || view.nViewerSlot >= qxv::kSlotCount) {
        out << " (none)";
    }
    out << "\n\n";

    // Counted first so that a file with no visible slot prints a sentence instead of an empty
    // table header.
    int shown = 0;
    for (int i = 0; i < qxv::kSlotCount; ++i) {
        shown += qxv::MaskHasSlot(view.qwVisibleMask, i) ? 1 : 0;
    }
    if (shown == 0) {
        out << "No slot is shown.\n";
        return text;
    }
    out << "Slot  Kind   Rectangle (x, y, w, h)   Images  Alert  Label\n";
    for (int i = 0; i < qxv::kSlotCount; ++i) {
        if (!qxv::MaskHasSlot(view.qwVisibleMask, i)) {
            continue;
        }
        const qxv::SlotRecord& slot = records.slotRecords[static_cast<std::size_t>(i)];
        const bool isText = qxv::MaskHasSlot(view.qwTextMask, i);
        const QString rect = QStringLiteral("%1, %2, %3, %4")
                                 .arg(slot.rect.x)
                                 .arg(slot.rect.y)
                                 .arg(slot.rect.cx)
                                 .arg(slot.rect.cy);
        // The widths keep the columns under the header: the slot number right-aligned in 4, the
        // rectangle left-aligned in 23 (the negative width), the image count right-aligned in 6.
        // The kind and alert strings are padded to equal length by hand.
        out << QStringLiteral("%1  %2  %3  %4  %5  ")
                   .arg(i, 4)
                   .arg(isText ? QStringLiteral("text ") : QStringLiteral("image"))
                   .arg(rect, -23)
                   .arg(slot.images.size(), 6)
                   .arg(slot.bAlert ? QStringLiteral("yes  ") : QStringLiteral("no   "))
            << Escaped(slot.strLabel) << "\n";
        // Only visible slots reach here, so a text bit set for a hidden slot prints nothing.
        if (isText) {
            out << "      text: \"" << Escaped(slot.strText) << "\"\n";
        }
    }
    return text;
}

int RunInfo(const ToolCommand& command, const QStringList& arguments) {
    FileArguments args;
    if (const std::optional<int> done = ParseFileArguments(command, arguments, args)) {
        return *done;
    }
    // The header and the file's length are all it prints: no image byte is read.
    const LoadResult loaded = LoadFile(args.file, qxv::LoadScope::HeaderAndLength);
    if (!loaded.file) {
        WriteErrorLine(loaded.error);
        return kUnreadable;
    }
    const LoadedFile& file = *loaded.file;
    // JSON goes out compact, as one line ended by a newline; the text form already ends its own
    // lines.
    if (args.json) {
        WriteOut(QJsonDocument(RecordsToJson(file.records)).toJson(QJsonDocument::Compact) + '\n');
    } else {
        WriteOut(ToUtf8(RecordsToText(file.records, args.file, file.records.fileLength)));
    }
    return kDone;
}

} // namespace qxvtool
