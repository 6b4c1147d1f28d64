/*
 * Prints the value GetKeyValue returns for one section and key of a QXV file's header, as UTF-8
 * followed by a newline. Only the header and the file's length are loaded.
 */
#include "QxvGet.h"

#include <QCommandLineParser>

#include <string>

namespace qxvtool {

namespace {

std::u16string ToU16(const QString& text) {
    // Copies the UTF-16 code units as they are, with no conversion: size() counts code units, so a
    // surrogate pair stays two units.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

} // namespace

int RunGet(const ToolCommand& command, const QStringList& arguments) {
    QCommandLineParser parser;
    if (const std::optional<int> done = ParseCommandArguments(parser, command, arguments)) {
        return *done;
    }
    const QStringList args = parser.positionalArguments();
    // The first positional argument is the command word itself, so FILE, SECTION and KEY are
    // args[1] to args[3].
    if (args.size() != 4) {
        return UsageError(command, QStringLiteral("get takes FILE, SECTION and KEY."));
    }
    const LoadResult loaded = LoadFile(args[1], qxv::LoadScope::HeaderAndLength);
    if (!loaded.file) {
        WriteErrorLine(loaded.error);
        return kUnreadable;
    }
    const LoadedFile& file = *loaded.file;
    const std::u16string value =
        file.pHeader->GetKeyValue(file.path, ToU16(args[2]), ToU16(args[3]));
    WriteOut(ToUtf8(value) + '\n');
    return kDone;
}

} // namespace qxvtool
