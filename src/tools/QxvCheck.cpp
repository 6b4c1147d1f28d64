#include "QxvCheck.h"

#include "CFileException.h"
#include "CFileStatut.h"
#include "DecodeCache.h"
#include "ImageSniffer.h"
#include "NativeImage.h"
#include "QxvLoad.h"
#include "QxvRecords.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdio>
#include <memory>
#include <vector>

namespace qxvtool {

namespace {

enum ExitCode { kClean = 0, kFindings = 1, kUnreadable = 2, kUsage = 2 };

// Decoding at this size shows whether the pixels come out, at a fraction of a full decode.
constexpr int kProbeSide = 64;
// Probes are dropped right after use; the cache never needs to hold more than a few.
constexpr std::size_t kProbeCacheBudget = std::size_t{16} << 20;

struct Finding {
    QString code;
    int slot = -1;  // -1: the whole file
    int image = -1; // -1: the whole slot
    int otherSlot = -1;
    QString message;
};

void WriteBytes(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int Usage(const QCommandLineParser& parser, const QString& problem) {
    WriteBytes(stderr, (QStringLiteral("qxv check: ") + problem + QStringLiteral("\n\n") +
                        parser.helpText())
                           .toUtf8());
    return kUsage;
}

// Whether the bytes are a picture the imaging services recognise and can decode; the reason
// when not.
std::optional<Finding> ProbeImage(const SharedBytes& bytes) {
    if (Gdiplus::SniffImageFormat(bytes.span()) == Gdiplus::ImageFormat::Unknown) {
        return Finding{QStringLiteral("unknown-format"), -1, -1, -1,
                       QStringLiteral("format not recognised")};
    }
    Gdiplus::Status status = Gdiplus::Ok;
    const auto native = Gdiplus::NativeImage::FromBytes(bytes, &status);
    if (!native) {
        return Finding{QStringLiteral("undecodable"), -1, -1, -1,
                       QStringLiteral("does not decode (header unreadable or out of bounds)")};
    }
    const QSize probe = native->DecodeSizeFor(QSizeF(kProbeSide, kProbeSide));
    if (native->PixelsAt(probe).isNull()) {
        return Finding{QStringLiteral("undecodable"), -1, -1, -1,
                       QStringLiteral("does not decode (%1, %2x%3)")
                           .arg(QLatin1String(Gdiplus::QtFormatName(native->Format())))
                           .arg(native->Size().width())
                           .arg(native->Size().height())};
    }
    return std::nullopt;
}

void CheckSlotImages(int slot, const qxv::SlotRecord& record, bool hasPayload,
                     std::vector<Finding>& findings) {
    const std::vector<std::uint64_t>& listed = record.listedSizes;
    const std::vector<qxv::ImageSpan>& stored = record.images;
    if (listed.size() > static_cast<std::size_t>(qxv::kMaxImagesPerSlot)) {
        findings.push_back({QStringLiteral("too-many-images"), slot, -1, -1,
                            QStringLiteral("%1 images listed; the viewer holds the first %2")
                                .arg(listed.size())
                                .arg(qxv::kMaxImagesPerSlot)});
    }
    // The walker keeps a prefix of the listed images: it stops at the limit or at the end of
    // the file, so image k of the list is stored[k] while k is within what it kept.
    const std::size_t held = std::min(listed.size(), std::size_t{qxv::kMaxImagesPerSlot});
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
    for (std::size_t k = 0; k < record.imageBytes.size(); ++k) {
        if (std::optional<Finding> finding = ProbeImage(record.imageBytes[k])) {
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
    return a.x < right(b) && b.x < right(a) && a.y < bottom(b) && b.y < bottom(a);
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
        if (IsShown(records, i) && !HasArea(rect)) {
            findings.push_back({QStringLiteral("empty-rectangle"), i, -1, -1,
                                QStringLiteral("shown, but its rectangle %1;%2;%3;%4 takes no "
                                               "space")
                                    .arg(rect.x)
                                    .arg(rect.y)
                                    .arg(rect.cx)
                                    .arg(rect.cy)});
        }
    }
    for (int i = 0; i < qxv::kSlotCount; ++i) {
        const qxv::QxvRect& a = records.slotRecords[static_cast<std::size_t>(i)].rect;
        for (int j = i + 1; IsShown(records, i) && HasArea(a) && j < qxv::kSlotCount; ++j) {
            const qxv::QxvRect& b = records.slotRecords[static_cast<std::size_t>(j)].rect;
            if (IsShown(records, j) && HasArea(b) && Overlap(a, b)) {
                findings.push_back({QStringLiteral("overlap"), i, -1, j,
                                    QStringLiteral("shown rectangle overlaps slot %1's").arg(j)});
            }
        }
    }
}

std::vector<Finding> CheckFile(const qxv::FileRecords& records) {
    std::vector<Finding> findings;
    if (!records.payloadOffset) {
        findings.push_back({QStringLiteral("no-marker"), -1, -1, -1,
                            QStringLiteral("no <<END>> marker: the file holds no images")});
    }
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        CheckSlotImages(slot, records.slotRecords[static_cast<std::size_t>(slot)],
                        records.payloadOffset.has_value(), findings);
    }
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

QByteArray FindingsAsText(const std::vector<Finding>& findings) {
    QString text;
    for (const Finding& finding : findings) {
        text += Place(finding) + QStringLiteral(": ") + finding.message + QLatin1Char('\n');
    }
    return text.toUtf8();
}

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
    return QJsonDocument(QJsonObject{{"file", fileName}, {"findings", list}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

int Check(const QString& fileName, bool json) {
    const CFileStatut::Path path(QFile::encodeName(fileName).toStdString());
    Gdiplus::DecodeCache::Instance().SetBudget(kProbeCacheBudget);
    // Refused decodes are expected here, and each becomes a finding.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    const qxv::LoadResult loaded = qxv::LoadFile(path, qxv::LoadScope::HeaderAndImages);
    if (!loaded.Loaded()) {
        loaded.error.ReportError();
        return kUnreadable;
    }
    const std::vector<Finding> findings = CheckFile(loaded.records);
    WriteBytes(stdout, json ? FindingsAsJson(fileName, findings) : FindingsAsText(findings));
    return findings.empty() ? kClean : kFindings;
}

} // namespace

int RunCheck(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists what is wrong or suspicious in a QXV file, one finding a line."));
    parser.addHelpOption();
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("print the findings as JSON."));
    parser.addOption(jsonOption);
    parser.addPositionalArgument(QStringLiteral("check"), QStringLiteral("the subcommand"));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the QXV file"));
    if (!parser.parse(arguments)) {
        return Usage(parser, parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        WriteBytes(stdout, parser.helpText().toUtf8());
        return kClean;
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) {
        return Usage(parser, QStringLiteral("check takes one FILE."));
    }
    return Check(args[1], parser.isSet(jsonOption));
}

} // namespace qxvtool
