// The real qxv-reader program, run as its own process on the offscreen platform: the exit
// status of a start with a missing file, printing from the command line, and registering the
// file type with the desktop in a private XDG folder.

#include "QxvWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>

#include <filesystem>
#include <gtest/gtest.h>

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

    Outcome Run(const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", Path(home / "config"));
        environment.insert("XDG_DATA_HOME", Path(home / "data"));
        environment.insert("XDG_RUNTIME_DIR", Path(home / "runtime"));
        // Message boxes show their text on standard error and close themselves.
        environment.insert("QXV_TEST_CLOSE_MESSAGE_BOXES_AFTER_MS", "100");
        process.setProcessEnvironment(environment);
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
