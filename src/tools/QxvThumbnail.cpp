#include "QxvThumbnail.h"

#include "DecodeCache.h"
#include "QxvRender.h"

#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2 };

constexpr int kLargestSize = 1024; // the largest freedesktop thumbnail size
// The viewer reads a whole file into memory; beyond this a preview is not worth it.
constexpr std::int64_t kMaxFileBytes = std::int64_t{256} << 20;
// Decoded pictures kept while the layout renders: a thumbnail's tiles are small.
constexpr std::size_t kDecodeBudgetBytes = std::size_t{64} << 20;
// Room for the file, Qt and one decode at Qt's own allocation limit, with margin.
constexpr rlim_t kAddressSpaceBytes = rlim_t{3} << 30;
// File managers wait for thumbnailers; a file that takes longer is not previewed.
constexpr unsigned kTimeLimitSeconds = 30;
// The layout is rendered this large at most and this small at least, then scaled down:
// labels keep their proportions in small previews, and large ones stay sharp.
constexpr int kLargestRenderWidth = 1280;
constexpr int kSmallestRenderWidth = 640;

void WriteError(const QString& text) {
    const QByteArray bytes = (QStringLiteral("qxv thumbnail: ") + text + '\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

int Usage(const QString& problem) {
    WriteError(problem + QStringLiteral("\nusage: qxv thumbnail FILE OUT.png SIZE (SIZE from 1 "
                                        "to %1)")
                             .arg(kLargestSize));
    return kUsage;
}

bool ParseSize(const char* text, int& size) {
    bool ok = false;
    size = QByteArray(text).toInt(&ok);
    return ok && size >= 1 && size <= kLargestSize;
}

// Out of time: end at once, with a failure status. Nothing has been written by then: the
// rendered picture lives in memory and the output is written only after the alarm is off.
extern "C" void EndOnAlarm(int) {
    ::_exit(kFailed);
}

// Limits the whole process: whatever a decoder tries, allocation fails inside the bound and the
// picture is missing (or the process ends), and a stuck decode ends with the time limit. The
// sanitizers reserve far more address space than they use, so their builds skip the first.
void LimitResources() {
#if !defined(QXV_THUMBNAIL_SANITIZED)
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

// A file in memory only, so that nothing is left on disk whenever the process ends.
class MemoryFile {
public:
    MemoryFile() : m_fd(::memfd_create("qxv-thumbnail", MFD_CLOEXEC)) {}
    ~MemoryFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    bool IsOpen() const { return m_fd >= 0; }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

int RenderLayout(const char* file, const std::string& output, int size) {
    const int width = std::clamp(size * 4, kSmallestRenderWidth, kLargestRenderWidth);
    const std::string client = std::to_string(width) + "x" + std::to_string(width * 5 / 8);
    std::vector<std::string> args{"qxv", "render", file, output, "--size", client};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return RunRender(static_cast<int>(args.size()), argv.data());
}

int Thumbnail(const char* file, const char* output, int size) {
    struct stat info;
    if (::stat(file, &info) != 0) {
        WriteError(
            QStringLiteral("cannot read %1: %2")
                .arg(QString::fromLocal8Bit(file), QString::fromLocal8Bit(std::strerror(errno))));
        return kFailed;
    }
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes) {
        WriteError(QStringLiteral("%1 is not a regular file of at most %2 MiB")
                       .arg(QString::fromLocal8Bit(file))
                       .arg(kMaxFileBytes >> 20));
        return kFailed;
    }
    const MemoryFile rendered;
    if (!rendered.IsOpen()) {
        WriteError(QStringLiteral("no memory for the picture"));
        return kFailed;
    }
    // A preview never needs the display: whatever platform the session uses, render offscreen.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Gdiplus::DecodeCache::Instance().SetBudget(kDecodeBudgetBytes);
    // Refused decodes are expected here: such pictures are simply missing from the preview.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    LimitResources();
    if (RenderLayout(file, rendered.Path(), size) != kDone) {
        return kFailed; // render has said why
    }
    QImage picture(QString::fromStdString(rendered.Path()), "PNG");
    if (picture.isNull()) {
        WriteError(QStringLiteral("cannot render %1").arg(QString::fromLocal8Bit(file)));
        return kFailed;
    }
    picture = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ::alarm(0); // writing is quick, and must not be cut short
    QSaveFile out(QString::fromLocal8Bit(output));
    QImageWriter writer(&out, "png");
    if (!out.open(QIODevice::WriteOnly) || !writer.write(picture) || !out.commit()) {
        WriteError(QStringLiteral("cannot write %1").arg(QString::fromLocal8Bit(output)));
        return kFailed;
    }
    return kDone;
}

} // namespace

int RunThumbnail(int argc, char** argv) {
    if (argc != 5) {
        return Usage(QStringLiteral("thumbnail takes FILE, OUT.png and SIZE."));
    }
    int size = 0;
    if (!ParseSize(argv[4], size)) {
        return Usage(QStringLiteral("SIZE must be a whole number of pixels."));
    }
    return Thumbnail(argv[2], argv[3], size);
}

} // namespace qxvtool
