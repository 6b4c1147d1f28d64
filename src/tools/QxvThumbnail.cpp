#include "QxvThumbnail.h"

#include "DecodeCache.h"
#include "QxvRender.h"

#include <QCommandLineParser>
#include <QImage>
#include <QSaveFile>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QXV_THUMBNAIL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QXV_THUMBNAIL_SANITIZED 1
#endif

namespace qxvtool {

namespace {

// The sizes of the freedesktop thumbnails and more; below 16 pixels a layout is a smudge.
constexpr int kSmallestSize = 16;
constexpr int kLargestSize = 1024;
// Labels become unreadable below this size; above it they are kept, as the viewer shows them.
constexpr int kSmallestSizeWithLabels = 256;
// Decoded pictures kept while the layout renders: a thumbnail's tiles are small.
constexpr std::size_t kDecodeBudgetBytes = std::size_t{64} << 20;
// File managers wait for thumbnailers; a file that takes longer is not previewed.
constexpr unsigned kTimeLimitSeconds = 30;
// The layout is rendered this large at most and this small at least, then scaled down:
// proportions stay those of the viewer in small previews, and large ones stay sharp.
constexpr int kLargestRenderWidth = 1280;
constexpr int kSmallestRenderWidth = 640;

// Out of time: end at once, with a failure status. Nothing has been written by then: the
// rendered picture lives in memory and the output is written only after the alarm is off.
extern "C" void EndOnAlarm(int) {
    ::_exit(kUnreadable);
}

// Limits the whole process: whatever a decoder tries, allocation fails inside the bound and the
// picture is missing (or the process ends), and a stuck decode ends with the time limit. The
// sanitizers reserve far more address space than they use, so their builds skip the first.
void LimitResources() {
#if !defined(QXV_THUMBNAIL_SANITIZED)
    // Room for a file at the whole-file limit, Qt and one decode at Qt's own allocation limit.
    constexpr rlim_t kAddressSpaceBytes = rlim_t{3} << 30;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kAddressSpaceBytes)) {
        limit.rlim_cur = kAddressSpaceBytes;
        ::setrlimit(RLIMIT_AS, &limit);
    }
#endif
    std::signal(SIGALRM, EndOnAlarm);
    ::alarm(kTimeLimitSeconds);
}

int Thumbnail(const QString& file, const QString& output, int size) {
    Gdiplus::DecodeCache::Instance().SetBudget(kDecodeBudgetBytes);
    LimitResources();
    const int width = std::clamp(size * 4, kSmallestRenderWidth, kLargestRenderWidth);
    LayoutStyle style;
    style.bLabels = size >= kSmallestSizeWithLabels;
    style.bChooserButtons = false;
    const RenderResult rendered = RenderLayout(file, QSize(width, width * 5 / 8), style);
    if (rendered.picture.isNull()) {
        WriteErrorLine(rendered.error);
        return kUnreadable;
    }
    const QImage picture =
        rendered.picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ::alarm(0); // writing is quick, and must not be cut short
    // A file manager's temporary name may have no picture suffix: that gets the thumbnail
    // standard's PNG.
    const QByteArray named = PictureFormatFor(output);
    QSaveFile out(output);
    QString problem = out.open(QIODevice::WriteOnly)
                          ? WritePicture(picture, out, named.isEmpty() ? "png" : named)
                          : out.errorString();
    if (problem.isEmpty() && !out.commit()) {
        problem = out.errorString();
    }
    if (!problem.isEmpty()) {
        WriteErrorLine(QStringLiteral("qxv thumbnail: cannot write %1: %2").arg(output, problem));
        return kUnreadable;
    }
    return kDone;
}

} // namespace

int RunThumbnail(const ToolCommand& command, const QStringList& arguments) {
    QCommandLineParser parser;
    if (const std::optional<int> done = ParseCommandArguments(parser, command, arguments)) {
        return *done;
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() != 4) {
        return UsageError(command, QStringLiteral("thumbnail takes FILE, OUT.png and SIZE."));
    }
    bool isNumber = false;
    const int size = args[3].toInt(&isNumber);
    if (!isNumber) {
        return UsageError(command, QStringLiteral("SIZE must be a whole number of pixels."));
    }
    if (size < kSmallestSize || size > kLargestSize) {
        return UsageError(
            command,
            QStringLiteral("SIZE must be between %1 and %2.").arg(kSmallestSize).arg(kLargestSize));
    }
    return Thumbnail(args[1], args[2], size);
}

} // namespace qxvtool
