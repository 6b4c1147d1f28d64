/*
 * Turns the records of a QXV file into DICOM Secondary Capture instances in memory. ConvertRecords
 * reads each slot's location codes from the header and hashes everything that goes into the
 * instances into the name that every UID is derived from. It then makes one series per slot that
 * holds pictures, one instance per usable picture, and an optional layout instance. PixelsOf
 * either keeps JPEG bytes as they are or decodes the picture the way the viewer does. NewInstance
 * fills the shared attributes, and PutPixels adds the pixels and answers the transfer syntax.
 */
#include "DicomConvert.h"

#include "DicomLocation.h"
#include "DicomUid.h"
#include "ImageSniffer.h"
#include "JpegFrame.h"
#include "NativeImage.h"
#include "QxvFormat.h"

#include "DicomLogging.h"

#include "dcmtk/config/osconfig.h" // first of DCMTK's headers

#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcpxitem.h"
#include "dcmtk/dcmdata/dcuid.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDate>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <variant>

namespace qxvdicom {

namespace {

constexpr char kSecondaryCaptureClass[] = UID_SecondaryCaptureImageStorage;
constexpr char kJpegBaseline[] = UID_JPEGProcess1TransferSyntax;
constexpr char kJpegExtended[] = UID_JPEGProcess2_4TransferSyntax;
constexpr char kExplicitLittle[] = UID_LittleEndianExplicitTransferSyntax;
// Slot series are numbered slot + 1, that is 1 to kSlotCount, so the layout series takes the next
// number and never collides with them.
constexpr int kLayoutSeriesNumber = qxv::kSlotCount + 1;
// Lengths of the value representations used for texts from the file.
constexpr int kLongStringBytes = 64;
// LongText counts this limit in QString units after the line ends have become CR LF.
constexpr int kLongTextChars = 10240;

// A text from the file as UTF-8, with lone surrogates replaced.
std::string Utf8(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
        }
    }
    return text.toStdString();
}

// char16_t and QChar are both 16-bit units, so the header text is reinterpreted unit for unit
// without conversion.
QString FromHeader(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// A one-line value (LO): no control character, no backslash (it separates values), at most
// 64 bytes cut at a character boundary.
std::string LongString(const QString& text) {
    QString line;
    for (const QChar c : text) {
        // Tabs and line ends are control characters too, so they become spaces before the trim.
        line += c == QLatin1Char('\\') ? QChar(u'/') : c.unicode() < 0x20 ? QChar(u' ') : c;
    }
    line = line.trimmed();
    std::string bytes = Utf8(line);
    if (bytes.size() > kLongStringBytes) {
        std::size_t cut = kLongStringBytes;
        // A continuation byte (10xxxxxx) at the cut means a character started earlier, so the cut
        // steps back to that character's lead byte. For example, 63 ASCII bytes followed by a
        // two-byte "é" in bytes 63 and 64: bytes[64] is a continuation byte, so the cut falls to
        // 63 and the "é" is dropped.
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        bytes.resize(cut);
    }
    return bytes;
}

// A multi-line value (LT): lines end with CR LF; at most 10240 characters.
std::string LongText(QString text) {
    // Existing CR LF pairs are first reduced to LF, so the second replacement does not double
    // them.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return Utf8(text.left(kLongTextChars));
}

void Put(DcmItem& item, const DcmTagKey& tag, const std::string& value) {
    item.putAndInsertString(tag, value.c_str());
}

// ---- Pixels -------------------------------------------------------------------------------

struct EncapsulatedJpeg {
    // The frame header supplies the rows, columns and components for the pixel module. The JPEG
    // bytes are not held here; PutPixels receives them separately.
    JpegFrame frame;
    const char* transferSyntax;
};

// bytes8 holds 8-bit grey, one byte per pixel, or RGB, three interleaved bytes per pixel. words16
// is filled only for 16-bit grey. Either way there is no row padding.
struct DecodedPixels {
    int rows = 0;
    int columns = 0;
    int samples = 1;
    int bitsAllocated = 8;
    std::vector<std::uint8_t> bytes8;
    std::vector<std::uint16_t> words16;
    int usedBits = 0; // 16-bit grey: the bit width of the largest value
    // Set when the source was a JPEG, so decoded pixels still record lossy compression.
    bool lossyOrigin = false;
};

using Pixels = std::variant<EncapsulatedJpeg, DecodedPixels, QString>;

// The decode the viewer makes of the bytes, at full size, as stored (no EXIF turn).
std::variant<QImage, QString> DecodeAsViewer(const SharedBytes& bytes) {
    Gdiplus::Status status = Gdiplus::Ok;
    // NativeImage only checks the header and names the format. The Qt reader is then forced to
    // that format, and setDecideFormatFromContent(false) keeps it from guessing another.
    const auto native = Gdiplus::NativeImage::FromBytes(bytes, &status);
    if (!native) {
        return status == Gdiplus::UnknownImageFormat
                   ? QStringLiteral("not a picture format the viewer reads")
                   : QStringLiteral("its header cannot be read or its size is invalid");
    }
    // fromRawData does not copy, which works because bytes outlives the buffer and the reader
    // within this call.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, Gdiplus::QtFormatName(native->Format()));
    reader.setDecideFormatFromContent(false);
    // The EXIF orientation is ignored, so rows and columns stay as the file stores them.
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return QStringLiteral("the picture cannot be decoded: %1").arg(reader.errorString());
    }
    return image;
}

// Indexed and mono images count as grey only when the colour table is all grey and has no alpha.
// Every other format, 16-bit grey aside, takes the colour path even if its pixels happen to be
// grey.
bool IsGrey(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return true;
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return !image.hasAlphaChannel() && image.allGray();
    default:
        return false;
    }
}

DecodedPixels ToDicomPixels(const QImage& decoded, std::uint32_t background, bool lossyOrigin) {
    DecodedPixels pixels;
    pixels.rows = decoded.height();
    pixels.columns = decoded.width();
    pixels.lossyOrigin = lossyOrigin;
    const auto width = static_cast<std::size_t>(decoded.width());
    // 16-bit grey stays at 16 bits. Rows are copied one by one because a scan line may hold
    // padding beyond width words. The largest value sets usedBits; for example, 4095 has a bit
    // width of 12.
    if (decoded.format() == QImage::Format_Grayscale16) {
        pixels.bitsAllocated = 16;
        pixels.words16.reserve(width * static_cast<std::size_t>(decoded.height()));
        std::uint16_t largest = 0;
        for (int y = 0; y < decoded.height(); ++y) {
            const auto* row = reinterpret_cast<const std::uint16_t*>(decoded.constScanLine(y));
            pixels.words16.insert(pixels.words16.end(), row, row + width);
            largest = std::max(largest, *std::max_element(row, row + width));
        }
        pixels.usedBits = std::bit_width(largest);
        return pixels;
    }
    if (IsGrey(decoded)) {
        const QImage grey = decoded.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y) {
            const std::uint8_t* row = grey.constScanLine(y);
            pixels.bytes8.insert(pixels.bytes8.end(), row, row + width);
        }
        return pixels;
    }
    QImage colour = decoded;
    // The background keeps red in its low byte. For example, 0x00FF8000 fills red 0x00, green 0x80
    // and blue 0xFF.
    if (decoded.hasAlphaChannel()) {
        // What the viewer shows: the picture over the tile's background.
        colour = QImage(decoded.size(), QImage::Format_RGB32);
        colour.fill(QColor(static_cast<int>(background & 0xFF),
                           static_cast<int>((background >> 8) & 0xFF),
                           static_cast<int>((background >> 16) & 0xFF)));
        QPainter painter(&colour);
        painter.drawImage(0, 0, decoded);
    }
    // RGB888 stores R, G, B in byte order, three bytes per pixel with no alpha, which matches
    // planar configuration 0.
    colour = colour.convertToFormat(QImage::Format_RGB888);
    pixels.samples = 3;
    for (int y = 0; y < colour.height(); ++y) {
        const std::uint8_t* row = colour.constScanLine(y);
        pixels.bytes8.insert(pixels.bytes8.end(), row, row + 3 * width);
    }
    return pixels;
}

Pixels PixelsOf(const SharedBytes& bytes, std::uint32_t background) {
    // When the frame header cannot be read, framed stays false. The picture is then decoded like
    // any other but is still marked lossy, because isJpeg holds.
    const bool isJpeg = Gdiplus::SniffImageFormat(bytes.span()) == Gdiplus::ImageFormat::Jpeg;
    JpegFrame frame;
    bool framed = false;
    if (isJpeg) {
        if (const std::optional<JpegFrame> read = ReadJpegFrame(bytes.span())) {
            frame = *read;
            framed = true;
        }
    }
    // Whatever travels must be a picture the viewer shows.
    std::variant<QImage, QString> decoded = DecodeAsViewer(bytes);
    if (const QString* problem = std::get_if<QString>(&decoded)) {
        return *problem;
    }
    // Rows and columns are 16-bit numbers in DICOM.
    constexpr int kLargestSide = 65535;
    const QImage& picture = std::get<QImage>(decoded);
    if (picture.width() > kLargestSide || picture.height() > kLargestSide) {
        return QStringLiteral("%1 x %2 pixels: DICOM holds at most %3 rows and columns")
            .arg(picture.width())
            .arg(picture.height())
            .arg(kLargestSide);
    }
    // Bytes are kept only for 8-bit precision with one or three components and a baseline or
    // extended sequential process. Any other precision, component count or process falls back to
    // decoded pixels.
    if (framed && frame.precision == 8 && (frame.components == 1 || frame.components == 3)) {
        if (frame.process == JpegProcess::Baseline) {
            return EncapsulatedJpeg{frame, kJpegBaseline};
        }
        if (frame.process == JpegProcess::ExtendedSequential) {
            return EncapsulatedJpeg{frame, kJpegExtended};
        }
    }
    return ToDicomPixels(picture, background, isJpeg);
}

// One component is grey. Three components are RGB when frame.adobeUntransformed is set, otherwise
// YBR_FULL, or YBR_FULL_422 when the frame is subsampled.
const char* JpegPhotometric(const JpegFrame& frame) {
    if (frame.components == 1) {
        return "MONOCHROME2";
    }
    if (frame.adobeUntransformed) {
        return "RGB";
    }
    return frame.subsampled ? "YBR_FULL_422" : "YBR_FULL";
}

// Every stored bit is used, values are unsigned, and the high bit is one below bitsAllocated. For
// example, 16 gives BitsStored 16 and HighBit 15. Planar configuration 0 (interleaved) is written
// only for colour.
void PutImagePixel(DcmItem& item, int rows, int columns, int samples, const char* photometric,
                   int bitsAllocated) {
    item.putAndInsertUint16(DCM_SamplesPerPixel, static_cast<Uint16>(samples));
    Put(item, DCM_PhotometricInterpretation, photometric);
    item.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(rows));
    item.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(columns));
    item.putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(bitsAllocated));
    item.putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(bitsAllocated));
    item.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(bitsAllocated - 1));
    item.putAndInsertUint16(DCM_PixelRepresentation, 0);
    if (samples > 1) {
        item.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    }
}

// The pixel module and pixel data; answers the transfer syntax the instance is written in.
const char* PutPixels(DcmDataset& dataset, const Pixels& pixels, const SharedBytes& bytes) {
    if (const auto* jpeg = std::get_if<EncapsulatedJpeg>(&pixels)) {
        PutImagePixel(dataset, jpeg->frame.height, jpeg->frame.width, jpeg->frame.components,
                      JpegPhotometric(jpeg->frame), 8);
        Put(dataset, DCM_LossyImageCompression, "01");
        Put(dataset, DCM_LossyImageCompressionMethod, "ISO_10918_1");
        // The first item is left empty as the basic offset table, which DICOM allows. Fragment
        // size 0 stores the bytes as one fragment.
        auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
        sequence->insert(new DcmPixelItem(DCM_PixelItemTag)); // empty offset table
        DcmOffsetList offsets;
        // One fragment holding the bytes exactly as the file stores them.
        sequence->storeCompressedFrame(offsets, const_cast<Uint8*>(bytes.data()),
                                       static_cast<Uint32>(bytes.size()), 0);
        auto* pixelData = new DcmPixelData(DCM_PixelData);
        // The pixel data's original representation is the JPEG transfer syntax itself. The
        // sequence and the pixel data, made with new, are handed to DCMTK, which takes them over.
        pixelData->putOriginalRepresentation(DcmXfer(jpeg->transferSyntax).getXfer(), nullptr,
                                             sequence);
        dataset.insert(pixelData);
        return jpeg->transferSyntax;
    }
    const auto& decoded = std::get<DecodedPixels>(pixels);
    const bool grey = decoded.samples == 1;
    PutImagePixel(dataset, decoded.rows, decoded.columns, decoded.samples,
                  grey ? "MONOCHROME2" : "RGB", decoded.bitsAllocated);
    if (decoded.lossyOrigin) {
        Put(dataset, DCM_LossyImageCompression, "01");
        Put(dataset, DCM_LossyImageCompressionMethod, "ISO_10918_1");
    }
    if (decoded.bitsAllocated == 16) {
        // Shown as the viewer shows it: the bits the values use spread over the display.
        const int used = std::max(decoded.usedBits, 1);
        const long range = 1L << used;
        Put(dataset, DCM_WindowCenter, std::to_string(range / 2));
        Put(dataset, DCM_WindowWidth, std::to_string(range));
        dataset.putAndInsertUint16Array(DCM_PixelData, decoded.words16.data(),
                                        static_cast<unsigned long>(decoded.words16.size()));
    } else {
        dataset.putAndInsertUint8Array(DCM_PixelData, decoded.bytes8.data(),
                                       static_cast<unsigned long>(decoded.bytes8.size()));
    }
    // Decoded pixels are always written in explicit little endian.
    return kExplicitLittle;
}

// ---- Modules ------------------------------------------------------------------------------

struct StudyValues {
    std::string studyUid;
    QByteArray uidName; // the name every UID of the study is made from
    std::string fileSetFolder;
    QString textBoxes; // the texts of the shown text boxes, which belong to the whole study
};

void PutPatientAndStudy(DcmDataset& dataset, const Identity& identity, const StudyValues& study) {
    // ISO_IR 192 declares UTF-8, the encoding Utf8 and LongString produce for every text from the
    // file.
    Put(dataset, DCM_SpecificCharacterSet, "ISO_IR 192");
    Put(dataset, DCM_PatientName, Utf8(identity.patientName));
    Put(dataset, DCM_PatientID, Utf8(identity.patientId));
    Put(dataset, DCM_PatientBirthDate, Utf8(identity.birthDate));
    Put(dataset, DCM_PatientSex, Utf8(identity.sex));
    Put(dataset, DCM_StudyInstanceUID, study.studyUid);
    Put(dataset, DCM_StudyDate, Utf8(identity.studyDate));
    Put(dataset, DCM_StudyTime, "");
    Put(dataset, DCM_ReferringPhysicianName, Utf8(identity.referring));
    // The converter names the study as it names its folder (no date or number is known).
    Put(dataset, DCM_StudyID, study.fileSetFolder);
    Put(dataset, DCM_AccessionNumber, Utf8(identity.accession));
}

void PutTeeth(DcmDataset& dataset, const std::vector<Tooth>& teeth) {
    // Item i of the sequence is found or made for tooth i. A tooth whose item cannot be made is
    // left out without a report.
    for (std::size_t i = 0; i < teeth.size(); ++i) {
        DcmItem* item = nullptr;
        if (dataset
                .findOrCreateSequenceItem(DCM_PrimaryAnatomicStructureSequence, item,
                                          static_cast<long>(i))
                .good()) {
            Put(*item, DCM_CodeValue, teeth[i].code);
            Put(*item, DCM_CodingSchemeDesignator, "SRT");
            Put(*item, DCM_CodeMeaning, teeth[i].meaning);
        }
    }
}

struct SeriesValues {
    std::string seriesUid;
    int seriesNumber = 0;
    const char* modality = "OT";
    std::string description;
    std::vector<Tooth> teeth;
};

std::shared_ptr<DcmFileFormat> NewInstance(const ConvertOptions& options, const StudyValues& study,
                                           const SeriesValues& series,
                                           const std::string& instanceUid, int instanceNumber,
                                           const char* conversionType) {
    // Holds the attributes every instance of the study shares. ConvertRecords passes "DI" for
    // pictures and "WSD" for the layout as the conversion type. Empty values are written where the
    // attribute must be present but its value is unknown.
    auto file = std::make_shared<DcmFileFormat>();
    DcmDataset& dataset = *file->getDataset();
    PutPatientAndStudy(dataset, options.identity, study);
    Put(dataset, DCM_SOPClassUID, kSecondaryCaptureClass);
    Put(dataset, DCM_SOPInstanceUID, instanceUid);
    Put(dataset, DCM_Modality, series.modality);
    Put(dataset, DCM_SeriesInstanceUID, series.seriesUid);
    Put(dataset, DCM_SeriesNumber, std::to_string(series.seriesNumber));
    // Unknown: a jaw is no paired body part, and the file does not say which side a picture
    // shows.
    Put(dataset, DCM_Laterality, "");
    if (!series.description.empty()) {
        Put(dataset, DCM_SeriesDescription, series.description);
    }
    Put(dataset, DCM_Manufacturer, "");
    Put(dataset, DCM_ConversionType, conversionType);
    Put(dataset, DCM_SecondaryCaptureDeviceManufacturer, "QXV Reader");
    Put(dataset, DCM_SecondaryCaptureDeviceSoftwareVersions, Utf8(options.programVersion));
    Put(dataset, DCM_InstanceNumber, std::to_string(instanceNumber));
    Put(dataset, DCM_PatientOrientation, "");
    Put(dataset, DCM_ContentDate, "");
    Put(dataset, DCM_ContentTime, "");
    Put(dataset, DCM_ImageType, "DERIVED\\SECONDARY");
    PutTeeth(dataset, series.teeth);
    return file;
}

// The text boxes of the shown text slots, in slot order.
QString TextBoxes(const qxv::FileRecords& records) {
    // A slot's text counts only when the slot is in both the text mask and the visible mask and
    // its text is not empty. Texts are joined with a blank line between them.
    QStringList texts;
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        const qxv::SlotRecord& record = records.slotRecords[static_cast<std::size_t>(slot)];
        if (qxv::MaskHasSlot(records.view.qwTextMask, slot) &&
            qxv::MaskHasSlot(records.view.qwVisibleMask, slot) && !record.strText.empty()) {
            texts.append(FromHeader(record.strText));
        }
    }
    return texts.join(QStringLiteral("\n\n"));
}

// What the UIDs are made from: everything of the file that goes into the instances.
QByteArray ContentDigest(const qxv::FileRecords& records, std::span<const std::int32_t> codes) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Numbers enter as the 8 bytes of an int64 in the machine's own byte order. Texts and pictures
    // are preceded by their lengths, so "ab" + "c" and "a" + "bc" give different digests. The same
    // content therefore always yields the same UIDs.
    auto addNumber = [&](std::int64_t n) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&n), sizeof n));
    };
    auto addText = [&](const std::u16string& text) {
        addNumber(static_cast<std::int64_t>(text.size()));
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.data()),
                                    static_cast<qsizetype>(text.size() * 2)));
    };
    addNumber(records.view.qwTextMask);
    addNumber(records.view.qwVisibleMask);
    addNumber(records.view.crBack);
    addNumber(records.view.nViewerSlot);
    for (const std::int32_t code : codes) {
        addNumber(code);
    }
    for (const qxv::SlotRecord& record : records.slotRecords) {
        addNumber(record.bAlert);
        addText(record.strLabel);
        addText(record.strText);
        addNumber(record.rect.x);
        addNumber(record.rect.y);
        addNumber(record.rect.cx);
        addNumber(record.rect.cy);
        addNumber(static_cast<std::int64_t>(record.imageBytes.size()));
        for (const SharedBytes& bytes : record.imageBytes) {
            addNumber(static_cast<std::int64_t>(bytes.size()));
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<qsizetype>(bytes.size())));
        }
    }
    return hash.result();
}

// "Q" plus the first seven upper-case hex digits of the SHA-1 of the study UID gives eight
// characters, the DICOM limit for a file ID component.
std::string FolderName(const std::string& studyUid) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(studyUid), QCryptographicHash::Sha1);
    return "Q" + hash.toHex().toUpper().left(7).toStdString();
}

// Only 0 to 9 gain a leading zero; for example, 7 gives "07", while 123 stays "123".
std::string TwoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// For example, image 0 of slot 3 is named "<uidName>/image/3/0". The study omits a and b, so it
// ends in "/study/0/0".
QByteArray UidName(const StudyValues& study, const char* what, int a = 0, int b = 0) {
    return study.uidName + QByteArray("/") + what + '/' + QByteArray::number(a) + '/' +
           QByteArray::number(b);
}

} // namespace

QString Instance::Name() const {
    // A negative slot names the layout instance.
    return slot < 0 ? QStringLiteral("layout")
                    : QStringLiteral("slot %1 image %2").arg(slot).arg(index);
}

// Answers the first problem found as a message for the user, or an empty string when every field
// fits. Lengths are counted in QString units.
QString CheckIdentity(const Identity& identity) {
    struct Field {
        const char* option;
        const QString& value;
        int maxChars;
    };
    const Field fields[] = {
        {"--patient-name", identity.patientName, 64},
        {"--patient-id", identity.patientId, 64},
        {"--accession", identity.accession, 16},
        {"--referring", identity.referring, 64},
    };
    for (const Field& field : fields) {
        if (field.value.size() > field.maxChars) {
            return QStringLiteral("%1 takes at most %2 characters.")
                .arg(QLatin1String(field.option))
                .arg(field.maxChars);
        }
        for (const QChar c : field.value) {
            if (c.unicode() < 0x20 || c == QLatin1Char('\\')) {
                return QStringLiteral("%1 may not hold a control character or a backslash.")
                    .arg(QLatin1String(field.option));
            }
        }
    }
    // An empty date passes. Any other date must parse exactly as yyyyMMdd and name a real calendar
    // day.
    for (const auto& [option, date] : {std::pair{"--birth-date", identity.birthDate},
                                       std::pair{"--study-date", identity.studyDate}}) {
        if (!date.isEmpty() && !QDate::fromString(date, QStringLiteral("yyyyMMdd")).isValid()) {
            return QStringLiteral("%1 takes a date as YYYYMMDD.").arg(QLatin1String(option));
        }
    }
    if (!identity.sex.isEmpty() && identity.sex != QLatin1String("M") &&
        identity.sex != QLatin1String("F") && identity.sex != QLatin1String("O")) {
        return QStringLiteral("--sex takes M, F or O.");
    }
    return QString();
}

Conversion ConvertRecords(const qxv::FileRecords& records, CFileStatut& header,
                          const std::filesystem::path& path, const ConvertOptions& options) {
    SilenceToolkitLog();
    std::array<std::vector<std::int32_t>, qxv::kSlotCount> slotCodes;
    std::vector<std::int32_t> allCodes;
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        // For example, slot 3 reads the key "Loc3=" from the [FMS] section. allCodes gathers the
        // codes in slot order so that the digest covers them.
        const std::u16string key = u"Loc" + qxv::DecimalText(slot) + u"=";
        slotCodes[static_cast<std::size_t>(slot)] =
            ReadLocationCodes(header.GetKeyValue(path, u"[FMS]", key));
        allCodes.insert(allCodes.end(), slotCodes[static_cast<std::size_t>(slot)].begin(),
                        slotCodes[static_cast<std::size_t>(slot)].end());
    }
    StudyValues study;
    // With newUids, a random salt placed before the digest makes every run give new UIDs; without
    // it, the same content gives the same UIDs.
    study.uidName = (options.newUids ? RandomSalt() : QByteArray()) +
                    "qxv-study:" + ContentDigest(records, allCodes).toHex();
    study.studyUid = UidFromName(UidName(study, "study"));
    study.fileSetFolder = FolderName(study.studyUid);
    study.textBoxes = TextBoxes(records);

    Conversion conversion;
    conversion.studyUid = study.studyUid;
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        const qxv::SlotRecord& record = records.slotRecords[static_cast<std::size_t>(slot)];
        // A slot without pictures gets no series. Series numbers stay slot + 1, so the numbering
        // can have gaps.
        if (record.imageBytes.empty()) {
            continue;
        }
        const std::vector<std::int32_t>& codes = slotCodes[static_cast<std::size_t>(slot)];
        SeriesValues series;
        series.seriesUid = UidFromName(UidName(study, "series", slot));
        series.seriesNumber = slot + 1;
        series.modality = ModalityOf(AcquisitionOf(codes));
        series.description = LongString(FromHeader(record.strLabel));
        series.teeth = TeethOf(codes);
        for (std::size_t k = 0; k < record.imageBytes.size(); ++k) {
            const int index = static_cast<int>(k);
            const Pixels pixels = PixelsOf(record.imageBytes[k], records.view.crBack);
            if (const QString* problem = std::get_if<QString>(&pixels)) {
                // A skipped picture keeps its index, so the instance numbers (index + 1) and file
                // IDs of later pictures keep their places and may show gaps.
                conversion.skipped.push_back({slot, index, *problem});
                continue;
            }
            Instance instance;
            instance.slot = slot;
            instance.index = index;
            instance.sopClassUid = kSecondaryCaptureClass;
            instance.sopInstanceUid = UidFromName(UidName(study, "image", slot, index));
            instance.file =
                NewInstance(options, study, series, instance.sopInstanceUid, index + 1, "DI");
            DcmDataset& dataset = *instance.file->getDataset();
            QStringList comments;
            if (record.bAlert) {
                comments.append(QStringLiteral("Alert: the slot is flagged."));
            }
            if (!record.ImageComplete(k)) {
                comments.append(QStringLiteral("The file holds this picture only in part."));
            }
            if (!study.textBoxes.isEmpty()) {
                comments.append(study.textBoxes);
            }
            if (!comments.isEmpty()) {
                Put(dataset, DCM_ImageComments, LongText(comments.join(QLatin1Char('\n'))));
            }
            // The pixels go in before updateOriginalXfer, so the dataset's recorded transfer
            // syntax follows the pixel data just added.
            instance.transferSyntaxUid = PutPixels(dataset, pixels, record.imageBytes[k]);
            // For example, slot 3, image 0 gives "<folder>/S03/I00".
            instance.fileId =
                study.fileSetFolder + "/S" + TwoDigits(slot) + "/I" + TwoDigits(index);
            dataset.updateOriginalXfer();
            conversion.instances.push_back(std::move(instance));
        }
    }
    if (!options.layout.isNull()) {
        SeriesValues series;
        series.seriesUid = UidFromName(UidName(study, "layout-series"));
        series.seriesNumber = kLayoutSeriesNumber;
        series.description = "Layout";
        Instance instance;
        instance.sopClassUid = kSecondaryCaptureClass;
        // The layout's width and height are part of the UID name, so a layout of another size gets
        // a different UID.
        instance.sopInstanceUid =
            UidFromName(UidName(study, "layout", options.layout.width(), options.layout.height()));
        instance.file = NewInstance(options, study, series, instance.sopInstanceUid, 1, "WSD");
        if (!study.textBoxes.isEmpty()) {
            Put(*instance.file->getDataset(), DCM_ImageComments, LongText(study.textBoxes));
        }
        instance.transferSyntaxUid =
            PutPixels(*instance.file->getDataset(),
                      ToDicomPixels(options.layout.convertToFormat(QImage::Format_RGB32), 0, false),
                      SharedBytes());
        instance.fileId = study.fileSetFolder + "/LAYOUT/I00";
        instance.file->getDataset()->updateOriginalXfer();
        conversion.instances.push_back(std::move(instance));
    }
    return conversion;
}

} // namespace qxvdicom
