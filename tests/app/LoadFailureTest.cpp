// Files the viewer cannot show, opened by every route a user has, in-process on the offscreen
// platform through the program's application object: each is reported in the file-error
// message box, and the program goes on. At start-up the start fails; in a running viewer the
// file already shown stays, with its title, its pictures and its place in the recent-file list.

#include "AppTestSupport.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CMessageBox.h"
#include "CRecentFileList.h"
#include "CShellOpenClient.h"
#include "QxvHeader.h"
#include "QxvPayload.h"
#include "QxvWriter.h"
#include "RIduzevoderOdorirOzuv.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;

QString Path(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Gives a valid 12x10 red PNG. Under a QXV name it is a file of another format, and it is also the
// one picture inside the file that is shown.
qxvtest::Bytes SmallPng() {
    QImage image(12, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return qxvtest::Bytes(data.begin(), data.end());
}

// Each entry holds a test name, a maker that creates the file under the temporary folder (or only
// names a path), and the expected message.
struct BadFile {
    const char* name;
    std::function<fs::path(const qxvtest::TempDir& dir)> make;
    // The message, with %1 for the path.
    QString message;
};

// Each entry gives one cause of failure. It is run by all three routes in a running viewer, and
// once as a start-up argument.
const BadFile kBadFiles[] = {
    {"Missing", [](const auto& dir) { return dir / "gone.QXV"; }, "%1 was not found."},
    {"Directory",
     [](const auto& dir) {
         // The folder carries a QXV name, so being a directory is the only reason it fails.
         fs::create_directory(dir / "folder.QXV");
         return dir / "folder.QXV";
     },
     "%1 is a folder."},
    {"Device", [](const auto&) { return fs::path("/dev/zero"); }, "%1 is not a regular file."},
    {"UnreadableDevice", [](const auto&) { return fs::path("/proc/self/mem"); },
     "A hardware I/O error was reported while accessing %1."},
    {"OverTheWholeFileLimit",
     [](const auto& dir) {
         const fs::path path = dir / "huge.QXV";
         qxvtest::QxvWriter{u"[FMS]", u"Visible=1"}.Save(path);
         // Extends the file with zeros to one byte past qxv::kMaxFileBytes without the test
         // writing that data. The valid header in front leaves size as the only fault.
         EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(qxv::kMaxFileBytes + 1)), 0);
         return path;
     },
     "%1 is too large: files over 1024 MiB are not read."},
    {"PngRenamed",
     [](const auto& dir) {
         // Holds a valid PNG under a QXV name.
         qxvtest::WriteBytes(dir / "picture.QXV", SmallPng());
         return dir / "picture.QXV";
     },
     "%1 is not a QXV file."},
    {"EmptyFile",
     [](const auto& dir) {
         // Holds zero bytes.
         qxvtest::WriteBytes(dir / "empty.QXV", {});
         return dir / "empty.QXV";
     },
     "%1 is not a QXV file."},
    {"HeaderTooLarge",
     [](const auto& dir) {
         qxvtest::WriteHeaderLongerThan(dir / "long.QXV", qxv::kMaxHeaderUnits);
         return dir / "long.QXV";
     },
     "%1 has a header too large to be read."},
};

// The order must match kRoutes in CaseName, which indexes that array with the route's value.
enum class Route { OpenCommand, Drop, OpenRequest };

struct FailureCase {
    BadFile file;
    Route route;
};

// Pairs every bad file with every route: 8 files by 3 routes give 24 cases.
std::vector<FailureCase> AllCases() {
    std::vector<FailureCase> cases;
    for (const BadFile& file : kBadFiles) {
        for (const Route route : {Route::OpenCommand, Route::Drop, Route::OpenRequest}) {
            cases.push_back({file, route});
        }
    }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<FailureCase>& info) {
    static const char* const kRoutes[] = {"OpenCommand", "Drop", "OpenRequest"};
    // Gives names such as Missing_Drop, made of letters and underscores only, so gtest accepts
    // them as unique test names.
    return std::string(info.param.file.name) + "_" + kRoutes[static_cast<int>(info.param.route)];
}

// The application started as the program starts, a file that shows a picture, and the bad
// file with the message expected for it.
class BadFileTest : public testing::Test {
protected:
    // shown.QXV has slot 0 visible and covering the whole view, with one PNG: ImgSize0 holds its
    // length and the payload holds its bytes. The bad file is made in the same folder, and its
    // path replaces %1 in the message.
    void Prepare(const BadFile& file) {
        shown = dir / "shown.QXV";
        qxvtest::QxvWriter{u"[FMS]", u"Visible=1", u"Pos0=0;0;1000;1000"}
            .Key(u"ImgSize0",
                 [] {
                     const std::string size = std::to_string(SmallPng().size());
                     return std::u16string(size.begin(), size.end());
                 }())
            .Payload(SmallPng())
            .Save(shown);
        bad = file.make(dir);
        expectedMessage = file.message.arg(Path(bad));
    }
    void TearDown() override {
        // A viewer still running is closed through its event loop before the application object is
        // destroyed. A failed start leaves no main window and skips this.
        if (app && app->m_pMainWnd != nullptr) {
            CloseAndRun(*app);
        }
        app.reset();
    }

    bool Start(const QStringList& arguments) {
        app = std::make_unique<TestApp>(arguments);
        return app->InitInstance() != FALSE;
    }

    CFrameWnd* Frame() const { return app->m_pMainWnd; }
    CDocument* Document() const { return Frame()->GetActiveDocument(); }
    RIduzevoderOdorirOzuv* View() const {
        return dynamic_cast<RIduzevoderOdorirOzuv*>(Frame()->GetActiveView());
    }
    QString Title() const {
        QString title;
        Frame()->GetWindowText(title);
        return title;
    }

    // Opens the bad file one way per route, and each way ends with the message already recorded.
    void OpenByRoute(Route route) {
        switch (route) {
        case Route::OpenCommand:
            // The open command reports failure by returning null.
            EXPECT_EQ(app->OpenDocumentFile(Path(bad)), nullptr);
            break;
        // Sends drag-enter and then drop, in that order, as a window system delivers them.
        case Route::Drop: {
            QWidget* frame = Frame()->GetSafeHwnd();
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(Path(bad))});
            const QPoint where = frame->rect().center();
            QDragEnterEvent enter(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(frame, &enter);
            QDropEvent drop(QPointF(where), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(frame, &drop);
            break;
        }
        case Route::OpenRequest: {
            const QString programName =
                QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
            // done is atomic because the client thread writes it while this loop reads it. result
            // is read only after join, which orders the two threads.
            std::atomic<bool> done = false;
            CShellOpenClient::Result result = CShellOpenClient::Result::Failed;
            std::thread client([&] {
                result = CShellOpenClient::SendOpen(programName, Path(bad));
                done = true;
            });
            QDeadlineTimer deadline(10000);
            // The client blocks until the viewer answers, so this thread keeps events turning in
            // 20 ms slices. It stops once both the answer and the message have arrived, or after
            // 10 seconds.
            while ((!done || messages.requests.empty()) && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            client.join();
            EXPECT_EQ(result, CShellOpenClient::Result::Accepted);
            break;
        }
        }
    }

    qxvtest::TempDir dir;
    fs::path shown;
    fs::path bad;
    QString expectedMessage;
    MessageCapture messages;
    std::unique_ptr<TestApp> app;
};

class LoadFailure : public BadFileTest, public testing::WithParamInterface<FailureCase> {
protected:
    // Files are built before each test; the application itself starts inside the test body.
    void SetUp() override { Prepare(GetParam().file); }
};

class StartFailure : public BadFileTest, public testing::WithParamInterface<BadFile> {
protected:
    // Here the file only comes as a start-up argument, so there is no route parameter.
    void SetUp() override { Prepare(GetParam()); }
};

TEST_P(LoadFailure, ARunningViewerReportsItAndKeepsTheFileShown) {
    ASSERT_TRUE(Start({Path(shown)}));
    ASSERT_TRUE(messages.requests.empty());
    const CStatutImage& tile = View()->m_aTiles[0];
    // The picture is held as a shared pointer, so the later equality check shows it was neither
    // reloaded nor replaced.
    const std::shared_ptr<Gdiplus::Image> picture = tile.m_apImages[0];
    ASSERT_NE(picture, nullptr);

    OpenByRoute(GetParam().route);

    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, expectedMessage);
    EXPECT_EQ(messages.requests[0].caption, "QXV-Reader");
    EXPECT_EQ(messages.requests[0].type & CMessageBox::MB_ICONMASK,
              CMessageBox::MB_ICONEXCLAMATION);
    ASSERT_NE(app->m_pMainWnd, nullptr);
    EXPECT_EQ(Document()->GetPathName(), Path(shown));
    EXPECT_EQ(Title(), "QXV-Reader - shown.QXV");
    EXPECT_EQ(tile.m_apImages[0], picture);
    // Only one image was written for slot 0, so the next entry stays null.
    EXPECT_EQ(tile.m_apImages[1], nullptr);
    EXPECT_TRUE(tile.IsWindowVisible());
    // Still laid out: slot 0 covers the view.
    EXPECT_EQ(tile.GetSafeHwnd()->geometry(), View()->GetSafeHwnd()->rect());
    EXPECT_EQ(View()->m_pFileData, nullptr);
    // The shown file stays first in the list, and the bad path never enters it.
    const CRecentFileList* recent = app->GetRecentFileList();
    ASSERT_NE(recent, nullptr);
    ASSERT_FALSE(recent->GetEntries().isEmpty());
    EXPECT_EQ(recent->GetEntries().front(), Path(shown));
    EXPECT_FALSE(recent->GetEntries().contains(Path(bad)));
    // The viewer goes on: another file still opens.
    const fs::path next = dir / "next.QXV";
    qxvtest::QxvWriter{u"[FMS]", u"Visible=0"}.Save(next);
    ASSERT_NE(app->OpenDocumentFile(Path(next)), nullptr);
    EXPECT_EQ(Title(), "QXV-Reader - next.QXV");
    // Exit code 0 shows that the reported failure does not make the run end in failure.
    EXPECT_EQ(CloseAndRun(*app), 0);
}

TEST_P(StartFailure, AStartWithItReportsItAndFails) {
    EXPECT_FALSE(Start({Path(bad)}));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, expectedMessage);
    // With no main window created and no top-level window left visible, nothing from the failed
    // start remains on screen; ExitInstance then reports failure.
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(window->isVisible()) << window->windowTitle().toStdString();
    }
    EXPECT_NE(app->ExitInstance(), 0);
}

// LoadFailure runs the 24 file and route pairs, named by CaseName, while StartFailure runs the 8
// files, named by file alone.
INSTANTIATE_TEST_SUITE_P(Files, LoadFailure, testing::ValuesIn(AllCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Files, StartFailure, testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
