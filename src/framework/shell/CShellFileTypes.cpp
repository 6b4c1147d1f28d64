#include "CShellFileTypes.h"

#include "CAppIcon.h"
#include "CMimeAppsList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QXmlStreamWriter>

namespace {

// A file of ours larger than this is not ours any more; read no further to compare.
constexpr qint64 kMaxComparedBytes = 1024 * 1024;

QString FromEnvironmentOr(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    // Relative paths in these variables are invalid and must be ignored.
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

QStringList PathListFromEnvironment(const char* name, const QStringList& fallback) {
    QStringList paths;
    for (const QString& path : qEnvironmentVariable(name).split(QLatin1Char(':'))) {
        if (QDir::isAbsolutePath(path)) {
            paths.append(QDir::cleanPath(path));
        }
    }
    return paths.isEmpty() ? fallback : paths;
}

// Whether the path can stand in a desktop entry: control characters have no reliable
// escape there, and a replacement character means the real file name was not valid UTF-8,
// so the entry would name another file.
bool CanBeWrittenInAnEntry(const QString& path) {
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter) {
            return false;
        }
    }
    return true;
}

// A value of type string in a desktop entry: backslash escapes for the backslash and the
// white space that would otherwise end or strip the value.
QString EscapeDesktopString(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\')) {
            escaped += QLatin1String("\\\\");
        } else if (c == QLatin1Char('\n')) {
            escaped += QLatin1String("\\n");
        } else if (c == QLatin1Char('\t')) {
            escaped += QLatin1String("\\t");
        } else if (c == QLatin1Char('\r')) {
            escaped += QLatin1String("\\r");
        } else {
            escaped += c;
        }
    }
    if (escaped.startsWith(QLatin1Char(' '))) {
        escaped.replace(0, 1, QLatin1String("\\s"));
    }
    return escaped;
}

QString MagicAsEscapes(const QByteArray& magic) {
    QString escaped;
    for (const char byte : magic) {
        escaped +=
            QStringLiteral("\\x%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

std::optional<QByteArray> ReadSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxComparedBytes) {
        return std::nullopt;
    }
    return file.read(kMaxComparedBytes);
}

enum class WriteResult { Unchanged, Written, Failed };

// Writes the file only when its content differs, so that a start changes nothing on disk when
// everything is in place already.
WriteResult WriteIfChanged(const QString& path, const QByteArray& content) {
    if (ReadSmallFile(path) == content) {
        return WriteResult::Unchanged;
    }
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return WriteResult::Failed;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

bool RemoveFile(const QString& path) {
    return QFile::exists(path) && QFile::remove(path);
}

// Runs a cache tool when it is installed, for a bounded time; its output is of no use here.
void RunTool(const QString& name, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        return;
    }
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(program, arguments);
    if (!tool.waitForStarted(CShellFileTypes::kToolTimeoutMs)) {
        return;
    }
    if (!tool.waitForFinished(CShellFileTypes::kToolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(CShellFileTypes::kToolTimeoutMs);
    }
}

QString MimeFolder(const CShellFileTypes::Folders& folders) {
    return folders.dataHome + QStringLiteral("/mime");
}

QString ApplicationsFolder(const CShellFileTypes::Folders& folders) {
    return folders.dataHome + QStringLiteral("/applications");
}

QString UserIconTheme(const CShellFileTypes::Folders& folders) {
    return folders.dataHome + QStringLiteral("/icons/hicolor");
}

QString DesktopId(const CShellFileTypes::DocumentType& type) {
    return type.applicationId + QStringLiteral(".desktop");
}

// The icon files of the theme folder, by their path inside it ("16x16/apps/name.png").
QStringList IconFiles(const CShellFileTypes::DocumentType& type) {
    QStringList files;
    if (type.iconThemeFolder.isEmpty() || type.iconName.isEmpty()) {
        return files;
    }
    const QDir theme(type.iconThemeFolder);
    QDirIterator it(type.iconThemeFolder, {type.iconName + QStringLiteral(".*")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(theme.relativeFilePath(it.next()));
    }
    return files;
}

// The mimeapps.list files in the order in which desktops consult them.
QStringList MimeAppsLists(const CShellFileTypes::Folders& folders) {
    QStringList folderOrder{folders.configHome};
    folderOrder += folders.configDirs;
    folderOrder.append(ApplicationsFolder(folders));
    for (const QString& dataDir : folders.dataDirs) {
        folderOrder.append(dataDir + QStringLiteral("/applications"));
    }
    QStringList lists;
    for (const QString& folder : folderOrder) {
        for (const QString& desktop : folders.desktops) {
            lists.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        }
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return lists;
}

QString ReadText(const QString& path) {
    return QString::fromUtf8(ReadSmallFile(path).value_or(QByteArray()));
}

// The user's list as text: empty when there is none; nullopt when it is there but cannot be
// edited safely (unreadable, too large, or not UTF-8, which a rewrite would damage).
std::optional<QString> ReadUserList(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return QString();
    }
    const std::optional<QByteArray> content = ReadSmallFile(path);
    if (!content) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*content);
    return decoder.hasError() ? std::nullopt : std::optional<QString>(text);
}

// Makes the program the type's default unless a list consulted before the user's names
// another application for it. Returns whether the user's list changed.
bool ClaimDefaultIfFree(const CShellFileTypes::DocumentType& type,
                        const CShellFileTypes::Folders& folders) {
    for (const QString& list : MimeAppsLists(folders)) {
        if (!CMimeAppsList::DefaultsFor(ReadText(list), type.mimeType).isEmpty()) {
            return false; // ours already, or another application's
        }
    }
    const QString userList = CShellFileTypes::MimeAppsListPath(folders);
    const std::optional<QString> text = ReadUserList(userList);
    if (!text) {
        return false;
    }
    const QString claimed = CMimeAppsList::WithDefault(*text, type.mimeType, DesktopId(type));
    return WriteIfChanged(userList, claimed.toUtf8()) == WriteResult::Written;
}

bool ReleaseDefault(const CShellFileTypes::DocumentType& type,
                    const CShellFileTypes::Folders& folders) {
    const QString userList = CShellFileTypes::MimeAppsListPath(folders);
    const std::optional<QString> text = ReadUserList(userList);
    if (!text) {
        return false;
    }
    const QString released = CMimeAppsList::WithoutDefault(*text, type.mimeType, DesktopId(type));
    return released != *text && WriteIfChanged(userList, released.toUtf8()) == WriteResult::Written;
}

} // namespace

CShellFileTypes::Folders CShellFileTypes::Folders::FromEnvironment() {
    const QString home = QDir::homePath();
    Folders folders;
    folders.dataHome = FromEnvironmentOr("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    folders.configHome = FromEnvironmentOr("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    folders.configDirs = PathListFromEnvironment("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    folders.dataDirs = PathListFromEnvironment(
        "XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'))) {
        if (!desktop.isEmpty()) {
            folders.desktops.append(desktop.toLower());
        }
    }
    return folders;
}

CShellFileTypes::DocumentType CShellFileTypes::QxvDocumentType(const QString& executable) {
    DocumentType type;
    type.applicationId = QStringLiteral("qxv-reader");
    type.applicationName = QStringLiteral("QXV-Reader");
    type.comment = QStringLiteral("Viewer for QXV dental imaging files");
    type.executable = executable;
    type.mimeType = QStringLiteral("application/x-qxv");
    type.typeComment = QStringLiteral("QXV-Reader.Document");
    type.globPattern = QStringLiteral("*.QXV");
    // A UTF-16LE byte-order mark and the line break that ends the header's first line.
    type.magic = QByteArray("\xFF\xFE\x0D\x00\x0A\x00", 6);
    type.iconName = CAppIcon::IconName();
    type.iconThemeFolder = CAppIcon::ThemeFolder();
    return type;
}

QString CShellFileTypes::QuoteExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // Inside double quotes these four keep a special meaning unless escaped.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
        // A literal percent sign would otherwise start a field code.
        if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');
        }
    }
    return quoted + QLatin1Char('"');
}

std::optional<QString> CShellFileTypes::DesktopEntry(const DocumentType& type) {
    if (!QDir::isAbsolutePath(type.executable) || !CanBeWrittenInAnEntry(type.executable)) {
        return std::nullopt;
    }
    QString entry;
    const auto add = [&entry](const char* key, const QString& value) {
        entry += QLatin1String(key) + QLatin1Char('=') + value + QLatin1Char('\n');
    };
    entry += QStringLiteral("[Desktop Entry]\n");
    add("Type", QStringLiteral("Application"));
    add("Version", QStringLiteral("1.0"));
    add("Name", EscapeDesktopString(type.applicationName));
    add("Comment", EscapeDesktopString(type.comment));
    if (!type.iconName.isEmpty()) {
        add("Icon", EscapeDesktopString(type.iconName));
    }
    // An entry whose program was moved or deleted disappears instead of failing to start.
    add("TryExec", EscapeDesktopString(type.executable));
    // %f: one file per process; a second file starts a second instance.
    add("Exec", EscapeDesktopString(QuoteExecArgument(type.executable) + QStringLiteral(" %f")));
    add("MimeType", type.mimeType + QLatin1Char(';'));
    // Not in menus (files open it), yet software centres file it by these.
    add("Categories", QStringLiteral("Graphics;Viewer;"));
    add("NoDisplay", QStringLiteral("true"));
    add("Terminal", QStringLiteral("false"));
    return entry;
}

QByteArray CShellFileTypes::MimePackage(const DocumentType& type) {
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    writer.writeDefaultNamespace(
        QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    writer.writeStartElement(QStringLiteral("mime-info"));
    writer.writeStartElement(QStringLiteral("mime-type"));
    writer.writeAttribute(QStringLiteral("type"), type.mimeType);
    writer.writeTextElement(QStringLiteral("comment"), type.typeComment);
    if (!type.magic.isEmpty()) {
        writer.writeStartElement(QStringLiteral("magic"));
        writer.writeStartElement(QStringLiteral("match"));
        writer.writeAttribute(QStringLiteral("type"), QStringLiteral("string"));
        writer.writeAttribute(QStringLiteral("offset"), QStringLiteral("0"));
        writer.writeAttribute(QStringLiteral("value"), MagicAsEscapes(type.magic));
        writer.writeEndElement();
        writer.writeEndElement();
    }
    // Globs are matched without regard to case unless marked otherwise.
    writer.writeEmptyElement(QStringLiteral("glob"));
    writer.writeAttribute(QStringLiteral("pattern"), type.globPattern);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

QString CShellFileTypes::DesktopEntryPath(const DocumentType& type, const Folders& folders) {
    return ApplicationsFolder(folders) + QLatin1Char('/') + DesktopId(type);
}

QString CShellFileTypes::MimePackagePath(const DocumentType& type, const Folders& folders) {
    return MimeFolder(folders) + QStringLiteral("/packages/") + type.applicationId +
           QStringLiteral(".xml");
}

QString CShellFileTypes::MimeAppsListPath(const Folders& folders) {
    return folders.configHome + QStringLiteral("/mimeapps.list");
}

bool CShellFileTypes::RegisterShellFileTypes(const DocumentType& type, const Folders& folders) {
    if (!QDir::isAbsolutePath(folders.dataHome) || !QDir::isAbsolutePath(folders.configHome)) {
        return false;
    }
    const bool typeChanged =
        WriteIfChanged(MimePackagePath(type, folders), MimePackage(type)) == WriteResult::Written;
    bool entryChanged = false;
    bool defaultChanged = false;
    if (const std::optional<QString> entry = DesktopEntry(type)) {
        const WriteResult written =
            WriteIfChanged(DesktopEntryPath(type, folders), entry->toUtf8());
        entryChanged = written == WriteResult::Written;
        // A default must name an entry that is there.
        if (written != WriteResult::Failed) {
            defaultChanged = ClaimDefaultIfFree(type, folders);
        }
    }
    bool iconsChanged = false;
    for (const QString& icon : IconFiles(type)) {
        const std::optional<QByteArray> picture =
            ReadSmallFile(type.iconThemeFolder + QLatin1Char('/') + icon);
        if (picture) {
            iconsChanged |= WriteIfChanged(UserIconTheme(folders) + QLatin1Char('/') + icon,
                                           *picture) == WriteResult::Written;
        }
    }
    if (typeChanged) {
        RunTool(QStringLiteral("update-mime-database"), {MimeFolder(folders)});
    }
    if (entryChanged) {
        RunTool(QStringLiteral("update-desktop-database"), {ApplicationsFolder(folders)});
    }
    return typeChanged || entryChanged || defaultChanged || iconsChanged;
}

bool CShellFileTypes::UnregisterShellFileTypes(const DocumentType& type, const Folders& folders) {
    if (!QDir::isAbsolutePath(folders.dataHome) || !QDir::isAbsolutePath(folders.configHome)) {
        return false;
    }
    const bool typeRemoved = RemoveFile(MimePackagePath(type, folders));
    const bool entryRemoved = RemoveFile(DesktopEntryPath(type, folders));
    const bool defaultReleased = ReleaseDefault(type, folders);
    bool iconsRemoved = false;
    for (const QString& icon : IconFiles(type)) {
        iconsRemoved |= RemoveFile(UserIconTheme(folders) + QLatin1Char('/') + icon);
    }
    if (typeRemoved) {
        RunTool(QStringLiteral("update-mime-database"), {MimeFolder(folders)});
    }
    if (entryRemoved) {
        RunTool(QStringLiteral("update-desktop-database"), {ApplicationsFolder(folders)});
    }
    return typeRemoved || entryRemoved || defaultReleased || iconsRemoved;
}
