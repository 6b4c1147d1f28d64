// The viewer's shell as a user meets it, in-process on the offscreen platform: start-up, the
// main window's title and shape, opening files by every in-process route, the recent-file
// list, error messages, the keys that must do nothing, and the about box.

#include "AppTestSupport.h"
#include "CAboutDlg.h"
#include "CAppProfile.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CShellOpenClient.h"
#include "CView.h"
#include "CommandIds.h"
#include "QxvWriter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

QString Path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A small valid QXV file with no slots in use: the shell's behaviour does not depend on the
// content, and the load stays quick.
void WriteQxv(const std::filesystem::path& path) {
    qxvtest::QxvWriter{u"[General]", u"Visible=0"}.Save(path);
}

class AppShell : public testing::Test {
protected:
    void SetUp() override {
        fileA = dir / "first.QXV";
        fileB = dir / "second.qxv";
        WriteQxv(fileA);
        WriteQxv(fileB);
    }

    // Starts the application as the program does with these arguments.
    bool Start(QStringList arguments = {}) {
        app = std::make_unique<TestApp>(std::move(arguments));
        return app->InitInstance() != FALSE;
    }
    void TearDown() override {
        if (app && app->m_pMainWnd != nullptr) {
            CloseAndRun(*app);
        }
        app.reset();
    }

    CFrameWnd* Frame() const { return app->m_pMainWnd; }
    CDocument* Document() const { return Frame()->GetActiveDocument(); }
    std::string Title() const {
        QString title;
        Frame()->GetWindowText(title);
        return title.toStdString();
    }

    qxvtest::TempDir dir;
    std::filesystem::path fileA;
    std::filesystem::path fileB;
    MessageCapture messages;
    LoadingDialogWatch loading;
    std::unique_ptr<TestApp> app;
};

TEST_F(AppShell, StartedWithoutFileShowsAnUntitledMaximisedWindowWithoutBars) {
    ASSERT_TRUE(Start());
    QWidget* frame = Frame()->GetSafeHwnd();
    EXPECT_EQ(Title(), "QXV-Reader - Untitled");
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->findChild<QMenuBar*>(), nullptr);
    EXPECT_EQ(frame->findChild<QToolBar*>(), nullptr);
    EXPECT_EQ(frame->findChild<QStatusBar*>(), nullptr);
    EXPECT_TRUE(frame->acceptDrops());
    // The view fills the client area inside the sunken edge.
    const QRect view = Frame()->GetActiveView()->GetSafeHwnd()->geometry();
    EXPECT_EQ(view,
              frame->rect().adjusted(CX_CLIENTEDGE, CX_CLIENTEDGE, -CX_CLIENTEDGE, -CX_CLIENTEDGE));
    // Nothing to load: no loading dialog, no message.
    EXPECT_TRUE(loading.shown.empty());
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(AppShell, StartedWithFileLoadsItWithOneLoadingDialogOf64Steps) {
    ASSERT_TRUE(Start({Path(fileA)}));
    EXPECT_EQ(Document()->GetPathName(), Path(fileA));
    EXPECT_EQ(Title(), "QXV-Reader - first.QXV");
    ASSERT_EQ(loading.shown.size(), 1u);
    EXPECT_EQ(loading.shown[0].caption, "QXV-Reader");
    EXPECT_FALSE(loading.shown[0].closeButton);
    // 1 to 63, then the 64th step passes the top and starts over.
    EXPECT_EQ(loading.shown[0].barMoves, 64);
    EXPECT_EQ(loading.shown[0].lastValue, 0);
}

// The name plays no part: a QXV file opens whatever it is called. (An empty file or another
// format is no QXV file: LoadFailureTest.)
TEST_F(AppShell, AnyReadableFileOpensAndTitlesTheWindowAfterTheProgram) {
    ASSERT_TRUE(Start());
    for (const char* name : {"upper.QXV", "lower.qxv", "no_extension", "scan.jpg"}) {
        SCOPED_TRACE(name);
        const auto path = dir / name;
        WriteQxv(path);
        ASSERT_NE(app->OpenDocumentFile(Path(path)), nullptr);
        EXPECT_EQ(Document()->GetPathName(), Path(path));
        EXPECT_EQ(Title(), std::string("QXV-Reader - ") + name);
        EXPECT_FALSE(Document()->IsModified());
    }
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(AppShell, MissingFileAtStartShowsTheMessageAndEndsWithFailure) {
    const QString missing = Path(dir / "missing.QXV");
    EXPECT_FALSE(Start({missing}));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, missing + " was not found.");
    EXPECT_EQ(messages.requests[0].caption, "QXV-Reader");
    EXPECT_EQ(messages.requests[0].type & CMessageBox::MB_ICONMASK,
              CMessageBox::MB_ICONEXCLAMATION);
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(window->isVisible()) << window->windowTitle().toStdString();
    }
    EXPECT_NE(app->ExitInstance(), 0);
}

TEST_F(AppShell, FailedLaterOpenKeepsTheFileShown) {
    ASSERT_TRUE(Start({Path(fileA)}));
    const QString missing = Path(dir / "gone.QXV");
    EXPECT_EQ(app->OpenDocumentFile(missing), nullptr);
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, missing + " was not found.");
    EXPECT_EQ(Document()->GetPathName(), Path(fileA));
    EXPECT_EQ(Title(), "QXV-Reader - first.QXV");
    EXPECT_EQ(loading.shown.size(), 1u);
}

TEST_F(AppShell, DroppedFilesOpenInTurnAndTheShownOneIsNotReloaded) {
    ASSERT_TRUE(Start());
    QWidget* frame = Frame()->GetSafeHwnd();
    auto drop = [frame](const std::vector<std::filesystem::path>& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const auto& path : paths) {
            urls.append(QUrl::fromLocalFile(Path(path)));
        }
        mime.setUrls(urls);
        const QPoint where = frame->rect().center();
        QDragEnterEvent enter(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropEvent(QPointF(where), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &dropEvent);
        EXPECT_TRUE(dropEvent.isAccepted());
    };

    drop({fileA, fileB});
    EXPECT_EQ(loading.shown.size(), 2u);
    EXPECT_EQ(Document()->GetPathName(), Path(fileB));
    EXPECT_EQ(Title(), "QXV-Reader - second.qxv");

    drop({fileB});
    EXPECT_EQ(loading.shown.size(), 2u) << "the file shown was loaded again";
    EXPECT_EQ(Document()->GetPathName(), Path(fileB));
    EXPECT_TRUE(messages.requests.empty());
}

// A load lets no request through: a file sent while another loads (here a queued request that
// the load's first paint would otherwise run) opens once that load is over, not inside it.
TEST_F(AppShell, AFileSentDuringALoadOpensAfterIt) {
    const auto fileC = dir / "third.QXV";
    WriteQxv(fileC);
    ASSERT_TRUE(Start({Path(fileA)}));
    QMetaObject::invokeMethod(
        qApp, [this] { app->OpenDocumentFile(Path(fileB)); }, Qt::QueuedConnection);

    ASSERT_NE(app->OpenDocumentFile(Path(fileC)), nullptr);
    EXPECT_EQ(Document()->GetPathName(), Path(fileC));
    ASSERT_EQ(loading.shown.size(), 2u) << "a load began inside another";
    EXPECT_EQ(loading.shown[1].barMoves, 64);

    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Document()->GetPathName(), Path(fileB));
    EXPECT_EQ(Title(), "QXV-Reader - second.qxv");
    EXPECT_EQ(loading.shown.size(), 3u);
    EXPECT_TRUE(messages.requests.empty());
}

// A symbolic link stands for its target, as a shell shortcut does, by every route that opens
// a file: the document takes the target's path and title, and a link to the file shown
// reloads nothing.
TEST_F(AppShell, SymbolicLinksOpenTheirTarget) {
    const auto linkToA = dir / "shortcut to first";
    const auto linkToB = dir / "shortcut to second.QXV";
    const auto linkToLink = dir / "shortcut to the shortcut";
    std::filesystem::create_symlink(fileA, linkToA);
    std::filesystem::create_symlink("second.qxv", linkToB); // relative to the link's folder
    std::filesystem::create_symlink(linkToB, linkToLink);

    ASSERT_TRUE(Start({Path(linkToA)}));
    EXPECT_EQ(Document()->GetPathName(), Path(fileA));
    EXPECT_EQ(Title(), "QXV-Reader - first.QXV");
    ASSERT_EQ(loading.shown.size(), 1u);

    struct Case {
        std::filesystem::path opened;
        std::filesystem::path shown;
        std::string title;
        std::size_t loads;
    };
    const Case cases[] = {
        {linkToA, fileA, "QXV-Reader - first.QXV", 1},     // the file shown: nothing reloads
        {linkToB, fileB, "QXV-Reader - second.qxv", 2},    // another file's link loads it
        {linkToLink, fileB, "QXV-Reader - second.qxv", 2}, // a link to a link: the same file
        {fileB, fileB, "QXV-Reader - second.qxv", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened.filename().string());
        EXPECT_EQ(app->OpenDocumentFile(Path(c.opened)), Document());
        EXPECT_EQ(Document()->GetPathName(), Path(c.shown));
        EXPECT_EQ(Title(), c.title);
        EXPECT_EQ(loading.shown.size(), c.loads);
    }
    EXPECT_TRUE(messages.requests.empty());
}

// A link whose target is missing cannot be resolved: it is opened as given, and the message
// names it.
TEST_F(AppShell, DanglingLinkReportsTheLinkAndKeepsTheFileShown) {
    const auto dangling = dir / "stale shortcut.QXV";
    std::filesystem::create_symlink(dir / "moved away.QXV", dangling);
    ASSERT_TRUE(Start({Path(fileA)}));
    EXPECT_EQ(app->OpenDocumentFile(Path(dangling)), nullptr);
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, Path(dangling) + " was not found.");
    EXPECT_EQ(Document()->GetPathName(), Path(fileA));
}

// The main window starts maximised; restored, it gets a rectangle of its own that lies on the
// screen, title bar included, and keeps the one the user gives it.
TEST_F(AppShell, RestoredFromMaximisedTheWindowLiesOnTheScreen) {
    ASSERT_TRUE(Start({Path(fileA)}));
    QWidget* frame = Frame()->GetSafeHwnd();
    ASSERT_TRUE(frame->isMaximized());
    const QRect screen = frame->screen()->availableGeometry();
    auto settle = [] {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
        }
    };

    frame->showNormal();
    settle();
    EXPECT_FALSE(frame->isMaximized());
    const QRect restored = frame->frameGeometry();
    EXPECT_TRUE(screen.contains(restored)) << "restored to " << restored.x() << "," << restored.y()
                                           << " " << restored.width() << "x" << restored.height();
    EXPECT_LT(restored.width(), screen.width());
    EXPECT_LT(restored.height(), screen.height());
    EXPECT_GE(restored.width(), screen.width() / 2) << "too small to use";
    EXPECT_GE(restored.height(), screen.height() / 2) << "too small to use";
    // The view still fills the client area.
    EXPECT_EQ(Frame()->GetActiveView()->GetSafeHwnd()->size(),
              frame->size() - QSize(2 * CX_CLIENTEDGE, 2 * CX_CLIENTEDGE));

    // Where the user puts the normal window is where it comes back to.
    const QRect chosen(screen.x() + 30, screen.y() + 40, screen.width() / 2, screen.height() / 2);
    frame->setGeometry(chosen);
    settle();
    frame->showMaximized();
    settle();
    ASSERT_TRUE(frame->isMaximized());
    frame->showNormal();
    settle();
    EXPECT_EQ(frame->geometry(), chosen);
}

TEST_F(AppShell, OpenRequestFromAnotherProcessOpensTheFileAsIfDropped) {
    ASSERT_TRUE(Start({Path(fileA)}));
    const QString programName =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // The client blocks until answered, so it runs beside the event loop that answers it.
    std::atomic<bool> done = false;
    CShellOpenClient::Result result = CShellOpenClient::Result::Failed;
    std::thread client([&] {
        result = CShellOpenClient::SendOpen(programName, Path(fileB));
        done = true;
    });
    QDeadlineTimer deadline(10000);
    while ((!done || Document()->GetPathName() != Path(fileB)) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    client.join();
    EXPECT_EQ(result, CShellOpenClient::Result::Accepted);
    EXPECT_EQ(Document()->GetPathName(), Path(fileB));
    EXPECT_EQ(Title(), "QXV-Reader - second.qxv");
}

TEST_F(AppShell, RecentFilesAfterAThenBAreWrittenNewestFirstAndTheFilesStayUntouched) {
    const QString profile =
        CAppProfile(QStringLiteral("Quelm - OrvaneGroup"), QStringLiteral("QXV-Reader"))
            .GetProfileFilePath();
    QFile::remove(profile);
    const auto bytesA = qxvtest::ReadBytes(fileA);
    const auto timeA = std::filesystem::last_write_time(fileA);

    ASSERT_TRUE(Start({Path(fileA)}));
    ASSERT_NE(app->OpenDocumentFile(Path(fileB)), nullptr);
    EXPECT_EQ(CloseAndRun(*app), 0);

    QSettings settings(profile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Recent File List"));
    EXPECT_EQ(settings.value(QStringLiteral("File1")).toString(), Path(fileB));
    EXPECT_EQ(settings.value(QStringLiteral("File2")).toString(), Path(fileA));
    EXPECT_FALSE(settings.contains(QStringLiteral("File3")));
    // Closing asked nothing and wrote nothing to the files.
    EXPECT_TRUE(messages.requests.empty());
    EXPECT_EQ(qxvtest::ReadBytes(fileA), bytesA);
    EXPECT_EQ(std::filesystem::last_write_time(fileA), timeA);
}

TEST_F(AppShell, MenuAndShortcutKeysDoNothing) {
    ASSERT_TRUE(Start({Path(fileA)}));
    QWidget* frame = Frame()->GetSafeHwnd();
    // A key that reached a command would open a dialog, print, reload or change the document;
    // any modal window that appears is recorded and closed so the test cannot hang.
    QStringList modalsSeen;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&modalsSeen] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modalsSeen.append(modal->windowTitle());
            modal->close();
        }
    });
    watchdog.start(50);
    const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_Alt, Qt::NoModifier},    {Qt::Key_F10, Qt::NoModifier},
        {Qt::Key_O, Qt::ControlModifier}, {Qt::Key_S, Qt::ControlModifier},
        {Qt::Key_N, Qt::ControlModifier}, {Qt::Key_P, Qt::ControlModifier},
        {Qt::Key_F6, Qt::NoModifier},
    };
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    for (const auto& [key, modifiers] : keys) {
        QTest::keyClick(frame, key, modifiers);
        QTest::keyClick(Frame()->GetActiveView()->GetSafeHwnd(), key, modifiers);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(modalsSeen.isEmpty()) << modalsSeen.join(u',').toStdString();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_EQ(frame->findChild<QMenuBar*>(), nullptr);
    EXPECT_EQ(Document()->GetPathName(), Path(fileA));
    EXPECT_EQ(Title(), "QXV-Reader - first.QXV");
    EXPECT_EQ(loading.shown.size(), 1u);
    EXPECT_TRUE(messages.requests.empty());
}

// Each way of closing the about box, with the result it ends with.
TEST_F(AppShell, AboutBoxClosesWithOkEnterAndEscape) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* how;
        std::function<void(QWidget*)> act;
        int expected;
    };
    const std::vector<Case> cases = {
        {"OK button",
         [](QWidget* box) {
             for (auto* button : box->findChildren<QPushButton*>()) {
                 if (button->text() == "OK") {
                     button->click();
                 }
             }
         },
         static_cast<int>(IDOK)},
        {"Enter", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); },
         static_cast<int>(IDOK)},
        {"Escape", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); },
         static_cast<int>(IDCANCEL)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QStringList texts;
        QString caption;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            for (auto* label : box->findChildren<QLabel*>()) {
                texts.append(label->text());
            }
            c.act(box);
        });
        // Should the action not close the box, this does, and the result shows it.
        QTimer::singleShot(3000, [] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->hide();
                static_cast<QDialog*>(box)->done(-7);
            }
        });
        CAboutDlg about;
        EXPECT_EQ(about.DoModal(), c.expected);
        EXPECT_EQ(caption, QString::fromUtf8("\u00C0 propos de QXV-Reader"));
        EXPECT_TRUE(texts.contains("QXV-Reader Version 1.71")) << texts.join(u'|').toStdString();
    }
}

// The version after "NAME " in what the program prints for --version, or a null string.
QString PrintedVersion(const QString& program, const QString& name) {
    QProcess process;
    process.start(program, {"--version"});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return QString();
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString prefix = name + u' ';
    return out.startsWith(prefix) && out.endsWith(u'\n') && out.count(u'\n') == 1
               ? out.mid(prefix.size()).chopped(1)
               : QString();
}

// One version: what both programs print is what the about box shows.
TEST_F(AppShell, AboutBoxShowsTheVersionBothProgramsPrint) {
    const QString reader = PrintedVersion(QXV_READER_PATH, "qxv-reader");
    const QString tool = PrintedVersion(QXV_TOOL_PATH, "qxv");
    ASSERT_FALSE(reader.isEmpty());
    EXPECT_EQ(tool, reader);

    ASSERT_TRUE(Start());
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            for (auto* label : box->findChildren<QLabel*>()) {
                texts.append(label->text());
            }
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    Frame()->SendMessage(WM_COMMAND, ID_APP_ABOUT, 0);
    EXPECT_TRUE(texts.contains("QXV-Reader Version " + reader)) << texts.join(u'|').toStdString();
}

TEST_F(AppShell, AboutCommandReachesTheApplicationThroughTheFrame) {
    ASSERT_TRUE(Start());
    QString caption;
    QTimer::singleShot(0, [&caption] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            caption = box->windowTitle();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    Frame()->SendMessage(WM_COMMAND, ID_APP_ABOUT, 0);
    EXPECT_EQ(caption, QString::fromUtf8("\u00C0 propos de QXV-Reader"));
}

} // namespace
