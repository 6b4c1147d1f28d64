// A whole load and paint of the view: the input is written to a file, opened in the document
// and loaded by the view's initial update, as the framework opens a file; then the view is
// painted. The view and its frame live for the whole run, as in the viewer, where every file
// opened reuses them.

#include "CDocument.h"
#include "CFileException.h"
#include "CWnd.h"
#include "FuzzInputFile.h"
#include "Gdiplus.h"
#include "RIduzevoderOdorirOzuv.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

namespace {

// Small enough to keep each input fast, large enough for every slot to get some pixels.
constexpr int kClientWidth = 160;
constexpr int kClientHeight = 120;
constexpr UINT kViewId = 0xE900;

struct ViewSession {
    ViewSession() {
        // The loader reports unreadable files; here nothing may wait for a click.
        CFileException::SetReporter([](const std::string&, unsigned) { return 0; });
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
        frame.CreateEx(0, QString(), QStringLiteral("fuzz"), 0,
                       CRect(0, 0, kClientWidth, kClientHeight), nullptr, 0);
        frame.ShowWindow(SW_SHOW);
        view.Create(QString(), QString(), WS_CHILD | WS_VISIBLE,
                    CRect(0, 0, kClientWidth, kClientHeight), &frame, kViewId);
        document.AddView(&view);
    }

    Gdiplus::GdiplusStartupInput input;
    Gdiplus::ULONG_PTR token = 0;
    CWnd frame;
    CDocument document;
    RIduzevoderOdorirOzuv view;
};

ViewSession& Session() {
    static int argc = 1;
    static char name[] = "fuzz_view_load";
    static char* argv[] = {name, nullptr};
    // Neither is ever destroyed: the run ends with the process, and destroying the application
    // at exit, after Qt's thread storage is gone, while the frame still exists, crashes in Qt.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    static ViewSession* session = new ViewSession;
    return *session;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ViewSession& session = Session();
    const FuzzInputFile input(data, size);
    session.document.SetPathName(QFile::decodeName(input.Path().c_str()), FALSE);
    try {
        session.view.OnInitialUpdate();
    } catch (const CFileException&) {
        // The framework reports it; the view keeps what it had loaded.
    }
    QApplication::sendPostedEvents();
    const QImage picture = session.view.m_hWnd->grab().toImage();
    if (picture.size() != QSize(kClientWidth, kClientHeight) || session.view.m_pFileData) {
        std::abort(); // the load must release the file's bytes however it ends
    }
    return 0;
}
