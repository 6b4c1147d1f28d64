/*
 * Lets the application tests drive the program in-process and watch what it shows without
 * blocking. The application object reads its arguments from the test, not from the process.
 * Message boxes and loading dialogs are recorded as they appear and are never waited on. QXV tile
 * files are built on the fly from solid-colour PNGs. The main window is closed from inside the
 * event loop, so the program ends the way it does when a user closes it.
 */
#include "AppTestSupport.h"

#include "CCommandLineInfo.h"
#include "CDlgLoading.h"
#include "CFrameWnd.h"
#include "QxvWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWidget>

// Runs the stored list through the program's own parser, so test arguments follow the same rules
// as a real command line.
void TestApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    ::ParseCommandLine(m_arguments, rCmdInfo);
}

MessageCapture::MessageCapture()
    : m_presenter([this](const CMessageBox::Request& request) {
          requests.push_back(request);
          return CMessageBox::IDOK;
      }),
      m_reporter(&CMessageBox::ShowUtf8) {}

LoadingDialogWatch::LoadingDialogWatch() {
    qApp->installEventFilter(this);
}

LoadingDialogWatch::~LoadingDialogWatch() {
    qApp->removeEventFilter(this);
}

// Only Show events of top-level windows whose CWnd is a CDlgLoading are recorded. The filter
// always returns false, so every event still reaches its widget unchanged.
bool LoadingDialogWatch::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::Show || widget == nullptr || !widget->isWindow() ||
        dynamic_cast<CDlgLoading*>(CWnd::FromHandle(widget)) == nullptr) {
        return false;
    }
    shown.push_back(Shown{widget->windowTitle(),
                          widget->windowFlags().testFlag(Qt::WindowCloseButtonHint), 0, -1});
    // An index is captured instead of a reference because later push_backs may reallocate the
    // vector.
    const std::size_t index = shown.size() - 1;
    // A dialog with no progress bar is still recorded, keeping barMoves 0 and lastValue -1.
    if (auto* bar = widget->findChild<QProgressBar*>()) {
        QObject::connect(bar, &QProgressBar::valueChanged, this, [this, index](int value) {
            ++shown[index].barMoves;
            shown[index].lastValue = value;
        });
    }
    return false;
}

int CloseAndRun(CWinApp& app) {
    // The close is queued with a zero timer, so it runs only after Run has entered the event loop.
    // With no main window the loop is simply quit, so Run still returns.
    QTimer::singleShot(0, [&app] {
        if (app.m_pMainWnd != nullptr && app.m_pMainWnd->GetSafeHwnd() != nullptr) {
            app.m_pMainWnd->GetSafeHwnd()->close();
        } else {
            QCoreApplication::quit();
        }
    });
    return app.Run();
}

namespace {
// Widens one char per unit, which is right only for ASCII, such as the digits and semicolons built
// here.
std::u16string U16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

qxvtest::Bytes SolidPng(const QColor& color) {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(color);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return qxvtest::Bytes(encoded.begin(), encoded.end());
}
} // namespace

void WriteTileLayout(const std::filesystem::path& path, const std::vector<PlacedTile>& tiles,
                     int viewerSlot, QColor background) {
    // Bit n of Visible marks slot n. For example, tiles in slots 0 and 3 give 1|8 = 9. The shift
    // needs slots in 0..63.
    std::uint64_t visible = 0;
    for (const PlacedTile& tile : tiles) {
        visible |= std::uint64_t{1} << tile.slot;
    }
    // Red sits in the low byte, green above it and blue above that. For example, red 255, green 0
    // and blue 128 give 255 + 128*65536 = 8388863.
    const unsigned colorRef = static_cast<unsigned>(background.red()) |
                              static_cast<unsigned>(background.green()) << 8 |
                              static_cast<unsigned>(background.blue()) << 16;
    qxvtest::QxvWriter writer{u"[FMS]"};
    writer.Key(u"Visible", U16(std::to_string(visible)))
        .Key(u"TypeFluo", U16(std::to_string(viewerSlot)))
        .Key(u"Back", U16(std::to_string(colorRef)));
    // There is one entry for each slot index, 0 to 63, and slots with no tile stay empty.
    std::vector<qxvtest::Bytes> payloads(64);
    for (const PlacedTile& tile : tiles) {
        const std::string slot = std::to_string(tile.slot);
        writer.Key(U16("Pos" + slot),
                   U16(std::to_string(tile.x) + ";" + std::to_string(tile.y) + ";" +
                       std::to_string(tile.cx) + ";" + std::to_string(tile.cy)));
        std::string sizes;
        for (const QColor& color : tile.images) {
            const qxvtest::Bytes png = SolidPng(color);
            // Each PNG's byte length is followed by ';', so two 100-byte images give "100;100;".
            // Their bytes are appended to the slot's payload in the same order.
            sizes += std::to_string(png.size()) + ";";
            payloads[static_cast<std::size_t>(tile.slot)].insert(
                payloads[static_cast<std::size_t>(tile.slot)].end(), png.begin(), png.end());
        }
        writer.Key(U16("ImgSize" + slot), U16(sizes));
    }
    // The payload runs in slot order.
    for (const qxvtest::Bytes& payload : payloads) {
        writer.Payload(payload);
    }
    writer.Save(path);
}

QImage OnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (screen == nullptr) {
        return {};
    }
    // Converted to RGB32 so that pixel checks see one format; a window with no screen gives a null
    // image.
    return screen->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}
