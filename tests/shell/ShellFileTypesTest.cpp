/*
 * Tests CShellFileTypes, which registers the program for the QXV document type in the freedesktop
 * folders: a desktop entry, a shared-mime-info package, icons and a default in the user's
 * mimeapps.list. A table fixes the quoting of the entry's Exec line. The fixture points every
 * folder at a scratch root and builds the type from a fixed program path; tests call
 * RegisterShellFileTypes and UnregisterShellFileTypes, read what they wrote, and at times start
 * the shell probe to see which MIME type a new process gives each path. Both calls return whether
 * they changed anything.
 */
#include "CAppIcon.h"
#include "CShellFileTypes.h"
#include "ShellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using shelltest::ReadFile;
using shelltest::RunProcess;
using shelltest::WriteFile;

struct QuoteCase {
    const char* name;
    QString argument;
    QString quoted;
};

// Cases print as their names, which keeps test names stable and readable.
void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << c.name;
}

class QuoteExecArgument : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteExecArgument, EscapesWhatLaunchersInterpret) {
    EXPECT_EQ(CShellFileTypes::QuoteExecArgument(GetParam().argument).toStdString(),
              GetParam().quoted.toStdString());
}

// Inside the double quotes the double quote, dollar, backtick and backslash each get a backslash,
// a percent is doubled so launchers do not read it as a field code like %f, and a single quote is
// left as it is; the argument is quoted even when nothing in it needs escaping.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteExecArgument,
    testing::Values(QuoteCase{"Plain", "/usr/bin/qxv-reader", "\"/usr/bin/qxv-reader\""},
                    QuoteCase{"Space", "/opt/a b/q", "\"/opt/a b/q\""},
                    QuoteCase{"DoubleQuote", "/x/\"q\"", "\"/x/\\\"q\\\"\""},
                    QuoteCase{"DollarAndBacktick", "/x/$HOME`id`", "\"/x/\\$HOME\\`id\\`\""},
                    QuoteCase{"Backslash", "/x/a\\b", "\"/x/a\\\\b\""},
                    QuoteCase{"Percent", "/x/100%f", "\"/x/100%%f\""},
                    QuoteCase{"SingleQuoteNeedsNothing", "/x/it's", "\"/x/it's\""}),
    [](const testing::TestParamInfo<QuoteCase>& info) { return std::string(info.param.name); });

// Registration into the folders of a scratch user.
class ShellFileTypesTest : public testing::Test {
protected:
    // Every folder lies under the scratch root; configDirs and dataDirs hold one folder each so
    // tests can put system-wide lists there, and desktops stays empty unless a test sets it.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_folders.dataHome = m_root.filePath("data");
        m_folders.configHome = m_root.filePath("config");
        m_folders.configDirs = {m_root.filePath("etc-xdg")};
        m_folders.dataDirs = {m_root.filePath("share")};
        // kProgram holds a space, so the Exec quoting is exercised by every registration.
        m_type = CShellFileTypes::QxvDocumentType(kProgram);
    }

    QString EntryPath() const { return CShellFileTypes::DesktopEntryPath(m_type, m_folders); }
    QString PackagePath() const { return CShellFileTypes::MimePackagePath(m_type, m_folders); }
    QString UserList() const { return CShellFileTypes::MimeAppsListPath(m_folders); }
    QString UserIcon(int size) const {
        return QStringLiteral("%1/icons/hicolor/%2x%2/apps/qxv-reader.png")
            .arg(m_folders.dataHome)
            .arg(size);
    }

    // The MIME types a fresh process gives each path, by name and by content.
    QStringList TypesSeenByANewProcess(const QStringList& paths) const {
        // With SHELL_PROBE_MODE=mime the probe prints one line per path, giving the type by name
        // and then by content; the data folders are cut down to the scratch data home and
        // /usr/share, so the user's own folders do not affect the answer.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SHELL_PROBE_MODE", "mime");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_DATA_HOME", m_folders.dataHome);
        environment.insert("XDG_DATA_DIRS", "/usr/share");
        const shelltest::ProcessOutput output =
            RunProcess(QStringLiteral(QXV_SHELL_PROBE), paths, environment);
        EXPECT_EQ(output.exitCode, 0) << output.err.toStdString();
        // SkipEmptyParts drops the empty piece after the final newline, leaving exactly one line
        // per path.
        return QString::fromUtf8(output.out).split('\n', Qt::SkipEmptyParts);
    }

    static inline const QString kProgram = QStringLiteral("/opt/QXV Reader/bin/qxv-reader");
    QTemporaryDir m_root;
    CShellFileTypes::Folders m_folders;
    CShellFileTypes::DocumentType m_type;
};

TEST_F(ShellFileTypesTest, WritesAValidEntryPackageDefaultAndIcon) {
    EXPECT_TRUE(CShellFileTypes::RegisterShellFileTypes(m_type, m_folders));

    const QString entry = QString::fromUtf8(ReadFile(EntryPath()));
    // The Exec line holds the quoted program path, then %f for one file.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/QXV Reader/bin/qxv-reader\" %f\n"))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-qxv;\n"));
    EXPECT_TRUE(entry.contains("\nIcon=qxv-reader\n"));
    const QByteArray package = ReadFile(PackagePath());
    EXPECT_TRUE(package.contains("<comment>QXV-Reader.Document</comment>"));
    // The package declares a content match on the file's leading bytes as well as the *.QXV glob.
    EXPECT_TRUE(package.contains("value=\"\\xff\\xfe\\x0d\\x00\\x0a\\x00\""));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.QXV\"/>"));
    EXPECT_EQ(ReadFile(UserList()),
              "[Default Applications]\napplication/x-qxv=qxv-reader.desktop;\n");
    // Each icon size is copied unchanged from the theme folder into the user's hicolor icon
    // folder.
    for (const int size : CAppIcon::Sizes()) {
        EXPECT_EQ(ReadFile(UserIcon(size)), ReadFile(QStringLiteral("%1/%2x%2/apps/qxv-reader.png")
                                                         .arg(CAppIcon::ThemeFolder())
                                                         .arg(size)))
            << size;
    }

    // desktop-file-validate and xmllint are used only if installed; the validator must print
    // nothing at all, warnings included.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
        const shelltest::ProcessOutput check = RunProcess(validator, {EntryPath()});
        EXPECT_EQ(check.exitCode, 0);
        EXPECT_EQ((check.out + check.err).toStdString(), "");
    }
    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    if (!xmllint.isEmpty()) {
        const shelltest::ProcessOutput check = RunProcess(xmllint, {"--noout", PackagePath()});
        EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    }
}

TEST_F(ShellFileTypesTest, EntryKeepsAnAwkwardProgramPathIntact) {
    m_type.executable = "/opt/a\\b $x/100%/qxv-reader";
    const std::optional<QString> entry = CShellFileTypes::DesktopEntry(m_type);
    ASSERT_TRUE(entry);
    // Quoting escapes the backslash once, the desktop entry's string escaping once more.
    EXPECT_TRUE(entry->contains("\nExec=\"/opt/a\\\\\\\\b \\\\$x/100%%/qxv-reader\" %f\n"))
        << entry->toStdString();
    // TryExec is not quoted, so only the entry's string escaping applies: the one backslash
    // becomes two, and "$" and "%" stay as they are.
    EXPECT_TRUE(entry->contains("\nTryExec=/opt/a\\\\b $x/100%/qxv-reader\n"));
}

TEST_F(ShellFileTypesTest, TypeIsRecognisedOnlyWhileRegistered) {
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        GTEST_SKIP() << "update-mime-database is not installed";
    }
    const QString header = m_root.filePath("no-extension");
    // The file has no extension, so only its content can identify it; its first bytes are the ones
    // the package's match looks for, and the length of 12 keeps the zero bytes inside.
    WriteFile(header, QByteArray("\xFF\xFE\x0D\x00\x0A\x00[\0x\0]\0", 12));
    const QStringList paths{"/d/a.QXV", "/d/b.qxv", "/d/c.QxV", header};

    ASSERT_TRUE(CShellFileTypes::RegisterShellFileTypes(m_type, m_folders));
    const QStringList registered = TypesSeenByANewProcess(paths);
    ASSERT_EQ(registered.size(), 4);
    // The three names differ only in the case of their extension, and each is matched by name, so
    // its line starts with the type; the header file's line ends with it, from its content.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(registered[i].startsWith("application/x-qxv ")) << registered[i].toStdString();
    }
    EXPECT_TRUE(registered[3].endsWith(" application/x-qxv")) << registered[3].toStdString();

    ASSERT_TRUE(CShellFileTypes::UnregisterShellFileTypes(m_type, m_folders));
    // Once unregistered, neither name nor content gives the type.
    for (const QString& seen : TypesSeenByANewProcess(paths)) {
        EXPECT_FALSE(seen.contains("application/x-qxv")) << seen.toStdString();
    }
}

TEST_F(ShellFileTypesTest, RegisteringAgainChangesNothing) {
    ASSERT_TRUE(CShellFileTypes::RegisterShellFileTypes(m_type, m_folders));
    const QByteArray entry = ReadFile(EntryPath());
    const QByteArray list = ReadFile(UserList());

    // An identical second registration writes nothing and returns false, leaving the files byte
    // for byte as they were.
    EXPECT_FALSE(CShellFileTypes::RegisterShellFileTypes(m_type, m_folders));
    EXPECT_EQ(ReadFile(EntryPath()), entry);
    EXPECT_EQ(ReadFile(UserList()), list);
}

TEST_F(ShellFileTypesTest, MovedProgramRewritesItsEntry) {
    ASSERT_TRUE(CShellFileTypes::RegisterShellFileTypes(m_type, m_folders));
    m_type.executable = "/usr/local/bin/qxv-reader";

    // The changed executable changes the entry, so registering rewrites it and returns true.
    EXPECT_TRUE(CShellFileTypes::RegisterShellFileTypes(m_type, m_folders));
    EXPECT_TRUE(ReadFile(EntryPath()).contains("\nExec=\"/usr/local/bin/qxv-reader\" %f\n"));
}

struct OtherDefaultCase {
    const char* name;
    const char* listInRoot; // where another application is the default, below the scratch root
    QStringList desktops;
};

// Cases print as their names, which keeps test names stable and readable.
void PrintTo(const OtherDefaultCase& c, std::ostream* os) {
    *os << c.name;
}

class OtherDefault : public ShellFileTypesTest,
                     public testing::WithParamInterface<OtherDefaultCase> {};

TEST_P(OtherDefault, IsLeftAlone) {
    m_folders.desktops = GetParam().desktops;
    const QString otherList = m_root.filePath(GetParam().listInRoot);
    const QByteArray otherText =
        "# theirs\n[Default Applications]\napplication/x-qxv=other.desktop;\n";
    WriteFile(otherList, otherText);

    // Another program's default in any of these lists must not be replaced: the list stays as
    // written, no user list is created, but the desktop entry is still written.
    CShellFileTypes::RegisterShellFileTypes(m_type, m_folders);

    EXPECT_EQ(ReadFile(otherList), otherText);
    // When the other default sits in the user's own list, that list is UserList and must stay
    // unchanged instead of absent.
    if (otherList != UserList()) {
        EXPECT_FALSE(QFile::exists(UserList()));
    }
    EXPECT_TRUE(QFile::exists(EntryPath())) << "the program is still offered for the type";
}

// The cases cover the user's config list, a desktop-specific list picked through desktops {"kde"},
// the system config list, and the applications lists in the user and system data folders.
INSTANTIATE_TEST_SUITE_P(
    Cases, OtherDefault,
    testing::Values(OtherDefaultCase{"UsersList", "config/mimeapps.list", {}},
                    OtherDefaultCase{"DesktopSpecificList", "config/kde-mimeapps.list", {"kde"}},
                    OtherDefaultCase{"SystemConfigList", "etc-xdg/mimeapps.list", {}},
                    OtherDefaultCase{"UsersDataList", "data/applications/mimeapps.list", {}},
                    OtherDefaultCase{"SystemDataList", "share/applications/mimeapps.list", {}}),
    [](const testing::TestParamInfo<OtherDefaultCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(ShellFileTypesTest, UnregisterRemovesWhatRegisterWroteAndNothingElse) {
    // The user list starts with another group, so registering adds to it, as ASSERT_NE checks, and
    // unregistering must give back the exact text; the other desktop entry in the same folder must
    // survive.
    const QByteArray userText = "[Added Associations]\ntext/plain=gedit.desktop;\n";
    WriteFile(UserList(), userText);
    const QString neighbour = m_folders.dataHome + "/applications/other.desktop";
    WriteFile(neighbour, "[Desktop Entry]\n");
    ASSERT_TRUE(CShellFileTypes::RegisterShellFileTypes(m_type, m_folders));
    ASSERT_NE(ReadFile(UserList()), userText);

    EXPECT_TRUE(CShellFileTypes::UnregisterShellFileTypes(m_type, m_folders));

    EXPECT_FALSE(QFile::exists(EntryPath()));
    EXPECT_FALSE(QFile::exists(PackagePath()));
    EXPECT_FALSE(QFile::exists(UserIcon(48)));
    EXPECT_TRUE(QFile::exists(neighbour));
    EXPECT_EQ(ReadFile(UserList()), userText);
    // A second unregister finds nothing left to remove and returns false.
    EXPECT_FALSE(CShellFileTypes::UnregisterShellFileTypes(m_type, m_folders));
}

TEST_F(ShellFileTypesTest, UnwritableDataFolderIsSkippedWithoutADefault) {
    // A file in place of the data home makes every write under it fail; no default is written
    // then, since it would name an entry that does not exist.
    WriteFile(m_folders.dataHome, "a file where the folder should be");

    EXPECT_FALSE(CShellFileTypes::RegisterShellFileTypes(m_type, m_folders));
    EXPECT_FALSE(QFile::exists(UserList())) << "a default must name an entry that exists";
}

TEST_F(ShellFileTypesTest, ProgramPathNoEntryCanHoldGetsNoEntry) {
    // A line break, a relative path and a path decoded from raw bytes each make DesktopEntry
    // return nothing.
    for (const QString& unfit :
         {QString("/opt/line\nbreak/qxv-reader"), QString("relative/qxv-reader"),
          QFile::decodeName("/opt/\xff/qxv-reader")}) {
        m_type.executable = unfit;
        EXPECT_FALSE(CShellFileTypes::DesktopEntry(m_type)) << unfit.toStdString();
    }
    m_type.executable = "/opt/line\nbreak/qxv-reader";

    CShellFileTypes::RegisterShellFileTypes(m_type, m_folders);

    EXPECT_FALSE(QFile::exists(EntryPath()));
    EXPECT_FALSE(QFile::exists(UserList()));
    // With no entry there is no default to set, but the mime package is still written.
    EXPECT_TRUE(QFile::exists(PackagePath())) << "the type itself is still declared";
}

TEST(ShellFolders, FollowTheEnvironmentAndIgnoreRelativePaths) {
    const QStringList names{"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
                            "XDG_CURRENT_DESKTOP"};
    QList<QByteArray> saved;
    for (const QString& name : names) {
        saved.append(qgetenv(name.toLatin1()));
    }
    // The variables are saved first and restored right after FromEnvironment, before any check, so
    // a failed check cannot leave them changed for later tests.
    qputenv("XDG_DATA_HOME", "relative/data");
    qputenv("XDG_CONFIG_HOME", "/cfg/");
    qputenv("XDG_DATA_DIRS", "/a:relative:/b/");
    qputenv("XDG_CURRENT_DESKTOP", "KDE:GNOME");

    const CShellFileTypes::Folders folders = CShellFileTypes::Folders::FromEnvironment();
    for (int i = 0; i < names.size(); ++i) {
        qputenv(names[i].toLatin1(), saved[i]);
    }

    // A relative XDG_DATA_HOME falls back to ~/.local/share, trailing slashes are removed,
    // relative entries of XDG_DATA_DIRS are dropped, and desktop names are split on ":" and
    // lower-cased.
    EXPECT_EQ(folders.dataHome, QDir::homePath() + "/.local/share");
    EXPECT_EQ(folders.configHome, "/cfg");
    EXPECT_EQ(folders.dataDirs, (QStringList{"/a", "/b"}));
    EXPECT_EQ(folders.desktops, (QStringList{"kde", "gnome"}));
}

// A cache tool that never ends must not hold the program's start: it is stopped.
TEST_F(ShellFileTypesTest, HangingCacheToolIsStopped) {
    const QString bin = m_root.filePath("bin");
    const QString pidFile = m_root.filePath("tool.pid");
    // The script writes its process id and then execs sleep, which keeps that id, so the id
    // written is the one of the process that never ends.
    WriteFile(bin + "/update-mime-database",
              "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec /bin/sleep 600\n");
    QFile::setPermissions(bin + "/update-mime-database",
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    // PATH holds only this folder, so registration runs this script as update-mime-database; PATH
    // is restored right after the call.
    qputenv("PATH", bin.toLocal8Bit());

    const bool changed = CShellFileTypes::RegisterShellFileTypes(m_type, m_folders);
    qputenv("PATH", savedPath);

    EXPECT_TRUE(changed);
    const pid_t tool = ReadFile(pidFile).trimmed().toInt();
    ASSERT_GT(tool, 0) << "the tool was run";
    // kill with signal 0 only checks whether the process exists; a nonzero result means the tool
    // was stopped by the time registration returned.
    EXPECT_NE(::kill(tool, 0), 0) << "the tool is still running";
}

} // namespace
