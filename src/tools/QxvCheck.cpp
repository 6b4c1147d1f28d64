/*
 * Checks one loaded QXV file and reports what it finds, either as text lines with a summary or as
 * one compact JSON line. CheckFile first probes every held picture, across threads when tokens
 * allow. It then adds findings in a fixed order: the missing marker, each slot's missing bytes and
 * probe results, trailing bytes, and layout problems. ProbeImage sniffs the format and rejects
 * formats Qt's image reader lacks. It then checks the stream's end and structure and decodes a
 * small probe to tell undecodable pictures from partly decodable ones. RunCheck loads the file,
 * uses the batch worker's tokens or makes its own, and maps zero findings to kDone and any finding
 * to kFindings.
 */
#include "QxvCheck.h"

#include "DecodeCache.h"
#include "GifStructure.h"
#include "ImageSniffer.h"
#include "NativeImage.h"
#include "ProbeTokens.h"
#include "QxvPayload.h"
#include "QxvRecords.h"

#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qxvtool {

namespace {

// Decoding at this size shows whether the pixels come out, at a fraction of a full decode.
constexpr int kProbeSide = 64;
// Probes are dropped right after use; the cache never needs to hold more than a few.
constexpr std::size_t kProbeCacheBudget = std::size_t{16} << 20;

// code is the machine-readable name written as JSON "code", and message is the text for people.
// otherSlot is set only by overlap findings and appears in JSON as other_slot.
struct Finding {
    QString code;
    int slot = -1;  // -1: the whole file
    int image = -1; // -1: the whole slot
    int otherSlot = -1;
    QString message;
};

// The caller must ensure at + 3 is inside bytes. PngReachesEnd does this by requiring a whole
// 12-byte chunk frame first.
std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

// Whether a PNG's chunks, walked from the signature, reach IEND within the bytes.
bool PngReachesEnd(std::span<const std::uint8_t> png) {
    // Keeps at in 64 bits so that at + 12 + length cannot wrap, even for a length near 2^32. For
    // example, a 13-byte IHDR at 8 moves at to 33. CRCs and other chunk types are not checked.
    // IEND counts only when its whole 12-byte frame fits.
    constexpr std::size_t kSignature = 8;
    constexpr std::size_t kChunkFrame = 12; // length, type, CRC
    std::uint64_t at = kSignature;
    while (at + kChunkFrame <= png.size()) {
        const std::uint64_t length = BigEndian32(png, static_cast<std::size_t>(at));
        if (std::memcmp(png.data() + at + 4, "IEND", 4) == 0) {
            return true;
        }
        at += kChunkFrame + length;
    }
    return false;
}

// Whether the stream stops before its format's end: a JPEG without its end-of-image marker
// (padding after it allowed), a PNG whose chunks never reach IEND, a GIF without its trailer.
bool EndsEarly(Gdiplus::ImageFormat format, std::span<const std::uint8_t> bytes) {
    switch (format) {
    // Strips trailing zero bytes first, so "… FF D9 00 00" counts as ended. Fewer than 4 bytes
    // left counts as early.
    case Gdiplus::ImageFormat::Jpeg: {
        std::size_t end = bytes.size();
        while (end > 0 && bytes[end - 1] == 0x00) {
            --end;
        }
        return end < 4 || bytes[end - 2] != 0xFF || bytes[end - 1] != 0xD9;
    }
    case Gdiplus::ImageFormat::Png:
        return !PngReachesEnd(bytes);
    case Gdiplus::ImageFormat::Gif:
        return bytes.empty() || bytes.back() != 0x3B;
    default:
        return false;
    }
}

bool ViewerReads(Gdiplus::ImageFormat format) {
    // The static list is built once, on the first call. C++ makes that initialisation thread-safe,
    // which matters because ProbeImage runs on several threads.
    static const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    return readable.contains(QByteArray(Gdiplus::QtFormatName(format)));
}

// Leaves slot and image at -1. CheckSlotImages fills them in once it knows where the picture sits.
Finding ImageFinding(const char* code, const QString& message) {
    return Finding{QString::fromLatin1(code), -1, -1, -1, message};
}

// What a strict reading of the structure finds that the decoder passes over.
std::optional<Gdiplus::StructureFault> StructureFaultOf(Gdiplus::ImageFormat format,
                                                        std::span<const std::uint8_t> bytes) {
    // Only GIF and ICO get this strict reading; every other format has no structure fault.
    switch (format) {
    case Gdiplus::ImageFormat::Gif:
        return Gdiplus::FindGifFault(bytes);
    case Gdiplus::ImageFormat::Ico:
        return Gdiplus::FindIconFault(bytes);
    default:
        return std::nullopt;
    }
}

Finding FaultFinding(const Gdiplus::StructureFault& fault, bool decoded) {
    const QString reason = QString::fromStdString(fault.reason);
    // A fault is undecodable when it loses the whole image or the probe decode failed. Otherwise
    // the picture is called partly decodable.
    return fault.wholeImageLost || !decoded
               ? ImageFinding("undecodable", QStringLiteral("does not decode: ") + reason)
               : ImageFinding("partial-decode", QStringLiteral("decodes only in part: ") + reason);
}

// Whether the bytes are a picture the viewer can read and decode whole; the reason when not.
std::optional<Finding> ProbeImage(const SharedBytes& bytes) {
    const Gdiplus::ImageFormat format = Gdiplus::SniffImageFormat(bytes.span());
    if (format == Gdiplus::ImageFormat::Unknown) {
        return ImageFinding("unknown-format", QStringLiteral("format not recognised"));
    }
    const QString formatName = QLatin1String(Gdiplus::QtFormatName(format));
    if (!ViewerReads(format)) {
        return ImageFinding("unsupported-format",
                            QStringLiteral("%1, a format the viewer cannot read").arg(formatName));
    }
    const bool endsEarly = EndsEarly(format, bytes.span());
    const std::optional<Gdiplus::StructureFault> fault = StructureFaultOf(format, bytes.span());
    // Created before decoding, so the decoder's reports during loading and during the probe can
    // both be taken with TakeAll.
    DecoderMessages decoderMessages;
    Gdiplus::Status status = Gdiplus::Ok;
    const auto native = Gdiplus::NativeImage::FromBytes(bytes, &status);
    const QString ending =
        endsEarly ? QStringLiteral(": the %1 stream ends before its end marker").arg(formatName)
                  : QString();
    // When loading fails, the finding is chosen in this order: a structure fault, then an early
    // end, then the decoder's own messages, then a generic header message.
    if (!native) {
        const QStringList reported = decoderMessages.TakeAll();
        if (fault) {
            return FaultFinding(*fault, false);
        }
        return ImageFinding("undecodable",
                            endsEarly ? QStringLiteral("does not decode") + ending
                            : reported.isEmpty()
                                ? QStringLiteral("does not decode (header unreadable or out of "
                                                 "bounds)")
                                : QStringLiteral("does not decode: ") +
                                      reported.join(QStringLiteral("; ")));
    }
    // Decodes at the size that fits a 64 × 64 box. A null pixel result means the pixels did not
    // come out.
    const QSize probe = native->DecodeSizeFor(QSizeF(kProbeSide, kProbeSide));
    const bool decoded = !native->PixelsAt(probe).isNull();
    const QStringList reported = decoderMessages.TakeAll();
    const QString decoderSays =
        reported.isEmpty() ? QString() : QStringLiteral(": ") + reported.join(QStringLiteral("; "));
    // With an image in hand, the order is a structure fault, then an early end, then a failed
    // probe, then decoder messages. Any decoder message on an otherwise good probe still counts as
    // a partial decode.
    if (fault) {
        return FaultFinding(*fault, decoded);
    }
    if (endsEarly) {
        return ImageFinding("partial-decode", QStringLiteral("decodes only in part") + ending);
    }
    if (!decoded) {
        return ImageFinding("undecodable", QStringLiteral("does not decode (%1, %2x%3)%4")
                                               .arg(formatName)
                                               .arg(native->Size().width())
                                               .arg(native->Size().height())
                                               .arg(decoderSays));
    }
    if (!reported.isEmpty()) {
        return ImageFinding("partial-decode", QStringLiteral("decodes only in part") + decoderSays);
    }
    return std::nullopt;
}

// What probing each held picture found, slot by slot in image order.
using SlotProbes = std::array<std::vector<std::optional<Finding>>, qxv::kSlotCount>;

// Probes every picture of the file, on the calling thread and on as many extra threads as
// tokens allow; each result lands at its own place, so the findings come out in one order
// however many threads took part.
SlotProbes ProbeAllImages(const qxv::FileRecords& records, ProbeTokens* tokens) {
    // Lists every (slot, image) pair so RunWithTokens can hand out flat indices. probes is sized
    // before any thread starts, so each thread writes its own element and nothing reallocates.
    SlotProbes probes;
    std::vector<std::pair<int, std::size_t>> pictures;
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        const std::size_t count =
            records.slotRecords[static_cast<std::size_t>(slot)].imageBytes.size();
        probes[static_cast<std::size_t>(slot)].resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            pictures.emplace_back(slot, k);
        }
    }
    RunWithTokens(pictures.size(), tokens, [&](std::size_t i) {
        const auto [slot, k] = pictures[i];
        const auto slotIndex = static_cast<std::size_t>(slot);
        probes[slotIndex][k] = ProbeImage(records.slotRecords[slotIndex].imageBytes[k]);
    });
    return probes;
}

void CheckSlotImages(int slot, const qxv::SlotRecord& record, bool hasPayload,
                     const std::vector<std::optional<Finding>>& probed,
                     std::vector<Finding>& findings) {
    const std::vector<std::uint64_t>& listed = record.listedSizes;
    const std::vector<qxv::ImageSpan>& stored = record.images;
    // Too many images is reported once for the slot. Images past the limit get no further checks
    // here.
    if (listed.size() > static_cast<std::size_t>(qxv::kMaxImagesPerSlot)) {
        findings.push_back({QStringLiteral("too-many-images"), slot, -1, -1,
                            QStringLiteral("%1 images listed; the viewer holds the first %2")
                                .arg(listed.size())
                                .arg(qxv::kMaxImagesPerSlot)});
    }
    // The walker keeps a prefix of the listed images: it stops at the limit or at the end of
    // the file, so image k of the list is stored[k] while k is within what it kept.
    const std::size_t held = std::min(listed.size(), std::size_t{qxv::kMaxImagesPerSlot});
    // Skipped when the file has no payload, because the no-marker finding already covers that
    // case. An image past stored counts as 0 bytes present. For example, 3000 of 5000 listed bytes
    // gives "2000 of its 5000 bytes are missing".
    for (std::size_t k = 0; hasPayload && k < held; ++k) {
        const std::uint64_t present = k < stored.size() ? stored[k].size : 0;
        if (present < listed[k]) {
            findings.push_back({QStringLiteral("past-end"), slot, static_cast<int>(k), -1,
                                QStringLiteral("runs past the end of the file: %1 of its %2 "
                                               "bytes are missing")
                                    .arg(listed[k] - present)
                                    .arg(listed[k])});
        }
    }
    // Probe results come after the slot's past-end findings, in image order.
    for (std::size_t k = 0; k < probed.size(); ++k) {
        if (std::optional<Finding> finding = probed[k]) {
            finding->slot = slot;
            finding->image = static_cast<int>(k);
            findings.push_back(*finding);
        }
    }
}

bool IsShown(const qxv::FileRecords& records, int slot) {
    return qxv::MaskHasSlot(records.view.qwVisibleMask, slot);
}

bool HasArea(const qxv::QxvRect& rect) {
    return rect.cx > 0 && rect.cy > 0;
}

// In 64 bits: x + width may not fit in 32.
bool Overlap(const qxv::QxvRect& a, const qxv::QxvRect& b) {
    const auto right = [](const qxv::QxvRect& r) {
        return std::int64_t{r.x} + r.cx;
    };
    const auto bottom = [](const qxv::QxvRect& r) {
        return std::int64_t{r.y} + r.cy;
    };
    // Uses strict comparisons, so touching rectangles do not overlap. For example, x = 0 with cx =
    // 100 and x = 100 with any cx meet only at an edge.
    return a.x < right(b) && b.x < right(a) && a.y < bottom(b) && b.y < bottom(a);
}

QString RectText(const qxv::QxvRect& rect) {
    return QStringLiteral("%1;%2;%3;%4").arg(rect.x).arg(rect.y).arg(rect.cx).arg(rect.cy);
}

// A shown rectangle that the view cannot show as written: wholly outside the view's 0-1000,
// starting left of or above it, or reaching past its far edge by more than the view itself.
std::optional<Finding> CheckPlacement(int slot, const qxv::QxvRect& rect) {
    constexpr std::int64_t kView = 1000;
    const std::int64_t right = std::int64_t{rect.x} + rect.cx;
    const std::int64_t bottom = std::int64_t{rect.y} + rect.cy;
    // The first matching test wins. A rectangle 500;0;1600;10 passes the first two tests, but its
    // right edge of 2100 exceeds 2000, so it is past-view-edge.
    if (rect.x >= kView || rect.y >= kView || right <= 0 || bottom <= 0) {
        return Finding{QStringLiteral("outside-view"), slot, -1, -1,
                       QStringLiteral("shown, but its rectangle %1 lies wholly outside the view "
                                      "(0-1000)")
                           .arg(RectText(rect))};
    }
    if (rect.x < 0 || rect.y < 0) {
        return Finding{QStringLiteral("negative-origin"), slot, -1, -1,
                       QStringLiteral("its rectangle %1 starts outside the view (negative "
                                      "origin)")
                           .arg(RectText(rect))};
    }
    if (right > 2 * kView || bottom > 2 * kView) {
        return Finding{QStringLiteral("past-view-edge"), slot, -1, -1,
                       QStringLiteral("its rectangle %1 reaches past the view's edge by more "
                                      "than the view")
                           .arg(RectText(rect))};
    }
    return std::nullopt;
}

void CheckLayout(const qxv::FileRecords& records, std::vector<Finding>& findings) {
    const std::int32_t viewer = records.view.nViewerSlot;
    // -1 is how "no viewer slot" is written; any other value outside the slots is a mistake.
    if (viewer != -1 && (viewer < 0 || viewer >= qxv::kSlotCount)) {
        findings.push_back({QStringLiteral("viewer-slot-out-of-range"), -1, -1, -1,
                            QStringLiteral("viewer slot %1 is outside 0-63").arg(viewer)});
    }
    for (int i = 0; i < qxv::kSlotCount; ++i) {
        const qxv::QxvRect& rect = records.slotRecords[static_cast<std::size_t>(i)].rect;
        if (!IsShown(records, i)) {
            continue;
        }
        if (!HasArea(rect)) {
            findings.push_back(
                {QStringLiteral("empty-rectangle"), i, -1, -1,
                 QStringLiteral("shown, but its rectangle %1 takes no space").arg(RectText(rect))});
        } else if (std::optional<Finding> finding = CheckPlacement(i, rect)) {
            findings.push_back(*finding);
        }
    }
    for (int i = 0; i < qxv::kSlotCount; ++i) {
        const qxv::QxvRect& a = records.slotRecords[static_cast<std::size_t>(i)].rect;
        // Each pair is tested once (i < j) and reported at the lower slot, with otherSlot j. A
        // slot that is hidden or has no area ends the inner loop at once. Rectangles outside the
        // view are still tested for overlap.
        for (int j = i + 1; IsShown(records, i) && HasArea(a) && j < qxv::kSlotCount; ++j) {
            const qxv::QxvRect& b = records.slotRecords[static_cast<std::size_t>(j)].rect;
            if (IsShown(records, j) && HasArea(b) && Overlap(a, b)) {
                findings.push_back({QStringLiteral("overlap"), i, -1, j,
                                    QStringLiteral("shown rectangle overlaps slot %1's").arg(j)});
            }
        }
    }
}

std::vector<Finding> CheckFile(const qxv::FileRecords& records, ProbeTokens* tokens) {
    // Probing runs before any other finding is added, so the parallel work is finished before the
    // findings are put in order.
    const SlotProbes probes = ProbeAllImages(records, tokens);
    std::vector<Finding> findings;
    if (!records.payloadOffset) {
        findings.push_back({QStringLiteral("no-marker"), -1, -1, -1,
                            QStringLiteral("no <<END>> marker: the file holds no images")});
    }
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        CheckSlotImages(slot, records.slotRecords[static_cast<std::size_t>(slot)],
                        records.payloadOffset.has_value(), probes[static_cast<std::size_t>(slot)],
                        findings);
    }
    // Reported only when there is a payload. For example, with fileLength 10000 and walkEnd 9800
    // the message is "200 bytes after the last image, from byte 9800".
    if (records.payloadOffset && records.walkEnd < records.fileLength) {
        findings.push_back({QStringLiteral("trailing-bytes"), -1, -1, -1,
                            QStringLiteral("%1 bytes after the last image, from byte %2")
                                .arg(records.fileLength - records.walkEnd)
                                .arg(records.walkEnd)});
    }
    CheckLayout(records, findings);
    return findings;
}

QString Place(const Finding& finding) {
    if (finding.slot < 0) {
        return QStringLiteral("file");
    }
    if (finding.image < 0) {
        return QStringLiteral("slot %1").arg(finding.slot);
    }
    return QStringLiteral("slot %1 image %2").arg(finding.slot).arg(finding.image);
}

QString Summary(const QString& fileName, std::size_t count) {
    return count == 0 ? QStringLiteral("%1: no findings").arg(fileName)
                      : QStringLiteral("%1: %2 finding%3")
                            .arg(fileName)
                            .arg(count)
                            .arg(count == 1 ? "" : "s");
}

QByteArray FindingsAsText(const QString& fileName, const std::vector<Finding>& findings) {
    QString text;
    for (const Finding& finding : findings) {
        text += Place(finding) + QStringLiteral(": ") + finding.message + QLatin1Char('\n');
    }
    // The summary line is always written, including "NAME: no findings" when the list is empty.
    text += Summary(fileName, findings.size()) + QLatin1Char('\n');
    return ToUtf8(text);
}

// Writes one compact line ending in a newline. Slot and image are null when -1, and other_slot
// appears only for overlaps. This is the shape the batch form's CheckText reads.
QByteArray FindingsAsJson(const QString& fileName, const std::vector<Finding>& findings) {
    const auto numberOrNull = [](int n) {
        return n < 0 ? QJsonValue() : QJsonValue(n);
    };
    QJsonArray list;
    for (const Finding& finding : findings) {
        QJsonObject json{
            {"code", finding.code},
            {"slot", numberOrNull(finding.slot)},
            {"image", numberOrNull(finding.image)},
            {"message", finding.message},
        };
        if (finding.otherSlot >= 0) {
            json.insert("other_slot", finding.otherSlot);
        }
        list.append(json);
    }
    const QJsonObject report{
        {"file", fileName},
        {"findings", list},
        {"summary", Summary(fileName, findings.size())},
    };
    return QJsonDocument(report).toJson(QJsonDocument::Compact) + '\n';
}

// A check run on its own uses every core it may run on; QXV_CHECK_THREADS (for tests) sets how
// many threads probe pictures, the calling one included.
std::unique_ptr<ProbeTokens> OwnTokens() {
    constexpr int kMostThreads = 64;
    bool given = false;
    const int asked = qEnvironmentVariableIntValue("QXV_CHECK_THREADS", &given);
    // The calling thread counts as one, so threads − 1 extra tokens are made. An unset, zero or
    // negative value falls back to UsableCores, and a larger value is capped at 64.
    const int threads = given && asked > 0 ? std::min(asked, kMostThreads) : UsableCores();
    return std::make_unique<CountedTokens>(threads - 1);
}

} // namespace

int RunCheck(const ToolCommand& command, const QStringList& arguments) {
    FileArguments args;
    // A value here ends the run with that status before anything is loaded.
    if (const std::optional<int> done = ParseFileArguments(command, arguments, args)) {
        return *done;
    }
    const LoadResult loaded = LoadFile(args.file, qxv::LoadScope::HeaderAndImages);
    if (!loaded.file) {
        WriteErrorLine(loaded.error);
        return kUnreadable;
    }
    // Inside a batch worker, WorkerTokens is set, so the probes share the run's pipe tokens. A run
    // on its own makes its own counted tokens.
    const std::unique_ptr<ProbeTokens> ownTokens = WorkerTokens() ? nullptr : OwnTokens();
    ProbeTokens* tokens = ownTokens ? ownTokens.get() : WorkerTokens();
    const CheckReport report = CheckLoadedFile(args.file, loaded.file->records, args.json, tokens);
    WriteOut(report.output);
    return report.findings == 0 ? kDone : kFindings;
}

CheckReport CheckLoadedFile(const QString& fileName, const qxv::FileRecords& records, bool json,
                            ProbeTokens* tokens) {
    // Sets the shared decode cache's budget on every call, so each check runs with the small probe
    // budget.
    Gdiplus::DecodeCache::Instance().SetBudget(kProbeCacheBudget);
    const std::vector<Finding> findings = CheckFile(records, tokens);
    return {json ? FindingsAsJson(fileName, findings) : FindingsAsText(fileName, findings),
            findings.size()};
}

} // namespace qxvtool
