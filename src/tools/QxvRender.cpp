#include "QxvRender.h"

#include "CFileException.h"
#include "CFrameWnd.h"
#include "CStatutImage.h"
#include "CViewHost.h"
#include "Gdiplus.h"
#include "ImagingServices.h"
#include "RIduzevoderOdorirOzuv.h"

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

#include <optional>
#include <string>

namespace qxvtool {

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 800;
constexpr int kLargestSide = 16384;
// 64 Mpx: a picture of 256 MiB at 4 bytes a pixel, the most a request may cost.
constexpr qint64 kLargestArea = qint64{64} << 20;
// For PNG a higher quality is a lower zlib level: 85 is level 1, the fastest that still
// compresses (Qt's default level took about a third of a render's time).
constexpr int kFastPngQuality = 85;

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

QByteArray PictureFormatFor(const QString& output) {
    const QByteArray suffix = QFileInfo(output).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix)
               ? suffix
               : QByteArray();
}

QString WritePicture(const QImage& picture, QFileDevice& out, const QByteArray& format) {
    QImageWriter writer(&out, format);
    if (format == "png" && writer.supportsOption(QImageIOHandler::Quality)) {
        writer.setQuality(kFastPngQuality);
    }
    if (writer.write(picture) && out.flush()) {
        return QString();
    }
    // The device's reason is the system's ("No space left on device"); the writer's, the
    // encoder's.
    return out.error() != QFileDevice::NoError ? out.errorString() : writer.errorString();
}

RenderResult RenderLayout(const QString& file, QSize clientSize, const LayoutStyle& style) {
    // The file's problems, "not a QXV file" included, as one line, before any window exists;
    // the header and the length are enough to know them.
    if (const LoadResult checked = LoadFile(file, qxv::LoadScope::HeaderAndLength); !checked.file) {
        return {QImage(), checked.error};
    }
    // The template reports a file it cannot load after all (replaced meanwhile): kept as the
    // answer rather than written out.
    std::optional<QString> reported;
    const CFileErrorReporterScope capture([&](const std::string& message, unsigned) {
        reported = reported.value_or(QString::fromStdString(message));
        return 1;
    });
    ImagingServices imaging;
    // One finished image: its paint waits for every picture it draws.
    const Gdiplus::Graphics::PendingPicturesScope waitForPictures(
        Gdiplus::Graphics::PendingPictures::Wait);
    // And reads the bytes of those pictures only: its time and memory follow what it draws.
    struct DrawnImagesOnly {
        DrawnImagesOnly() {
            RIduzevoderOdorirOzuv::SetImagesRead(RIduzevoderOdorirOzuv::ImagesRead::Drawn);
        }
        ~DrawnImagesOnly() {
            RIduzevoderOdorirOzuv::SetImagesRead(RIduzevoderOdorirOzuv::ImagesRead::All);
        }
    } const drawnImagesOnly;
    QImage picture;
    {
        CViewHost host;
        // The view takes its size before the file comes, so the pictures are decoded once, at
        // the size they are drawn, whatever the workers' timing: the same file gives the same
        // picture every time.
        host.Open(QString());
        host.SetViewSize(clientSize);
        if (!host.Open(file)) {
            return {QImage(), reported.value_or(QStringLiteral("%1 could not be read.").arg(file))};
        }
        StripChrome(*host.View(), style);
        WaitUntilExposed(*host.Frame());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        picture = host.View()->GetSafeHwnd()->grab().toImage();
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
        return UsageError(command, QStringLiteral("render takes FILE and OUT.ext."));
    }
    const QByteArray format = PictureFormatFor(args[2]);
    if (format.isEmpty()) {
        return UsageError(
            command,
            QStringLiteral("OUT's suffix names no picture format written here (%1).")
                .arg(QString::fromLatin1(QImageWriter::supportedImageFormats().join(", "))));
    }
    QSize size(kDefaultWidth, kDefaultHeight);
    if (parser.isSet(sizeOption) && !ParseSize(parser.value(sizeOption), size)) {
        return UsageError(command, QStringLiteral("W and H must be between 1 and %1, and W x H "
                                                  "at most %2 pixels (64 Mpx).")
                                       .arg(kLargestSide)
                                       .arg(kLargestArea));
    }
    const RenderResult rendered = RenderLayout(args[1], size, LayoutStyle{});
    if (rendered.picture.isNull()) {
        WriteErrorLine(rendered.error);
        return kUnreadable;
    }
    QFile out(args[2]);
    const QString problem = out.open(QIODevice::WriteOnly)
                                ? WritePicture(rendered.picture, out, format)
                                : out.errorString();
    if (!problem.isEmpty()) {
        WriteErrorLine(QStringLiteral("qxv render: cannot write %1: %2").arg(args[2], problem));
        return kUnreadable;
    }
    return kDone;
}

} // namespace qxvtool
