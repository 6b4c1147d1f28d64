/*
 * Runs `qxv extract FILE DIR [--slot N] [--force]`: the file is loaded with its stored images,
 * each image becomes one planned output named from its slot, its index and the format sniffed from
 * its bytes, and a JSON manifest describes the described slots and those images. Everything is
 * written through one open folder descriptor, images first in plan order and the manifest last.
 * Without --force, the run is refused before any write if a single target name already exists.
 * Images the file cuts short are still written, then reported, and they change the exit status to
 * kFindings.
 */
#include "QxvExtract.h"

#include "ImageSniffer.h"
#include "NativeImage.h"
#include "QxvPayload.h"
#include "QxvRecords.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qxvtool {

namespace {

// Written only after every image succeeded, since any failed image write returns before it; a
// manifest in the folder therefore means this run wrote all its images.
constexpr char kManifestName[] = "manifest.json";
// Files in the way named in the refusal; the rest are counted.
constexpr qsizetype kNamedInTheWay = 3;

// Prefixes the tool's name and returns kUnreadable, the same status as an unreadable file, so
// callers can write `return Fail(...)`.
int Fail(const QString& problem) {
    WriteErrorLine(QStringLiteral("qxv extract: ") + problem);
    return kUnreadable;
}

// "DIR already holds 22 of the files to write: a, b, c and 19 more (--force replaces them)":
// one short line however many there are.
QString InTheWayText(const QStringList& inTheWay, const QString& folderName) {
    const qsizetype count = inTheWay.size();
    // QStringList::first(n) needs n no larger than the list, hence the min; the only caller passes
    // a non-empty list, so count is at least 1 and a single name gets "it".
    QString named = inTheWay.first(std::min(count, kNamedInTheWay)).join(QStringLiteral(", "));
    if (count > kNamedInTheWay) {
        named += QStringLiteral(" and %1 more").arg(count - kNamedInTheWay);
    }
    return QStringLiteral("%1 already holds %2 of the files to write: %3 (--force replaces %4)")
        .arg(folderName, QString::number(count), named,
             count == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

// Any value the switch does not list falls out of it like Unknown and gets ".bin", so every image
// still gets a file name.
const char* Extension(Gdiplus::ImageFormat format) {
    switch (format) {
    case Gdiplus::ImageFormat::Png:
        return ".png";
    case Gdiplus::ImageFormat::Jpeg:
        return ".jpg";
    case Gdiplus::ImageFormat::Bmp:
        return ".bmp";
    case Gdiplus::ImageFormat::Gif:
        return ".gif";
    case Gdiplus::ImageFormat::Tiff:
        return ".tif";
    case Gdiplus::ImageFormat::Ico:
        return ".ico";
    case Gdiplus::ImageFormat::Unknown:
        break;
    }
    return ".bin";
}

// Unknown is written as "unknown" rather than being passed to QtFormatName.
QString FormatName(Gdiplus::ImageFormat format) {
    return format == Gdiplus::ImageFormat::Unknown ? QStringLiteral("unknown")
                                                   : QString::fromLatin1(QtFormatName(format));
}

// One image to write: where its bytes are and the name it gets, made from numbers only.
struct ExtractedImage {
    int slot = 0;
    // Position among the slot's stored images, from 0; it is also the number in the file name.
    int index = 0;
    // Where the held bytes lie in the file (offset and size), as written to the manifest.
    qxv::ImageSpan span;
    SharedBytes bytes;
    std::uint64_t listedSize = 0; // what the header lists; span.size is what the file holds
    Gdiplus::ImageFormat format = Gdiplus::ImageFormat::Unknown;
    // Built only from the slot, the index and a fixed extension, so it can never hold a path
    // separator and converts to Latin-1 without loss.
    QByteArray name;
};

// Walks slots from 0 upward, or only onlySlot when given, and plans one entry per element of
// imageBytes; record.images and listedSizes are read with the same index k.
std::vector<ExtractedImage> PlanImages(const qxv::FileRecords& records,
                                       std::optional<int> onlySlot) {
    std::vector<ExtractedImage> images;
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        if (onlySlot && *onlySlot != slot) {
            continue;
        }
        const qxv::SlotRecord& record = records.slotRecords[static_cast<std::size_t>(slot)];
        for (std::size_t k = 0; k < record.imageBytes.size(); ++k) {
            ExtractedImage image;
            image.slot = slot;
            image.index = static_cast<int>(k);
            image.span = record.images[k];
            image.bytes = record.imageBytes[k];
            // The images stored are the first ones listed, in list order.
            image.listedSize =
                k < record.listedSizes.size() ? record.listedSizes[k] : record.images[k].size;
            // The format comes from the bytes themselves, so the extension matches the content
            // whatever the header says.
            image.format = Gdiplus::SniffImageFormat(image.bytes.span());
            // Example: slot 3, second image, JPEG bytes gives "slot-03-1.jpg"; the slot is
            // zero-padded to two digits.
            image.name = QStringLiteral("slot-%1-%2%3")
                             .arg(slot, 2, 10, QLatin1Char('0'))
                             .arg(k)
                             .arg(QLatin1String(Extension(image.format)))
                             .toLatin1();
            images.push_back(image);
        }
    }
    return images;
}

// The picture's size from its header only; nothing when it cannot be read.
std::optional<QSize> PixelSize(const SharedBytes& bytes) {
    // The status is not read; success is judged only by whether an image came back.
    Gdiplus::Status status = Gdiplus::Ok;
    const auto native = Gdiplus::NativeImage::FromBytes(bytes, &status);
    // When this is empty, the manifest entry simply has no width or height.
    return native ? std::optional<QSize>(native->Size()) : std::nullopt;
}

QByteArray Manifest(const QString& fileName, const qxv::FileRecords& records,
                    const std::vector<ExtractedImage>& images, std::optional<int> onlySlot) {
    QJsonArray slotList;
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        const qxv::SlotRecord& record = records.slotRecords[static_cast<std::size_t>(slot)];
        // With --slot, only that slot is described, even if it is empty; otherwise a slot is
        // described when it is visible, is a text slot, or has listed images, so a hidden slot
        // that still holds images appears too.
        const bool described = onlySlot ? *onlySlot == slot
                                        : qxv::MaskHasSlot(records.view.qwVisibleMask, slot) ||
                                              qxv::MaskHasSlot(records.view.qwTextMask, slot) ||
                                              !record.images.empty();
        if (!described) {
            continue;
        }
        QJsonObject json = SlotToJson(records, slot);
        QJsonArray imageList;
        for (const ExtractedImage& image : images) {
            if (image.slot != slot) {
                continue;
            }
            QJsonObject entry{
                {"index", image.index},
                {"file", QString::fromLatin1(image.name)},
                {"offset", static_cast<qint64>(image.span.offset)},
                {"size", static_cast<qint64>(image.span.size)},
                {"listed_size", static_cast<qint64>(image.listedSize)},
                {"complete", image.span.size == image.listedSize},
                {"format", FormatName(image.format)},
            };
            if (const std::optional<QSize> size = PixelSize(image.bytes)) {
                entry.insert("width", size->width());
                entry.insert("height", size->height());
            }
            imageList.append(entry);
        }
        json.insert("images", imageList);
        slotList.append(json);
    }
    const QJsonObject manifest{
        {"file", fileName},
        {"file_size", static_cast<qint64>(records.fileLength)},
        {"payload_offset", records.payloadOffset
                               ? QJsonValue(static_cast<qint64>(*records.payloadOffset))
                               : QJsonValue(QJsonValue::Null)},
        {"visible", static_cast<qint64>(records.view.qwVisibleMask)},
        {"ttext", static_cast<qint64>(records.view.qwTextMask)},
        {"back", static_cast<qint64>(records.view.crBack)},
        {"viewer_slot", records.view.nViewerSlot},
        {"slots", slotList},
    };
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

// An open folder: every file is created relative to it, so a name can only ever land inside.
class FolderHandle {
public:
    // O_DIRECTORY makes the open fail when the path is not a folder; the descriptor is then -1 and
    // errno is left for Extract to report right after construction.
    explicit FolderHandle(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderHandle() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Not copyable, so exactly one object closes the descriptor.
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool Exists(const FolderHandle& folder, const char* name) {
    struct stat info;
    // Without following: a dangling link is in the way just as much as a file.
    return ::fstatat(folder.fd(), name, &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Creates the file anew (replacing what is there only when asked to, by removing the name
// itself, so neither a link's target nor another hard link's content is ever touched).
// Returns an empty string on success, else why it failed.
QString WriteNewFile(const FolderHandle& folder, const char* name,
                     std::span<const std::uint8_t> bytes, bool replace) {
    // A missing name is fine here; with replace, the old file is gone before the new one is
    // written, so a later write failure leaves neither.
    if (replace && ::unlinkat(folder.fd(), name, 0) != 0 && errno != ENOENT) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    const int fd =
        ::openat(folder.fd(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    std::size_t written = 0;
    // write may take fewer bytes than offered, so the loop continues from where it stopped; an
    // interrupted call is retried, and any other failure or a zero count ends the write.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const QString problem = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            ::unlinkat(folder.fd(), name, 0); // no partial file left behind
            return problem;
        }
        written += static_cast<std::size_t>(n);
    }
    // A failed close can mean unwritten data, so the file is removed as for a failed write.
    if (::close(fd) != 0) {
        const QString problem = QString::fromLocal8Bit(std::strerror(errno));
        ::unlinkat(folder.fd(), name, 0);
        return problem;
    }
    return QString();
}

int Extract(const QString& fileName, const QString& folderName, std::optional<int> onlySlot,
            bool replace) {
    const LoadResult loaded = LoadFile(fileName, qxv::LoadScope::HeaderAndImages);
    if (!loaded.file) {
        WriteErrorLine(loaded.error);
        return kUnreadable;
    }
    const qxv::FileRecords& records = loaded.file->records;
    const std::vector<ExtractedImage> images = PlanImages(records, onlySlot);
    const QByteArray manifest = Manifest(fileName, records, images, onlySlot);

    // encodeName gives the name's bytes in the local file-name encoding, the form the system calls
    // take.
    const std::filesystem::path folderPath(QFile::encodeName(folderName).toStdString());
    std::error_code ignored;
    // A failure here is not reported itself: it shows up as the open below failing, with that
    // call's errno.
    std::filesystem::create_directories(folderPath, ignored);
    const FolderHandle folder(folderPath);
    if (folder.fd() < 0) {
        return Fail(QStringLiteral("cannot open folder %1: %2")
                        .arg(folderName, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Every image name and the manifest are checked before the first write, so a refusal leaves
    // the folder untouched.
    if (!replace) {
        // All or nothing: a half-extracted folder mixed with older files would mislead.
        QStringList inTheWay;
        for (const ExtractedImage& image : images) {
            if (Exists(folder, image.name.constData())) {
                inTheWay.append(QString::fromLatin1(image.name));
            }
        }
        if (Exists(folder, kManifestName)) {
            inTheWay.append(QLatin1String(kManifestName));
        }
        if (!inTheWay.isEmpty()) {
            return Fail(InTheWayText(inTheWay, folderName));
        }
    }
    // The first failure stops the run; images already written stay in the folder and no manifest
    // is written.
    for (const ExtractedImage& image : images) {
        const QString problem =
            WriteNewFile(folder, image.name.constData(), image.bytes.span(), replace);
        if (!problem.isEmpty()) {
            return Fail(QStringLiteral("cannot write %1 in %2: %3")
                            .arg(QString::fromLatin1(image.name), folderName, problem));
        }
    }
    const QString problem =
        WriteNewFile(folder, kManifestName,
                     std::span(reinterpret_cast<const std::uint8_t*>(manifest.constData()),
                               static_cast<std::size_t>(manifest.size())),
                     replace);
    if (!problem.isEmpty()) {
        return Fail(QStringLiteral("cannot write %1 in %2: %3")
                        .arg(QLatin1String(kManifestName), folderName, problem));
    }
    // Example: two images into out prints "2 images and manifest.json written to out" on standard
    // output.
    WriteOut(QStringLiteral("%1 image%2 and %3 written to %4\n")
                 .arg(images.size())
                 .arg(images.size() == 1 ? "" : "s")
                 .arg(QLatin1String(kManifestName), folderName));
    // Written all the same, since that is what the file holds; said, since it is not the image.
    bool partial = false;
    for (const ExtractedImage& image : images) {
        if (image.span.size < image.listedSize) {
            WriteErrorLine(QStringLiteral("qxv extract: warning: %1 holds %2 of its %3 listed "
                                          "bytes; the file ends before the rest.")
                               .arg(QString::fromLatin1(image.name))
                               .arg(image.span.size)
                               .arg(image.listedSize));
            partial = true;
        }
    }
    // A truncated image is written and reported, so the run ends with kFindings rather than kDone.
    return partial ? kFindings : kDone;
}

} // namespace

int RunExtract(const ToolCommand& command, const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption forceOption(QStringLiteral("force"), QStringLiteral("replace"));
    const QCommandLineOption slotOption(QStringLiteral("slot"), QStringLiteral("only slot N"),
                                        QStringLiteral("N"));
    parser.addOption(forceOption);
    parser.addOption(slotOption);
    // A value means the parsing already ended the run with that status.
    if (const std::optional<int> done = ParseCommandArguments(parser, command, arguments)) {
        return *done;
    }
    const QStringList args = parser.positionalArguments();
    // The positional list must hold three entries, with FILE at 1 and DIR at 2; entry 0 is not
    // used here.
    if (args.size() != 3) {
        return UsageError(command, QStringLiteral("extract takes FILE and DIR."));
    }
    std::optional<int> onlySlot;
    if (parser.isSet(slotOption)) {
        bool isNumber = false;
        // A non-number such as "--slot x" is rejected first; then the value must be a slot index
        // from 0 to kSlotCount - 1.
        const int slot = parser.value(slotOption).toInt(&isNumber);
        if (!isNumber) {
            return UsageError(command, QStringLiteral("N must be a whole number."));
        }
        if (slot < 0 || slot >= qxv::kSlotCount) {
            return UsageError(
                command, QStringLiteral("N must be between 0 and %1.").arg(qxv::kSlotCount - 1));
        }
        onlySlot = slot;
    }
    return Extract(args[1], args[2], onlySlot, parser.isSet(forceOption));
}

} // namespace qxvtool
