// A whole load and paint of the view: the input is written to a file and opened through the
// program's document template (CViewHost), as the viewer opens a file; then the view is
// painted. The frame and view live for the whole run, as in the viewer, where every file
// opened reuses them; a file the template refuses leaves the previous one shown.
//
// Nothing the load does not need: the frame stays hidden, so no window-system paint and flush
// of it follows each load (the loading dialog still shows, as the load shows it), and the view
// is painted once, straight into an image. The view is tiny, so every picture decodes at a
// tiny size (the scaled decode the viewer uses), which is what the load's decoding reaches.

#include "CFileException.h"
#include "CViewHost.h"
#include "FuzzInputFile.h"
#include "Gdiplus.h"
#include "RIduzevoderOdorirOzuv.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

namespace {

// Small enough to keep each input fast, large enough for most slots to get some pixels.
constexpr int kClientWidth = 96;
constexpr int kClientHeight = 72;

struct ViewSession {
    ViewSession() {
        // The template reports unreadable files; here nothing may wait for a click.
        CFileException::SetReporter([](const std::string&, unsigned) { return 0; });
        // The plainest of Qt's styles: the standard controls (the loading dialog's bar above
        // all) draw in a few fills instead of gradients and stripes. The program's own drawing
        // asks the style the same questions whichever it is.
        QApplication::setStyle(QStringLiteral("Windows"));
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
        if (!host.Open(QString(), false)) {
            std::abort();
        }
        host.SetViewSize(QSize(kClientWidth, kClientHeight));
    }

    Gdiplus::GdiplusStartupInput input;
    Gdiplus::ULONG_PTR token = 0;
    CViewHost host;
};

QApplication* StartApplication() {
    static int argc = 1;
    static char name[] = "fuzz_view_load";
    static char* argv[] = {name, nullptr};
    // Fonts of a few pixels: the dialogs sized from their font (the loading dialog) and the
    // text boxes lay out and paint the same texts over a fraction of the pixels.
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI")) {
        qputenv("QT_FONT_DPI", "24");
    }
    return new QApplication(argc, argv);
}

ViewSession& Session() {
    // Neither is ever destroyed: the run ends with the process, and destroying the application
    // at exit, after Qt's thread storage is gone, while the frame still exists, crashes in Qt.
    static QApplication* app = StartApplication();
    (void)app;
    static ViewSession* session = new ViewSession;
    return *session;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ViewSession& session = Session();
    const FuzzInputFile input(data, size);
    session.host.Open(QFile::decodeName(input.Path().c_str()), false);
    QApplication::sendPostedEvents();
    const RIduzevoderOdorirOzuv* view = session.host.View();
    QWidget* viewWidget = view->GetSafeHwnd();
    if (viewWidget->size() != QSize(kClientWidth, kClientHeight)) {
        // The hidden frame does not always keep the size it was given; a shown one would.
        session.host.SetViewSize(QSize(kClientWidth, kClientHeight));
    }
    QImage picture(viewWidget->size(), QImage::Format_ARGB32_Premultiplied);
    viewWidget->render(&picture);
    if (picture.size() != QSize(kClientWidth, kClientHeight) || view->m_pFileData) {
        std::abort(); // the load must release the file's bytes however it ends
    }
    return 0;
}
