#pragma once

// What every `qxv` command shares: its entry in the command table, the exit status, how usage
// and errors are written, how Qt's own diagnostics are kept off standard error, header strings
// as QString, the JSON of a slot, and the one way a command obtains a file's records.

#include "CFileException.h"
#include "CFileStatut.h"
#include "QxvLoad.h"
#include "QxvRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

class QCommandLineParser;

namespace qxvtool {

// The exit status of every command.
enum ExitCode : int {
    kDone = 0,
    kUnreadable = 1, // the file could not be read or is not a QXV file, or an output not written
    kUsage = 2,
    kFindings = 3, // done, with findings (check), or an image written only in part (extract)
};

// The application object a command needs: none beyond the core, or widgets (without a display:
// the offscreen platform unless the caller chose one, or always).
enum class ToolApplication { Core, Widgets, OffscreenWidgets };

// One command of `qxv`: its name, a one-line summary for `qxv --help`, its usage line, the text
// that `qxv COMMAND --help` adds below it, and what runs it (given the application's arguments,
// arguments[1] being the command's name).
struct ToolCommand {
    const char* name;
    const char* summary;
    const char* usage;
    const char* details;
    ToolApplication application;
    int (*run)(const ToolCommand& command, const QStringList& arguments);
};

void WriteOut(const QByteArray& bytes);
void WriteOut(const QString& text);
// One message of the program on standard error; a line break is added.
void WriteErrorLine(const QString& text);
// "qxv COMMAND: problem" and the command's usage line, on standard error; answers kUsage.
int UsageError(const ToolCommand& command, const QString& problem);
// `qxv COMMAND --help`: the usage line and the details, on standard output.
void WriteCommandHelp(const ToolCommand& command);
// Parses the command's arguments (arguments[0] the program, arguments[1] the command) with
// the options already added to parser, plus --help. Answers the exit status when the command
// is done already (help shown: kDone; a parse error: kUsage), else nothing.
std::optional<int> ParseCommandArguments(QCommandLineParser& parser, const ToolCommand& command,
                                         const QStringList& arguments);
// The arguments of a command that reads one FILE and may print it as JSON (--json).
struct FileArguments {
    QString file;
    bool json = false;
};
// Parses them; answers the exit status when the command is done already (its help, a usage
// error naming the command), else nothing.
std::optional<int> ParseFileArguments(const ToolCommand& command, const QStringList& arguments,
                                      FileArguments& parsed);

// Keeps Qt's diagnostics (platform plugin, runtime folder, image decoders) off standard error,
// so that it carries only the program's own messages. Decoder messages can be collected while a
// DecoderMessages object lives on the calling thread.
void RouteQtMessages();
class DecoderMessages {
public:
    DecoderMessages();
    ~DecoderMessages();
    DecoderMessages(const DecoderMessages&) = delete;
    DecoderMessages& operator=(const DecoderMessages&) = delete;
    // What the image decoders reported since the last TakeAll, oldest first.
    QStringList TakeAll();
    // The innermost collector of this thread, or null.
    static DecoderMessages* Current();
    void Append(const QString& message) { m_messages.append(message); }

private:
    DecoderMessages* m_pPrevious;
    QStringList m_messages;
};

// A header string as a QString (unchanged, lone surrogates included).
QString ToQString(std::u16string_view text);
// UTF-8 for raw output: a lone surrogate becomes U+FFFD.
QByteArray ToUtf8(QString text);
inline QByteArray ToUtf8(std::u16string_view text) {
    return ToUtf8(ToQString(text));
}

// A slot as the commands describe it: number, label, rectangle, text, alert, whether it is
// shown and whether it is a text slot. Each command adds its own view of the images.
QJsonObject SlotToJson(const qxv::FileRecords& records, int slot);

// A file as a command reads it: what the viewer loads from it (every slot's record with its
// listed sizes and image ranges, and with LoadScope::HeaderAndImages the images' bytes), and the
// header reader holding the header of that one read.
struct LoadedFile {
    std::filesystem::path path;
    qxv::FileRecords records;
    std::shared_ptr<CFileStatut> pHeader;
};

// The result of LoadFile: the file, or the one-line reason it cannot be used, naming the file,
// in the words of the refusal table that the viewer's file-error box uses (QxvRefusals.h).
struct LoadResult {
    std::optional<LoadedFile> file;
    QString error;
};

// The one route by which the commands obtain a file's records: the load the viewer makes.
LoadResult LoadFile(const QString& fileName, qxv::LoadScope scope);
// The one-line reason of a file error, naming the file as the user gave it.
QString FileErrorText(const CFileException& error, const QString& fileName);

} // namespace qxvtool
