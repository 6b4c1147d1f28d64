#include "QxvRender.h"

#include "CDocument.h"
#include "CFileException.h"
#include "CStatutImage.h"
#include "Gdiplus.h"
#include "RIduzevoderOdorirOzuv.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <memory>

namespace qxvtool {

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 800;
constexpr int kLargestSide = 16384;
constexpr UINT kViewId = 0xE900; // the frame's first pane

bool ParseSize(const QString& text, QSize& size) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    return size.width() > 0 && size.height() > 0 && size.width() <= kLargestSide &&
           size.height() <= kLargestSide;
}

// Keeps the imaging services running while the view and its tiles live.
class ImagingServices {
public:
    ImagingServices() { Gdiplus::GdiplusStartup(&m_token, &m_input, nullptr); }
    ~ImagingServices() { Gdiplus::GdiplusShutdown(m_token); }
    ImagingServices(const ImagingServices&) = delete;
    ImagingServices& operator=(const ImagingServices&) = delete;

private:
    Gdiplus::GdiplusStartupInput m_input;
    Gdiplus::ULONG_PTR m_token = 0;
};

void WaitUntilExposed(const CWnd& frame) {
    QElapsedTimer timer;
    timer.start();
    const QWindow* window = frame.m_hWnd != nullptr ? frame.m_hWnd->windowHandle() : nullptr;
    while (window != nullptr && !window->isExposed() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// Takes the interface chrome a picture does not need off the loaded view.
void StripChrome(RIduzevoderOdorirOzuv& view, const LayoutStyle& style) {
    for (CStatutImage& tile : view.m_aTiles) {
        if (!style.bLabels && !tile.m_strLabel.isEmpty()) {
            tile.m_strLabel.clear();
            tile.Invalidate(FALSE);
        }
        if (!style.bChooserButtons) {
            tile.m_btnChooser.ShowWindow(SW_HIDE);
        }
    }
}

} // namespace

RenderResult RenderLayout(const QString& file, QSize clientSize, const LayoutStyle& style) {
    // The file's problems, "not a QXV file" included, are found before any window exists.
    if (LoadResult checked = LoadFile(file); !checked.file) {
        return {QImage(), checked.error};
    }
    const QSize size = clientSize;
    ImagingServices imaging;
    QImage picture;
    {
        CWnd frame;
        frame.CreateEx(0, QString(), QStringLiteral("qxv render"), 0,
                       CRect(0, 0, size.width(), size.height()), nullptr, 0);
        frame.ShowWindow(SW_SHOW);
        auto view = std::make_unique<RIduzevoderOdorirOzuv>();
        view->Create(QString(), QString(), WS_CHILD | WS_VISIBLE,
                     CRect(0, 0, size.width(), size.height()), &frame, kViewId);
        CDocument document;
        document.SetPathName(file, FALSE);
        document.AddView(view.get());
        try {
            view->OnInitialUpdate();
        } catch (const CFileException& error) {
            document.RemoveView(view.get());
            return {QImage(), FileErrorText(error, file)};
        }
        StripChrome(*view, style);
        WaitUntilExposed(frame);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        picture = view->m_hWnd->grab().toImage();
        document.RemoveView(view.get());
    }
    if (picture.isNull()) {
        return {QImage(), QStringLiteral("%1 could not be rendered.").arg(file)};
    }
    return {picture, QString()};
}

int RunRender(const ToolCommand& command, const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("client area"),
                                        QStringLiteral("WxH"));
    parser.addOption(sizeOption);
    if (const std::optional<int> done = ParseCommandArguments(parser, command, arguments)) {
        return *done;
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() != 3) {
        return UsageError(command, QStringLiteral("render takes FILE and OUT.png."));
    }
    QSize size(kDefaultWidth, kDefaultHeight);
    if (parser.isSet(sizeOption) && !ParseSize(parser.value(sizeOption), size)) {
        return UsageError(command,
                          QStringLiteral("W and H must be between 1 and %1.").arg(kLargestSide));
    }
    const RenderResult rendered = RenderLayout(args[1], size, LayoutStyle{});
    if (rendered.picture.isNull()) {
        WriteErrorLine(rendered.error);
        return kUnreadable;
    }
    if (!rendered.picture.save(args[2], "PNG")) {
        WriteErrorLine(QStringLiteral("qxv render: cannot write %1").arg(args[2]));
        return kUnreadable;
    }
    return kDone;
}

} // namespace qxvtool
