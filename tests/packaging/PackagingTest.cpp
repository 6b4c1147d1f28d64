// The installed layout, from `cmake --install` and from the Debian package: every file in its
// standard place, the shell files identical to what the viewer registers, validators (lintian
// and AppStream's among them) happy, one version everywhere, and the installed programs running.
#include "CShellFileTypes.h"
#include "QxvWriter.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace fs = std::filesystem;
using qxvtest::TempDir;

namespace {

struct ProcessRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ProcessRun
Execute(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(300000)) << program.toStdString();
    ProcessRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString Path(const fs::path& path) {
    return QString::fromStdString(path.string());
}

QByteArray ReadFile(const fs::path& path) {
    QFile file(Path(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

// The content of a gzip file, as man and zcat read it.
QByteArray ReadGzipFile(const fs::path& path) {
    const ProcessRun run = Execute("gzip", {"-dc", Path(path)});
    EXPECT_EQ(run.exitCode, 0) << path << ": " << run.err.toStdString();
    return run.out;
}

constexpr char kMetainfo[] = "share/metainfo/invalid.qxv_reader.QxvReader.metainfo.xml";

// Every installed file, relative to the prefix.
std::vector<std::string> ExpectedFiles() {
    std::vector<std::string> files{
        "bin/qxv",
        "bin/qxv-reader",
        "share/applications/qxv-reader.desktop",
        "share/mime/packages/qxv-reader.xml",
        "share/thumbnailers/qxv.thumbnailer",
        "share/icons/hicolor/scalable/apps/qxv-reader.svg",
        "share/man/man1/qxv.1.gz",
        "share/man/man1/qxv-reader.1.gz",
        "share/doc/qxv-reader/copyright",
        "share/doc/qxv-reader/changelog.gz",
        kMetainfo,
    };
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        files.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                        "/apps/qxv-reader.png");
    }
    return files;
}

std::vector<std::string> FilesUnder(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) {
            files.push_back(fs::relative(entry.path(), root).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The key's value in a desktop-entry-style file, or a null string.
QString KeyValue(const QByteArray& file, const char* key) {
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QLatin1String(key)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(file));
    return match.hasMatch() ? match.captured(1) : QString();
}

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        temp = std::make_unique<TempDir>();
        installRun = Execute(QXV_CMAKE, {"--install", QXV_BUILD_DIR, "--prefix", Path(Prefix())});
    }
    static void TearDownTestSuite() { temp.reset(); }
    void SetUp() override { ASSERT_EQ(installRun.exitCode, 0) << installRun.err.toStdString(); }
    static fs::path Prefix() { return temp->path() / "prefix"; }

    static inline std::unique_ptr<TempDir> temp;
    static inline ProcessRun installRun;
};

TEST_F(InstallTest, PutsEveryFileInItsStandardPlace) {
    EXPECT_EQ(FilesUnder(Prefix()), Sorted(ExpectedFiles()));
    for (const char* program : {"bin/qxv", "bin/qxv-reader"}) {
        EXPECT_NE(fs::status(Prefix() / program).permissions() & fs::perms::others_exec,
                  fs::perms::none)
            << program;
    }
}

TEST_F(InstallTest, ShellFilesAreTheOnesTheViewerRegistersForItself) {
    const CShellFileTypes::DocumentType type =
        CShellFileTypes::QxvDocumentType(Path(Prefix() / "bin/qxv-reader"));
    const std::optional<QString> entry = CShellFileTypes::DesktopEntry(type);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(ReadFile(Prefix() / "share/applications/qxv-reader.desktop"), entry->toUtf8());
    EXPECT_EQ(ReadFile(Prefix() / "share/mime/packages/qxv-reader.xml"),
              CShellFileTypes::MimePackage(type));
}

TEST_F(InstallTest, ValidatorsAcceptTheInstalledFiles) {
    const ProcessRun entry = Execute("desktop-file-validate",
                                     {Path(Prefix() / "share/applications/qxv-reader.desktop")});
    EXPECT_EQ(entry.exitCode, 0) << entry.out.toStdString() << entry.err.toStdString();
    EXPECT_TRUE(entry.out.isEmpty()) << entry.out.toStdString(); // no warnings either
    const ProcessRun xml = Execute("xmllint", {"--noout", Path(Prefix() / "share/mime/packages/"
                                                                          "qxv-reader.xml")});
    EXPECT_EQ(xml.exitCode, 0) << xml.err.toStdString();
    for (const char* page : {"share/man/man1/qxv.1.gz", "share/man/man1/qxv-reader.1.gz"}) {
        const fs::path text = temp->path() / fs::path(page).stem();
        QFile unpacked(Path(text));
        ASSERT_TRUE(unpacked.open(QIODevice::WriteOnly));
        unpacked.write(ReadGzipFile(Prefix() / page));
        unpacked.close();
        const ProcessRun groff = Execute("groff", {"-man", "-ww", "-z", Path(text)});
        EXPECT_EQ(groff.exitCode, 0) << page;
        EXPECT_TRUE(groff.err.isEmpty()) << page << ": " << groff.err.toStdString();
    }
    // The metainfo alone, and with the desktop entry and icons it refers to.
    const ProcessRun metainfo =
        Execute("appstreamcli", {"validate", "--no-net", Path(Prefix() / kMetainfo)});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.out.toStdString() << metainfo.err.toStdString();
    const ProcessRun tree = Execute("appstreamcli", {"validate-tree", "--no-net", Path(Prefix())});
    EXPECT_EQ(tree.exitCode, 0) << tree.out.toStdString() << tree.err.toStdString();
    // A tree without metadata passes too: it must have found ours.
    EXPECT_TRUE(tree.out.contains("QxvReader.metainfo.xml")) << tree.out.toStdString();
}

// The version the programs print is the one of the manual pages, the changelog and the
// metainfo's release.
TEST_F(InstallTest, EveryDocumentNamesTheProgramsVersion) {
    const ProcessRun version = Execute(Path(Prefix() / "bin/qxv"), {"--version"});
    ASSERT_EQ(version.out, QByteArray("qxv " QXV_VERSION "\n"));
    for (const char* page : {"share/man/man1/qxv.1.gz", "share/man/man1/qxv-reader.1.gz"}) {
        const QByteArray heading = ReadGzipFile(Prefix() / page).split('\n').first();
        EXPECT_TRUE(heading.contains("\"QXV Reader " QXV_VERSION "\"")) << heading.toStdString();
    }
    const QByteArray changelog = ReadGzipFile(Prefix() / "share/doc/qxv-reader/changelog.gz");
    EXPECT_TRUE(changelog.startsWith("qxv-reader (" QXV_VERSION ") ")) << changelog.toStdString();
    const QByteArray metainfo = ReadFile(Prefix() / kMetainfo);
    EXPECT_TRUE(metainfo.contains("<release version=\"" QXV_VERSION "\""))
        << metainfo.toStdString();
}

// The entry as a file manager uses it: the type the MIME package declares, and its Exec line,
// run with the installed programs on the PATH, makes a preview.
TEST_F(InstallTest, ThumbnailerEntryMakesAPreviewWithTheInstalledCommand) {
    const QByteArray entry = ReadFile(Prefix() / "share/thumbnailers/qxv.thumbnailer");
    EXPECT_TRUE(entry.startsWith("[Thumbnailer Entry]\n"));
    EXPECT_EQ(KeyValue(entry, "TryExec"), "qxv");
    EXPECT_EQ(KeyValue(entry, "MimeType"),
              CShellFileTypes::QxvDocumentType("/usr/bin/qxv-reader").mimeType + ';');

    const fs::path input = temp->path() / "scan.qxv";
    const fs::path output = temp->path() / "preview.png";
    qxvtest::QxvWriter{u"[FMS]", u"Visible=1", u"Pos0=0;0;1000;1000"}.Save(input);
    QStringList command = KeyValue(entry, "Exec").split(' ');
    ASSERT_EQ(command.size(), 5);
    command.replaceInStrings("%i", Path(input))
        .replaceInStrings("%o", Path(output))
        .replaceInStrings("%s", "64");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", Path(Prefix() / "bin") + ":/usr/bin:/bin");
    // As the file manager does: the program looked up in that PATH.
    const QString program =
        QStandardPaths::findExecutable(command.takeFirst(), {Path(Prefix() / "bin")});
    ASSERT_FALSE(program.isEmpty());
    const ProcessRun run = Execute(program, command, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage preview(Path(output));
    EXPECT_EQ(std::max(preview.width(), preview.height()), 64);
}

TEST_F(InstallTest, ManualPageCoversEveryCommandTheProgramLists) {
    const ProcessRun help = Execute(Path(Prefix() / "bin/qxv"), {"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const QString page = QString::fromUtf8(ReadGzipFile(Prefix() / "share/man/man1/qxv.1.gz"));
    const QRegularExpression command(QStringLiteral("^  qxv ([a-z]+)"),
                                     QRegularExpression::MultilineOption);
    int commands = 0;
    for (const QRegularExpressionMatch& match : command.globalMatch(QString::fromUtf8(help.out))) {
        ++commands;
        EXPECT_TRUE(page.contains(".B qxv " + match.captured(1) + '\n'))
            << match.captured(1).toStdString();
    }
    EXPECT_GE(commands, 6)
        << help.out.toStdString(); // info, get, render, extract, check, thumbnail
}

// Built once, unpacked into a scratch root as dpkg would, and checked there: the package build
// is the slowest step of the suite.
class DebianPackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        temp = std::make_unique<TempDir>();
        const fs::path out = temp->path() / "out";
        packRun = Execute(QXV_CPACK, {"-G", "DEB", "--config", QXV_BUILD_DIR "/CPackConfig.cmake",
                                      "-B", Path(out)});
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().extension() == ".deb") {
                package = entry.path();
            }
        }
        if (!package.empty()) {
            Execute("dpkg-deb", {"-x", Path(package), Path(Root())});
        }
    }
    static void TearDownTestSuite() { temp.reset(); }
    void SetUp() override {
        ASSERT_EQ(packRun.exitCode, 0) << packRun.out.toStdString() << packRun.err.toStdString();
        ASSERT_FALSE(package.empty());
        ASSERT_TRUE(fs::is_directory(Root() / "usr"));
    }
    static fs::path Root() { return temp->path() / "root"; }

    static inline std::unique_ptr<TempDir> temp;
    static inline ProcessRun packRun;
    static inline fs::path package;
};

TEST_F(DebianPackageTest, InstallsItsFilesUnderUsrAndRunsWithTheSystemsQt) {
    const fs::path& root = Root();
    std::vector<std::string> expected;
    for (const std::string& file : ExpectedFiles()) {
        expected.push_back("usr/" + file);
    }
    EXPECT_EQ(FilesUnder(root), Sorted(expected));
    EXPECT_EQ(KeyValue(ReadFile(root / "usr/share/applications/qxv-reader.desktop"), "TryExec"),
              "/usr/bin/qxv-reader");

    const auto field = [&](const char* name) {
        return QString::fromUtf8(Execute("dpkg-deb", {"-f", Path(package), name}).out).trimmed();
    };
    EXPECT_EQ(field("Package"), "qxv-reader");
    EXPECT_EQ(field("Version"), QXV_VERSION);
    const QString depends = field("Depends");
    // From the libraries linked, and what is only loaded at run time.
    for (const char* name : {"libc6", "libqt6core6", "libqt6widgets6", "fonts-liberation2",
                             "qt6-image-formats-plugins"}) {
        EXPECT_TRUE(depends.contains(QLatin1String(name)))
            << name << " in " << depends.toStdString();
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("LD_LIBRARY_PATH");
    const ProcessRun version = Execute(Path(root / "usr/bin/qxv"), {"--version"}, environment);
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, QByteArray("qxv " QXV_VERSION "\n"));
}

// Debian's own checks of a package: no error and no warning (notes on hardening flags that the
// build does not set are information only).
TEST_F(DebianPackageTest, LintianFindsNoErrorOrWarning) {
    const ProcessRun lintian =
        Execute("lintian", {"--fail-on", "error,warning", "--no-tag-display-limit", Path(package)});
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out.toStdString() << lintian.err.toStdString();
    for (const QByteArray& line : lintian.out.split('\n')) {
        EXPECT_FALSE(line.startsWith("E:") || line.startsWith("W:")) << line.toStdString();
    }
}

// What a software centre reads from the package: the metainfo with the desktop entry and
// icons it names, accepted by AppStream's validator without the network.
TEST_F(DebianPackageTest, SoftwareCentresAcceptItsMetadata) {
    const ProcessRun tree =
        Execute("appstreamcli", {"validate-tree", "--no-net", Path(Root() / "usr")});
    EXPECT_EQ(tree.exitCode, 0) << tree.out.toStdString() << tree.err.toStdString();
    // A tree without metadata passes too: it must have found ours.
    EXPECT_TRUE(tree.out.contains("QxvReader.metainfo.xml")) << tree.out.toStdString();
    const QByteArray metainfo = ReadFile(Root() / "usr" / kMetainfo);
    EXPECT_TRUE(metainfo.contains("<launchable type=\"desktop-id\">qxv-reader.desktop<"));
    EXPECT_TRUE(metainfo.contains("/docs/viewer-window.png</image>"));
}

} // namespace
