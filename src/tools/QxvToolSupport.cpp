/*
 * Holds the helpers every qxv command shares: text output, usage errors, argument parsing with
 * --help, routing of Qt's diagnostics, string conversions, a slot's JSON and file loading. Every
 * write goes through WriteTo, which flushes at once. RouteQtMessages installs HandleQtMessage,
 * which gives image-decoder messages to the innermost DecoderMessages of the calling thread and
 * drops the rest except fatal ones. The DecoderMessages objects of a thread form a stack, linked
 * through m_pPrevious, whose head is the thread_local t_pCollector. ParseFileArguments builds on
 * ParseCommandArguments, and LoadFile turns a failed qxv::LoadFile into one line through
 * FileErrorText.
 */
#include "QxvToolSupport.h"

#include "QxvPayload.h"
#include "QxvRefusals.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>

#include <cerrno>
#include <cstdio>

namespace qxvtool {

namespace {

// Flushing after each write puts the bytes out before the process goes on, so they survive an end
// through _exit, which skips stdio buffers (the thumbnail command's alarm handler ends that way).
void WriteTo(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Each DecoderMessages pushes itself here when made and restores its predecessor when destroyed,
// so collectors must be destroyed in the reverse order of their creation.
thread_local DecoderMessages* t_pCollector = nullptr;

// A null category counts as empty: it matches no decoder category, so such a message is only ever
// written if it is fatal.
void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QLatin1String category(context.category != nullptr ? context.category : "");
    // Decoder messages never reach standard error: they are kept when a collector lives on this
    // thread and are dropped otherwise.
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

// Example: for the command named "get" with the problem "get takes one FILE." this writes "qxv
// get: get takes one FILE." and then "Usage: qxv get FILE SECTION KEY".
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
    // Qt's parse error text may lack a final full stop; one is added so that every usage message
    // ends the same way, for example "Unknown option 'x'" becomes "Unknown option 'x'.".
    if (!parser.parse(arguments)) {
        QString problem = parser.errorText();
        if (!problem.endsWith(QLatin1Char('.'))) {
            problem += QLatin1Char('.');
        }
        return UsageError(command, problem);
    }
    // Help is answered before the caller checks positional arguments, so "qxv info --help"
    // succeeds even without FILE.
    if (parser.isSet(helpOption)) {
        WriteCommandHelp(command);
        return kDone;
    }
    return std::nullopt;
}

std::optional<int> ParseFileArguments(const ToolCommand& command, const QStringList& arguments,
                                      FileArguments& parsed) {
    QCommandLineParser parser;
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("JSON"));
    parser.addOption(jsonOption);
    if (const std::optional<int> done = ParseCommandArguments(parser, command, arguments)) {
        return done;
    }
    const QStringList args = parser.positionalArguments();
    // QCommandLineParser treats arguments[0] as the program and skips it, so the positional list
    // starts with the command's name: two entries mean the name and one FILE.
    if (args.size() != 2) {
        return UsageError(command, QStringLiteral("%1 takes one FILE.").arg(command.name));
    }
    parsed.file = args[1];
    parsed.json = parser.isSet(jsonOption);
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
    // std::exchange leaves the list empty, so the next TakeAll answers only messages reported
    // after this one.
    return std::exchange(m_messages, {});
}

QString ToQString(std::u16string_view text) {
    // QChar and char16_t are both 16-bit units, so the text is copied unit for unit, with lone
    // surrogates kept.
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

QByteArray ToUtf8(QString string) {
    // A high surrogate directly followed by a low one is stepped over as a pair; any other
    // surrogate is replaced. Example: A, U+D800, B becomes A, U+FFFD, B. The string is taken by
    // value, so the caller's copy is untouched.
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
    // slot is used as an index of slotRecords directly, with no range check here.
    const qxv::SlotRecord& record = records.slotRecords[static_cast<std::size_t>(slot)];
    // rect is given as [x, y, cx, cy]; visible and text_slot are the slot's bit in the view's two
    // masks.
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
    // The exception is copied so that the name as the user gave it, encoded as QFile encodes file
    // names, replaces the stored one without changing the caller's exception; fromLocal8Bit
    // reverses that encoding.
    CFileException named = error;
    named.m_strFileName = QFile::encodeName(fileName).toStdString();
    return QString::fromLocal8Bit(qxv::RefusalMessage(named));
}

LoadResult LoadFile(const QString& fileName, qxv::LoadScope scope) {
    // The path is made from the locally encoded bytes, the same ones QFile would hand to the
    // system.
    const std::filesystem::path path(QFile::encodeName(fileName).toStdString());
    qxv::LoadResult loaded = qxv::LoadFile(path, scope);
    if (!loaded.Loaded()) {
        // On failure there is no file, and the error line names fileName as given.
        return {std::nullopt, FileErrorText(loaded.error, fileName)};
    }
    // On success the error is empty, and the records and the header reader are moved into the
    // result.
    return {LoadedFile{path, std::move(loaded.records), std::move(loaded.pHeader)}, QString()};
}

} // namespace qxvtool
