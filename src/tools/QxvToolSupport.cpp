#include "QxvToolSupport.h"

#include "CFileException.h"
#include "CFileStatut.h"
#include "QxvFormat.h"
#include "QxvPayload.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>

#include <cerrno>
#include <cstdio>

namespace qxvtool {

namespace {

void WriteTo(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

thread_local DecoderMessages* t_pCollector = nullptr;

void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QLatin1String category(context.category != nullptr ? context.category : "");
    if (category.startsWith(QLatin1String("qt.gui.imageio"))) {
        if (DecoderMessages* collector = DecoderMessages::Current()) {
            collector->Append(message);
        }
        return;
    }
    // Qt's fatal messages end the process; say why. Everything else is Qt talking to a
    // developer (platform plugin, runtime folder), not to the user of a command.
    if (type == QtFatalMsg) {
        WriteTo(stderr, QStringLiteral("qxv: %1\n").arg(message).toUtf8());
    }
}

// Whether a line, its end white space removed, is the header of a section the format knows:
// [FMS], [COMMENT], [ALERTS], [IMAGES], [BOX<n>] or [FMS_<n>].
bool IsKnownSectionHeader(std::u16string_view line) {
    line = qxv::TrimHeaderSpace(line);
    for (const std::u16string_view name : {qxv::kFmsSection, qxv::kCommentSection,
                                           qxv::kAlertsSection, std::u16string_view(u"[IMAGES]")}) {
        if (qxv::EqualsNoCase(line, name)) {
            return true;
        }
    }
    for (const std::u16string_view prefix :
         {std::u16string_view(u"[BOX"), std::u16string_view(u"[FMS_")}) {
        if (line.size() > prefix.size() + 1 && qxv::StartsWithNoCase(line, prefix) &&
            line.back() == u']') {
            const std::u16string_view number =
                line.substr(prefix.size(), line.size() - prefix.size() - 1);
            bool digits = number.front() != u'0' || number.size() == 1;
            for (const char16_t c : number) {
                digits = digits && c >= u'0' && c <= u'9';
            }
            if (digits) {
                return true;
            }
        }
    }
    return false;
}

// Whether any of the file can be a QXV layout: a "<<END>>" marker, or a section header the
// format knows. A picture renamed .QXV, an empty file or a text file has neither.
bool CanBeQxvLayout(std::span<const std::uint8_t> file,
                    const std::optional<std::uint64_t>& payloadOffset) {
    if (payloadOffset) {
        return true;
    }
    std::u16string line;
    for (std::size_t at = 0; at + 1 < file.size(); at += 2) {
        const auto unit = static_cast<char16_t>(file[at] | (file[at + 1] << 8));
        if (unit == u'\n') {
            if (IsKnownSectionHeader(line)) {
                return true;
            }
            line.clear();
        } else if (line.size() < 64) { // longer than any section header the format knows
            line.push_back(unit);
        } else {
            line.push_back(u'x'); // stays too long to be one
            line.resize(64);
        }
    }
    return IsKnownSectionHeader(line);
}

} // namespace

void WriteOut(const QByteArray& bytes) {
    WriteTo(stdout, bytes);
}

void WriteOut(const QString& text) {
    WriteTo(stdout, text.toUtf8());
}

void WriteErrorLine(const QString& text) {
    WriteTo(stderr, (text + QLatin1Char('\n')).toUtf8());
}

int UsageError(const ToolCommand& command, const QString& problem) {
    WriteTo(stderr, QStringLiteral("qxv %1: %2\nUsage: %3\n")
                        .arg(QLatin1String(command.name), problem, QLatin1String(command.usage))
                        .toUtf8());
    return kUsage;
}

void WriteCommandHelp(const ToolCommand& command) {
    WriteOut(QStringLiteral("Usage: %1\n\n%2\n")
                 .arg(QLatin1String(command.usage), QString::fromUtf8(command.details)));
}

std::optional<int> ParseCommandArguments(QCommandLineParser& parser, const ToolCommand& command,
                                         const QStringList& arguments) {
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("show the usage"));
    parser.addOption(helpOption);
    if (!parser.parse(arguments)) {
        QString problem = parser.errorText();
        if (!problem.endsWith(QLatin1Char('.'))) {
            problem += QLatin1Char('.');
        }
        return UsageError(command, problem);
    }
    if (parser.isSet(helpOption)) {
        WriteCommandHelp(command);
        return kDone;
    }
    return std::nullopt;
}

void RouteQtMessages() {
    qInstallMessageHandler(HandleQtMessage);
}

DecoderMessages::DecoderMessages() : m_pPrevious(t_pCollector) {
    t_pCollector = this;
}

DecoderMessages::~DecoderMessages() {
    t_pCollector = m_pPrevious;
}

DecoderMessages* DecoderMessages::Current() {
    return t_pCollector;
}

QStringList DecoderMessages::TakeAll() {
    return std::exchange(m_messages, {});
}

QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

QByteArray ToUtf8(QString string) {
    for (qsizetype i = 0; i < string.size(); ++i) {
        const QChar c = string.at(i);
        if (c.isHighSurrogate() && i + 1 < string.size() && string.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            string[i] = QChar::ReplacementCharacter;
        }
    }
    return string.toUtf8();
}

QJsonObject SlotToJson(const qxv::FileRecords& records, int slot) {
    const qxv::SlotRecord& record = records.slotRecords[static_cast<std::size_t>(slot)];
    return QJsonObject{
        {"slot", slot},
        {"label", ToQString(record.strLabel)},
        {"rect", QJsonArray{record.rect.x, record.rect.y, record.rect.cx, record.rect.cy}},
        {"text", ToQString(record.strText)},
        {"alert", record.bAlert},
        {"visible", qxv::MaskHasSlot(records.view.qwVisibleMask, slot)},
        {"text_slot", qxv::MaskHasSlot(records.view.qwTextMask, slot)},
    };
}

QString FileErrorText(const CFileException& error, const QString& fileName) {
    switch (error.m_lOsError) {
    case EISDIR:
        return QStringLiteral("%1 is a folder.").arg(fileName);
    case EFBIG:
        return QStringLiteral("%1 is too large: files over %2 MiB are not read.")
            .arg(fileName)
            .arg(qxv::kMaxFileBytes >> 20);
    case ENOMEM:
        return QStringLiteral("%1 is too large to be held in memory.").arg(fileName);
    default:
        return QString::fromStdString(error.GetErrorMessage());
    }
}

LoadResult LoadFile(const QString& fileName) {
    const CFileStatut::Path path(QFile::encodeName(fileName).toStdString());
    // The header reader reports an open failure itself; here it becomes this command's one line.
    std::optional<QString> reported;
    const CFileErrorReporterScope capture([&](const std::string& message, unsigned) {
        reported = reported.value_or(QString::fromStdString(message));
        return 1;
    });
    LoadedFile loaded;
    loaded.path = path;
    loaded.reader = std::make_unique<CFileStatut>();
    CFileStatut& reader = *loaded.reader;
    try {
        loaded.bytes = qxv::ReadWholeFile(path); // first: a missing file is reported, not created
        if (!CanBeQxvLayout(*loaded.bytes, qxv::FindPayloadOffset(*loaded.bytes))) {
            return {std::nullopt, QStringLiteral("%1 is not a QXV file.").arg(fileName)};
        }
        loaded.records = qxv::ReadFileRecords(reader, path, *loaded.bytes);
        for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
            const std::u16string sizeList =
                reader.GetFmsValue(path, u"ImgSize" + qxv::DecimalText(slot));
            qxv::ForEachListItem(sizeList, [&](std::u16string_view item) {
                if (const std::uint32_t size = qxv::ReadByteCount(item); size != 0) {
                    loaded.listedSizes[static_cast<std::size_t>(slot)].push_back(size);
                }
            });
        }
    } catch (const CFileException& error) {
        return {std::nullopt, FileErrorText(error, fileName)};
    }
    if (!reader.IsCached()) {
        return {std::nullopt,
                reported.value_or(QStringLiteral("%1 could not be read.").arg(fileName))};
    }
    return {std::move(loaded), QString()};
}

} // namespace qxvtool
