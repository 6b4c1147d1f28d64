#include "QxvRender.h"

#include "CFrameWnd.h"
#include "CViewHost.h"
#include "Gdiplus.h"
#include "RIduzevoderOdorirOzuv.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageIOHandler>
#include <QImageWriter>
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
// 64 Mpx: a picture of 256 MiB at 4 bytes a pixel, the most a request may cost.
constexpr qint64 kLargestArea = qint64{64} << 20;
// For PNG a higher quality is a lower zlib level: 85 is level 1, the fastest that still
// compresses (Qt's default level took about a third of a render's time).
constexpr int kFastPngQuality = 85;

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
           size.height() <= kLargestSide && qint64{size.width()} * size.height() <= kLargestArea;
}

// The writer's name for the format OUT's suffix names, or empty when no image writer
// offers it.
QByteArray OutputFormat(const QString& output) {
    const QByteArray suffix = QFileInfo(output).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix)
               ? suffix
               : QByteArray();
}

bool WritePicture(const QImage& picture, const QString& output, const QByteArray& format) {
    QImageWriter writer(output, format);
    if (format == "png" && writer.supportsOption(QImageIOHandler::Quality)) {
        writer.setQuality(kFastPngQuality);
    }
    return writer.write(picture);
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
int RenderFile(const QString& file, const QString& output, const QByteArray& format, QSize size) {
    ImagingServices imaging;
    QImage picture;
    {
        CViewHost host;
        // The view takes its size before the file comes, so the pictures are decoded once, at
        // the size they are drawn, whatever the workers' timing: the same file gives the same
        // picture every time.
        host.Open(QString());
        host.SetViewSize(size);
        // The template reports a file it cannot load (on standard error here).
        if (!host.Open(file)) {
            return kFailed;
        }
        WaitUntilExposed(*host.Frame());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        picture = host.View()->GetSafeHwnd()->grab().toImage();
    }
    if (!WritePicture(picture, output, format)) {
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
        QStringLiteral("Renders what the viewer shows of a QXV file into a picture whose "
                       "format OUT's suffix names (png, jpg, bmp, webp, tiff, ppm...)."));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"),
                                        QStringLiteral("client area, default 1280x800."),
                                        QStringLiteral("WxH"));
    parser.addOption(sizeOption);
    parser.addPositionalArgument(QStringLiteral("render"), QStringLiteral("the subcommand"));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the QXV file"));
    parser.addPositionalArgument(QStringLiteral("OUT.ext"), QStringLiteral("the picture written"));
    if (!parser.parse(QCoreApplication::arguments())) {
        return Usage(parser, parser.errorText());
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() != 3) {
        return Usage(parser, QStringLiteral("render takes FILE and OUT.ext."));
    }
    const QByteArray format = OutputFormat(args[2]);
    if (format.isEmpty()) {
        return Usage(parser, QStringLiteral("OUT's suffix names no picture format written here "
                                            "(%1).")
                                 .arg(QString::fromLatin1(
                                     QImageWriter::supportedImageFormats().join(", "))));
    }
    QSize size(kDefaultWidth, kDefaultHeight);
    if (parser.isSet(sizeOption) && !ParseSize(parser.value(sizeOption), size)) {
        return Usage(parser, QStringLiteral("--size takes WxH, each side from 1 to %1 and at "
                                            "most %2 pixels (64 Mpx) in all.")
                                 .arg(kLargestSide)
                                 .arg(kLargestArea));
    }
    return RenderFile(args[1], args[2], format, size);
}

} // namespace qxvtool
