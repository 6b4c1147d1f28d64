#include "QxvRender.h"

#include "CFrameWnd.h"
#include "CViewHost.h"
#include "Gdiplus.h"
#include "RIduzevoderOdorirOzuv.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace qxvtool {

namespace {

enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2 };

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 800;
constexpr int kLargestSide = 16384;

void WriteError(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

int Usage(const QCommandLineParser& parser, const QString& problem) {
    WriteError(QStringLiteral("qxv render: ") + problem + QStringLiteral("\n\n") +
               parser.helpText());
    return kUsage;
}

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

// The view as the viewer opens the file (the program's document template), its client area
// at the requested size; answers the picture of that client area.
int RenderFile(const QString& file, const QString& output, QSize size) {
    ImagingServices imaging;
    QImage picture;
    {
        CViewHost host;
        // The template reports a file it cannot load (on standard error here).
        if (!host.Open(file)) {
            return kFailed;
        }
        host.SetViewSize(size);
        WaitUntilExposed(*host.Frame());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        picture = host.View()->GetSafeHwnd()->grab().toImage();
    }
    if (!picture.save(output, "PNG")) {
        WriteError(QStringLiteral("qxv render: cannot write %1\n").arg(output));
        return kFailed;
    }
    return kDone;
}

} // namespace

int RunRender(int argc, char** argv) {
    // No display is needed: the offscreen platform, unless the caller chose one.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Renders what the viewer shows of a QXV file into a PNG."));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"),
                                        QStringLiteral("client area, default 1280x800."),
                                        QStringLiteral("WxH"));
    parser.addOption(sizeOption);
    parser.addPositionalArgument(QStringLiteral("render"), QStringLiteral("the subcommand"));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the QXV file"));
    parser.addPositionalArgument(QStringLiteral("OUT.png"), QStringLiteral("the picture written"));
    if (!parser.parse(QCoreApplication::arguments())) {
        return Usage(parser, parser.errorText());
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() != 3) {
        return Usage(parser, QStringLiteral("render takes FILE and OUT.png."));
    }
    QSize size(kDefaultWidth, kDefaultHeight);
    if (parser.isSet(sizeOption) && !ParseSize(parser.value(sizeOption), size)) {
        return Usage(parser,
                     QStringLiteral("--size takes WxH, each from 1 to %1.").arg(kLargestSide));
    }
    return RenderFile(args[1], args[2], size);
}

} // namespace qxvtool
