// Files the viewer refuses, on a real X server with a window manager (openbox), by both routes
// a file takes to the viewer: its command line, and an open request to a running viewer. For
// every kind the file-error box is a top-level window that the X server maps and shows, its
// text (read from the program's own widgets through the test window query) is the refusal
// table's, and a Return key pressed through XTEST closes it. A viewer started with the file
// then exits with status 1; a running viewer goes on showing its file.

#include "CShellOpenClient.h"
#include "ManagedScreen.h"
#include "QxvWriter.h"
#include "RefusedFiles.h"
#include "XvfbViewer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString Path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

class RefusalBoxOnScreen : public testing::Test {
protected:
    static void SetUpTestSuite() { s_windowManager = new WindowManager; }
    static void TearDownTestSuite() {
        delete s_windowManager;
        s_windowManager = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_windowManager->Running()) << "openbox did not start";
        for (const std::string& part : qxvtest::RunBoundByPermissions(boundAvailable)) {
            boundPrefix << QString::fromStdString(part);
        }
    }

    // Whether this kind can be refused here; says why not.
    bool CanTry(const qxvtest::RefusedFile& kind) const {
        if (kind.deniedByPermissions && !boundAvailable) {
            std::cout << kind.name << ": skipped, root without setpriv reads every file\n";
            return false;
        }
        return true;
    }

    // The box the viewer shows for `bad`: on the screen, with the table's words and its OK
    // button; closed by Return pressed as on a keyboard.
    static void SeeAndDismissTheBox(const ManagedViewer& viewer, const qxvtest::RefusedFile& kind,
                                    const std::filesystem::path& bad) {
        const std::optional<QJsonObject> box = viewer.WaitForMessageBox();
        ASSERT_TRUE(box.has_value()) << "no message box on the screen";
        const QString id = (*box)["window"].toString();
        const QRect where = screen::WindowGeometry(id);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(where))
            << "the box lies off the screen";
        EXPECT_GT(where.width(), 100);
        EXPECT_EQ((*box)["title"].toString(), "QXV-Reader");
        const QJsonArray texts = (*box)["texts"].toArray();
        const QString message = QString::fromStdString(qxvtest::RefusalText(kind, bad));
        EXPECT_TRUE(texts.contains(message))
            << "expected \"" << message.toStdString() << "\" among "
            << QJsonDocument(texts).toJson().toStdString();
        EXPECT_TRUE(texts.contains("OK") || texts.contains("&OK"));

        ASSERT_TRUE(screen::Activate(id));
        ASSERT_TRUE(screen::PressKey("Return"));
        QDeadlineTimer closed(10000);
        while (screen::IsViewable(id) && !closed.hasExpired()) {
            QThread::msleep(100);
        }
        EXPECT_FALSE(screen::IsViewable(id)) << "Return did not close the box";
    }

    static WindowManager* s_windowManager;
    qxvtest::TempDir dir;
    bool boundAvailable = false;
    // Runs the viewer bound by file permissions, so that an unreadable file is refused even
    // to root.
    QStringList boundPrefix;
};

WindowManager* RefusalBoxOnScreen::s_windowManager = nullptr;

TEST_F(RefusalBoxOnScreen, StartedWithTheFileTheBoxShowsItsReasonAndReturnEndsTheProgram) {
    for (const qxvtest::RefusedFile& kind : qxvtest::RefusedFiles()) {
        SCOPED_TRACE(kind.name);
        if (!CanTry(kind)) {
            continue;
        }
        const std::filesystem::path bad = qxvtest::MakeRefusedFile(kind, dir.path());
        ManagedViewer viewer({Path(bad)}, boundPrefix);
        ASSERT_TRUE(viewer.Started());
        SeeAndDismissTheBox(viewer, kind, bad);
        EXPECT_TRUE(viewer.Process().waitForFinished(30000)) << "the program goes on";
        EXPECT_EQ(viewer.Process().exitCode(), 1);
    }
}

TEST_F(RefusalBoxOnScreen, ARunningViewerAskedToOpenTheFileShowsTheBoxAndKeepsItsFile) {
    ManagedViewer viewer({QStringLiteral(QXV_SAMPLE_PATH)}, boundPrefix);
    ASSERT_TRUE(viewer.Started());
    const QString title = "QXV-Reader - " + QFileInfo(QStringLiteral(QXV_SAMPLE_PATH)).fileName();
    auto isMainWindow = [&title](const QJsonObject& window) {
        return window["title"].toString() == title;
    };
    const std::optional<QJsonObject> main = viewer.WaitForShownWindow(isMainWindow);
    ASSERT_TRUE(main.has_value()) << "the viewer never showed the sample";
    const QString mainId = (*main)["window"].toString();
    const QRect mainArea = screen::WindowGeometry(mainId);
    ASSERT_FALSE(mainArea.isEmpty());
    // Painted and settled: the pictures are decoded on worker threads.
    QImage before;
    for (QDeadlineTimer settled(20000); !settled.hasExpired(); QThread::msleep(500)) {
        const QImage shot = XvfbViewer::Screenshot().copy(mainArea);
        if (shot == before) {
            break;
        }
        before = shot;
    }

    // Requests go to the socket in the viewer's private runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(viewer.RuntimeDir()));
    const QString programName = QFileInfo(QStringLiteral(QXV_READER_PATH)).completeBaseName();
    for (const qxvtest::RefusedFile& kind : qxvtest::RefusedFiles()) {
        SCOPED_TRACE(kind.name);
        if (!CanTry(kind)) {
            continue;
        }
        const std::filesystem::path bad = qxvtest::MakeRefusedFile(kind, dir.path());
        ASSERT_EQ(CShellOpenClient::SendOpen(programName, Path(bad)),
                  CShellOpenClient::Result::Accepted);
        SeeAndDismissTheBox(viewer, kind, bad);
        ASSERT_EQ(viewer.Process().state(), QProcess::Running);

        // The file shown before is still shown: the title, and the same pixels once repainted.
        const std::optional<QJsonObject> still = viewer.WaitForShownWindow(isMainWindow, 5000);
        ASSERT_TRUE(still.has_value()) << "the main window lost its file";
        EXPECT_EQ((*still)["window"].toString(), mainId);
        QImage after;
        for (QDeadlineTimer repainted(10000); !repainted.hasExpired(); QThread::msleep(200)) {
            after = XvfbViewer::Screenshot().copy(mainArea);
            if (after == before) {
                break;
            }
        }
        EXPECT_TRUE(after == before) << "the main window shows something else";
        if (after != before) {
            XvfbViewer::Keep(after, QString("refusal-open-request-") + kind.name);
        }
    }
}

} // namespace
