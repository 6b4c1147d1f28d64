// The real qxv-reader program, run as its own process on the offscreen platform: the exit
// status of a start with a file it cannot show, a running instance asked to open such a file,
// printing from the command line, and registering the file type with the desktop in a private
// XDG folder.

#include "CShellOpenClient.h"
#include "QxvWriter.h"
#include "RefusedFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString Path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QString errors;
    QString output;
};

class Program : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home / "runtime");
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        sample = home / "scan.QXV";
        qxvtest::QxvWriter{u"[General]", u"Visible=0"}.Save(sample);
    }

    void Prepare(QProcess& process) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", Path(home / "config"));
        environment.insert("XDG_DATA_HOME", Path(home / "data"));
        environment.insert("XDG_RUNTIME_DIR", Path(home / "runtime"));
        // Message boxes show their text on standard error and close themselves.
        environment.insert("QXV_TEST_CLOSE_MESSAGE_BOXES_AFTER_MS", "100");
        process.setProcessEnvironment(environment);
    }

    Outcome Run(const QStringList& arguments) {
        QProcess process;
        Prepare(process);
        process.start(QStringLiteral(QXV_READER_PATH), arguments);
        Outcome outcome;
        outcome.finished = process.waitForFinished(60000);
        if (!outcome.finished) {
            process.kill();
            process.waitForFinished();
        }
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.errors = QString::fromLocal8Bit(process.readAllStandardError());
        outcome.output = QString::fromLocal8Bit(process.readAllStandardOutput());
        return outcome;
    }

    qxvtest::TempDir home;
    std::filesystem::path sample;
};

TEST_F(Program, MissingFileShowsTheMessageAndExitsWithFailure) {
    const QString missing = Path(home / "missing.QXV");
    const Outcome outcome = Run({missing});
    ASSERT_TRUE(outcome.finished);
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.errors.contains("message box [QXV-Reader]: " + missing + " was not found."))
        << outcome.errors.toStdString();
}

// --help and --version answer on standard output and exit at once: no window, no message box,
// no registration with the desktop, whatever else the command line holds.
TEST_F(Program, HelpAndVersionPrintAndExit) {
    struct Case {
        QStringList arguments;
        const char* start;
    };
    for (const Case& c :
         {Case{{"--help"}, "Usage: qxv-reader [SWITCHES] [FILE]\n"},
          Case{{Path(sample), "--help"}, "Usage: qxv-reader"}, Case{{"--version"}, "qxv-reader 1."},
          Case{{"/p", Path(sample), "--version"}, "qxv-reader 1."}}) {
        const Outcome outcome = Run(c.arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitCode, 0) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(outcome.output.startsWith(c.start)) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.toStdString();
    }
    EXPECT_FALSE(std::filesystem::exists(home / "data")); // nothing registered
    EXPECT_FALSE(std::filesystem::exists(home / "config"));
}

// Files a user can hand the viewer that it cannot show: one of each kind, with the words of the
// refusal table.
class ProgramWithBadFile : public Program,
                           public testing::WithParamInterface<qxvtest::RefusedFile> {
protected:
    void SetUp() override {
        Program::SetUp();
        if (GetParam().deniedByPermissions) {
            bool available = false;
            for (const std::string& part : qxvtest::RunBoundByPermissions(available)) {
                boundPrefix << QString::fromStdString(part);
            }
            if (!available) {
                GTEST_SKIP() << "root without setpriv reads every file";
            }
        }
        bad = qxvtest::MakeRefusedFile(GetParam(), home.path());
    }
    // Starts the viewer, bound by file permissions when the case needs it.
    void Start(QProcess& process, const QStringList& arguments) const {
        Prepare(process);
        if (boundPrefix.isEmpty()) {
            process.start(QStringLiteral(QXV_READER_PATH), arguments);
        } else {
            process.start(boundPrefix.first(),
                          boundPrefix.mid(1) + QStringList{QXV_READER_PATH} + arguments);
        }
    }
    QString Message() const {
        return "message box [QXV-Reader]: " +
               QString::fromStdString(qxvtest::RefusalText(GetParam(), bad));
    }

    QStringList boundPrefix;
    std::filesystem::path bad;
};

TEST_P(ProgramWithBadFile, StartedWithItShowsTheMessageAndExitsWithOne) {
    QProcess process;
    Start(process, {Path(bad)});
    Outcome outcome;
    outcome.finished = process.waitForFinished(60000);
    ASSERT_TRUE(outcome.finished);
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.errors = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(outcome.exitCode, 1) << outcome.errors.toStdString();
    EXPECT_TRUE(outcome.errors.contains(Message())) << outcome.errors.toStdString();
    EXPECT_FALSE(outcome.errors.contains("terminate")) << outcome.errors.toStdString();
}

// A running viewer asked by another process to open the file: the message, and it goes on
// answering requests, its file still shown.
TEST_P(ProgramWithBadFile, ARunningInstanceAskedToOpenItShowsTheMessageAndGoesOn) {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "app_program_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication* app = new QCoreApplication(argc, argv);
        (void)app;
    }
    // The request goes to the instance's socket in the private runtime folder given to it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Path(home / "runtime")));
    const QString programName = QFileInfo(QStringLiteral(QXV_READER_PATH)).completeBaseName();
    QProcess viewer;
    Start(viewer, {Path(sample)});
    ASSERT_TRUE(viewer.waitForStarted());
    // The instance answers once it is up; the file it shows reloads nothing.
    CShellOpenClient::Result result = CShellOpenClient::Result::NoInstance;
    for (QDeadlineTimer up(30000);
         result != CShellOpenClient::Result::Accepted && !up.hasExpired();) {
        result = CShellOpenClient::SendOpen(programName, Path(sample));
        viewer.waitForFinished(100);
    }
    ASSERT_EQ(result, CShellOpenClient::Result::Accepted);

    EXPECT_EQ(CShellOpenClient::SendOpen(programName, Path(bad)),
              CShellOpenClient::Result::Accepted);
    const QString expected = Message();
    QString errors;
    for (QDeadlineTimer shown(30000); !errors.contains(expected) && !shown.hasExpired();) {
        viewer.waitForReadyRead(100);
        errors += QString::fromLocal8Bit(viewer.readAllStandardError());
    }
    EXPECT_TRUE(errors.contains(expected)) << errors.toStdString();
    // Still running, still answering, once the box has closed.
    viewer.waitForFinished(500);
    EXPECT_EQ(viewer.state(), QProcess::Running) << errors.toStdString();
    EXPECT_EQ(CShellOpenClient::SendOpen(programName, Path(sample)),
              CShellOpenClient::Result::Accepted);
    viewer.waitForFinished(300);
    EXPECT_EQ(viewer.state(), QProcess::Running);
    errors += QString::fromLocal8Bit(viewer.readAllStandardError());
    EXPECT_FALSE(errors.contains("terminate")) << errors.toStdString();
    viewer.kill();
    viewer.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Files, ProgramWithBadFile, testing::ValuesIn(qxvtest::RefusedFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Program, PrintToAPdfWritesOneBlankPageAndExits) {
    const auto pdf = home / "out.pdf";
    // Qt's own switch and its value are taken out before the program sees its arguments.
    const Outcome outcome = Run({"-style", "Fusion", "/pt", Path(sample), Path(pdf)});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const QString text = QString::fromLatin1([&] {
        QFile file(Path(pdf));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))), 1);
    EXPECT_FALSE(text.contains("/Subtype /Image")) << "a blank page draws no picture";
}

TEST_F(Program, RegisterAndUnregisterWriteAndRemoveTheDesktopFilesThenExit) {
    const QString desktopEntry = Path(home / "data/applications");
    const auto registered = Run({"/Register"});
    ASSERT_TRUE(registered.finished);
    EXPECT_EQ(registered.exitCode, 0) << registered.errors.toStdString();

    const QStringList entries = QDir(desktopEntry).entryList({"*.desktop"}, QDir::Files);
    ASSERT_EQ(entries.size(), 1);
    QFile entry(desktopEntry + "/" + entries.first());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString entryText = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(entryText.contains(QStringLiteral("Exec=") + QStringLiteral(QXV_READER_PATH)))
        << entryText.toStdString();
    const QStringList packages =
        QDir(Path(home / "data/mime/packages")).entryList({"*.xml"}, QDir::Files);
    ASSERT_EQ(packages.size(), 1);

    const auto unregistered = Run({"-Unregister"});
    ASSERT_TRUE(unregistered.finished);
    EXPECT_EQ(unregistered.exitCode, 0) << unregistered.errors.toStdString();
    EXPECT_TRUE(QDir(desktopEntry).entryList({"*.desktop"}, QDir::Files).isEmpty());
    EXPECT_TRUE(
        QDir(Path(home / "data/mime/packages")).entryList({"*.xml"}, QDir::Files).isEmpty());
}

} // namespace
