/*
 * Rewrites a PDF that Qt wrote so that chosen pages carry the program's own stored pictures
 * instead of Qt's re-encoded ones. QtPdf reads the single cross-reference table and finds each
 * page's image objects, and LargestImage picks the page's picture. StoredImageObject turns the
 * NativeImage into an image object: a suitable JPEG as it is, 16-bit grey at full depth, anything
 * else as 8-bit Flate data with an alpha soft mask. WithStoredImages then writes every object
 * again in file order, with replaced ones swapped in and new mask objects appended, followed by a
 * fresh cross-reference table and trailer. A PDF that does not parse gives nullopt, and a picture
 * whose page or image cannot be found or encoded is skipped.
 */
#include "PdfStoredImages.h"

#include "GrayLevels.h"
#include "ImageSniffer.h"
#include "NativeImage.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <map>
#include <span>

namespace qxvtool {

namespace {

// ---- Reading the PDF Qt wrote: one classic cross-reference table, plain object dictionaries ----

struct ObjectRef {
    int number = 0;
};

// Holds a reference to the bytes, not a copy, so the QByteArray must outlive the parser. The
// offset map only has in-use entries.
class QtPdf {
public:
    explicit QtPdf(const QByteArray& pdf) : m_pdf(pdf) {}

    bool Parse() {
        const qsizetype startxref = m_pdf.lastIndexOf("startxref");
        if (startxref < 0) {
            return false;
        }
        // 9 is the length of "startxref"; the next 24 bytes hold the offset on its own line, so
        // "\n1234\n%%EOF" trimmed and split gives 1234.
        m_xrefAt =
            m_pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong();
        if (m_xrefAt <= 0 || m_xrefAt >= m_pdf.size() || !m_pdf.mid(m_xrefAt).startsWith("xref")) {
            return false;
        }
        // Skips the "xref" line; a subsection header such as "0 12" must start at object 0 and
        // gives 12 entries.
        qsizetype at = m_pdf.indexOf('\n', m_xrefAt) + 1;
        const QList<QByteArray> section =
            m_pdf.mid(at, 32).split('\n').value(0).trimmed().split(' ');
        if (section.size() != 2 || section[0] != "0") {
            return false;
        }
        const int count = section[1].toInt();
        at = m_pdf.indexOf('\n', at) + 1;
        // An entry is 20 bytes, "oooooooooo ggggg n" plus a two-byte end of line, so the first 10
        // bytes are the offset and byte 17 the type letter.
        constexpr int kEntryLength = 20;
        // qsizetype keeps count * 20 from overflowing int; a table running past the end of the
        // file fails the parse.
        if (count <= 0 || at + qsizetype{count} * kEntryLength > m_pdf.size()) {
            return false;
        }
        for (int number = 0; number < count; ++number) {
            const QByteArray entry = m_pdf.mid(at + qsizetype{number} * kEntryLength, kEntryLength);
            // Free ('f') entries get no offset, so Dictionary returns nothing for them and the
            // rewrite does not copy them.
            if (entry.size() == kEntryLength && entry[17] == 'n') {
                m_offsets[number] = entry.left(10).toLongLong();
            }
        }
        m_size = count;
        // Searching from the entries onward finds the trailer after this table.
        const QByteArray trailer = m_pdf.mid(m_pdf.indexOf("trailer", at));
        m_root = Reference(trailer, "/Root");
        m_info = Reference(trailer, "/Info");
        return m_root > 0 && m_offsets.contains(m_root);
    }

    // The text of an object, from "N 0 obj" to its "endobj" (or its stream's start).
    QByteArray Dictionary(int number) const {
        const auto found = m_offsets.find(number);
        if (found == m_offsets.end()) {
            return {};
        }
        const qsizetype start = found->second;
        // Cutting at "stream" when it comes before "endobj" keeps a stream's binary data out of
        // the returned text.
        qsizetype end = m_pdf.indexOf("endobj", start);
        const qsizetype stream = m_pdf.indexOf("stream", start);
        if (stream >= 0 && (end < 0 || stream < end)) {
            end = stream;
        }
        return end < 0 ? QByteArray() : m_pdf.mid(start, end - start);
    }

    // The first "key N 0 R" gives N; no match gives 0, which every caller treats as none.
    static int Reference(const QByteArray& text, const char* key) {
        const QRegularExpression pattern(QLatin1String(key) +
                                         QStringLiteral("\\s+(\\d+)\\s+0\\s+R"));
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }

    // "/Width 640" gives 640; no match gives 0, so an image without sizes gets area 0.
    static int Number(const QByteArray& text, const char* key) {
        const QRegularExpression pattern(QLatin1String(key) + QStringLiteral("\\s+(\\d+)"));
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }

    static std::vector<int> References(const QByteArray& text) {
        std::vector<int> numbers;
        const QRegularExpression pattern(QStringLiteral("(\\d+)\\s+0\\s+R"));
        for (const QRegularExpressionMatch& match :
             pattern.globalMatch(QString::fromLatin1(text))) {
            numbers.push_back(match.captured(1).toInt());
        }
        return numbers;
    }

    // The page objects in order.
    std::vector<int> Pages() const {
        // Root leads to its /Pages object; the references between the first '[' after /Kids and
        // the next ']' are returned in order, and the caller indexes them by pageIndex.
        const QByteArray pages = Dictionary(Reference(Dictionary(m_root), "/Pages"));
        const qsizetype kids = pages.indexOf("/Kids");
        if (kids < 0) {
            return {};
        }
        const qsizetype open = pages.indexOf('[', kids);
        const qsizetype close = pages.indexOf(']', open);
        return open < 0 || close < 0 ? std::vector<int>()
                                     : References(pages.mid(open, close - open));
    }

    // The image objects a page draws.
    std::vector<int> PageImages(int page) const {
        // Resources are followed only as a reference; the references between the first "<<" after
        // /XObject and the next ">>" are the page's XObjects.
        const QByteArray resources = Dictionary(Reference(Dictionary(page), "/Resources"));
        const qsizetype xobjects = resources.indexOf("/XObject");
        if (xobjects < 0) {
            return {};
        }
        const qsizetype open = resources.indexOf("<<", xobjects);
        const qsizetype close = resources.indexOf(">>", open);
        return open < 0 || close < 0 ? std::vector<int>()
                                     : References(resources.mid(open, close - open));
    }

    const QByteArray& Bytes() const { return m_pdf; }
    const std::map<int, qint64>& Offsets() const { return m_offsets; }
    qint64 XrefAt() const { return m_xrefAt; }
    int Size() const { return m_size; }
    int Root() const { return m_root; }
    int Info() const { return m_info; }

private:
    const QByteArray& m_pdf;
    std::map<int, qint64> m_offsets;
    qint64 m_xrefAt = 0;
    int m_size = 0;
    int m_root = 0;
    int m_info = 0;
};

// ---- The stored pictures as image objects ----

struct ImageObject {
    QByteArray dictionary; // without Length, Filter and SMask
    QByteArray filter;
    QByteArray data;
    std::optional<QByteArray> softMask; // 8-bit alpha, Flate-compressed
    // Written as /Width and /Height of the image and of its soft mask alike.
    QSize size;
};

// qCompress puts four bytes of uncompressed length first; dropping them leaves the zlib stream
// that /FlateDecode reads.
QByteArray Flate(const QByteArray& raw) {
    return qCompress(raw, 6).mid(4); // qCompress puts the length first, then a zlib stream
}

// A JPEG the PDF can carry as it is: baseline or extended sequential, 8-bit, grey or YCbCr.
std::optional<ImageObject> StoredJpeg(std::span<const std::uint8_t> jpeg) {
    // Starts past the two-byte start marker. Each segment length counts its own two bytes but not
    // the marker, so FF C0 00 11 means 17, and the next marker lies 19 bytes on.
    std::size_t at = 2;
    int adobeTransform = -1;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size()) {
            return std::nullopt;
        }
        const std::uint8_t* segment = jpeg.data() + at + 4;
        // In an APP14 "Adobe" segment, byte 11 is the transform flag; 0 means the three components
        // are not YCbCr.
        if (marker == 0xEE && length >= 14 && std::equal(segment, segment + 5, "Adobe")) {
            adobeTransform = segment[11];
        }
        // The data of a start-of-frame segment holds precision, then height and width as 16-bit
        // big-endian values, then the component count.
        if ((marker == 0xC0 || marker == 0xC1) && length >= 8) {
            const int precision = segment[0];
            const int height = segment[1] << 8 | segment[2];
            const int width = segment[3] << 8 | segment[4];
            const int components = segment[5];
            if (precision != 8 || width == 0 || height == 0 ||
                (components != 1 && components != 3)) {
                return std::nullopt;
            }
            ImageObject object;
            object.size = QSize(width, height);
            object.dictionary = QByteArray("/ColorSpace ") +
                                (components == 1 ? "/DeviceGray" : "/DeviceRGB") +
                                " /BitsPerComponent 8";
            // DecodeParms is written only when an Adobe segment came before the frame header.
            if (components == 3 && adobeTransform >= 0) {
                object.dictionary += " /DecodeParms << /ColorTransform " +
                                     QByteArray::number(adobeTransform == 0 ? 0 : 1) + " >>";
            }
            object.filter = "/DCTDecode";
            object.data = QByteArray(reinterpret_cast<const char*>(jpeg.data()),
                                     static_cast<qsizetype>(jpeg.size()));
            return object;
        }
        // 0xC4, 0xC8 and 0xCC are not frame headers and are walked past; reaching the scan (0xDA)
        // first means no SOF0 or SOF1 was found.
        if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
             marker != 0xCC) ||
            marker == 0xDA) {
            return std::nullopt; // progressive, lossless or arithmetic-coded; or no frame
        }
        at += 2 + length;
    }
    // Running off the data or meeting a byte other than 0xFF also refuses, and the caller then
    // decodes the picture instead.
    return std::nullopt;
}

// A 16-bit grey picture at its full depth, stretched as the viewer shows it: the bits it uses
// spread over the 16 (a 10-bit picture's 1023 becomes 65535). Every stored value keeps a value
// of its own, so nothing is lost; a decode range would do the same, but PDF readers apply it
// after cutting the samples to 8 bits.
ImageObject Gray16(const QImage& image) {
    std::uint16_t largest = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
        largest = std::max(largest, *std::max_element(row, row + image.width()));
    }
    // The largest sample sets the bits in use: 1023 has bit width 10, so full is 1023. An all-zero
    // picture gives full 0 and writes zeros.
    const std::uint32_t full = (std::uint32_t{1} << std::bit_width(largest)) - 1;
    QByteArray raw;
    raw.reserve(qsizetype{image.width()} * image.height() * 2);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Rounded scaling; with full 1023, the sample 512 gives (33553920 + 511) / 1023 =
            // 32800. A 16-bit sample times 65535 plus full / 2 stays below 2^32.
            const std::uint32_t value = full == 0 ? 0 : (row[x] * 65535u + full / 2) / full;
            // High byte first, the order PDF gives 16-bit samples.
            raw.append(static_cast<char>(value >> 8));
            raw.append(static_cast<char>(value & 0xFF));
        }
    }
    ImageObject object;
    object.size = image.size();
    object.dictionary = "/ColorSpace /DeviceGray /BitsPerComponent 16";
    object.filter = "/FlateDecode";
    object.data = Flate(raw);
    return object;
}

// Any other picture: its 8-bit pixels as the viewer decodes them, grey or RGB, with its alpha
// as a soft mask when it has any.
ImageObject Lossless(const QImage& decoded) {
    // A first pass over every pixel decides grey and opaque; the second writes 1 or 3 bytes per
    // pixel, and alpha bytes only when some pixel is not fully opaque.
    const QImage image = decoded.convertToFormat(QImage::Format_ARGB32);
    bool gray = true;
    bool opaque = true;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            gray = gray && qRed(row[x]) == qGreen(row[x]) && qGreen(row[x]) == qBlue(row[x]);
            opaque = opaque && qAlpha(row[x]) == 255;
        }
    }
    QByteArray raw;
    QByteArray alpha;
    raw.reserve(qsizetype{image.width()} * image.height() * (gray ? 1 : 3));
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            raw.append(static_cast<char>(qRed(row[x])));
            if (!gray) {
                raw.append(static_cast<char>(qGreen(row[x])));
                raw.append(static_cast<char>(qBlue(row[x])));
            }
            if (!opaque) {
                alpha.append(static_cast<char>(qAlpha(row[x])));
            }
        }
    }
    ImageObject object;
    object.size = image.size();
    object.dictionary =
        QByteArray("/ColorSpace ") + (gray ? "/DeviceGray" : "/DeviceRGB") + " /BitsPerComponent 8";
    object.filter = "/FlateDecode";
    object.data = Flate(raw);
    if (!opaque) {
        object.softMask = Flate(alpha);
    }
    return object;
}

std::optional<ImageObject> StoredImageObject(const Gdiplus::NativeImage& image) {
    // A JPEG that StoredJpeg refuses falls through to the decoded paths below.
    if (image.Format() == Gdiplus::ImageFormat::Jpeg) {
        const SharedBytes bytes = image.Bytes();
        if (std::optional<ImageObject> jpeg = StoredJpeg(bytes.span())) {
            return jpeg;
        }
    }
    const QImage stored = image.DecodeStored();
    if (stored.isNull()) {
        return std::nullopt; // Qt's own drawing stays
    }
    if (stored.format() == QImage::Format_Grayscale16) {
        return Gray16(stored);
    }
    return Lossless(stored);
}

// /Length is the data's byte count; the newline before endstream is outside it. A softMask of 0
// writes no /SMask.
QByteArray ImageStream(int number, const QByteArray& dictionary, const QByteArray& filter,
                       const QByteArray& data, const QSize& size, int softMask) {
    QByteArray text = QByteArray::number(number) + " 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n" +
                      "/Width " + QByteArray::number(size.width()) + "\n/Height " +
                      QByteArray::number(size.height()) + "\n" + dictionary + "\n";
    if (softMask > 0) {
        text += "/SMask " + QByteArray::number(softMask) + " 0 R\n";
    }
    text += "/Filter " + filter + "\n/Length " + QByteArray::number(data.size()) +
            "\n>>\nstream\n" + data + "\nendstream\nendobj\n";
    return text;
}

// The page's picture: the largest image it draws (a badge is far smaller).
int LargestImage(const QtPdf& pdf, const std::vector<int>& images) {
    // Only XObjects whose dictionary says /Subtype /Image count; areas are compared in 64 bits,
    // the first of equal areas wins, and no image gives 0.
    int best = 0;
    qint64 bestArea = -1;
    for (const int number : images) {
        const QByteArray dictionary = pdf.Dictionary(number);
        if (!dictionary.contains("/Subtype /Image")) {
            continue;
        }
        const qint64 area =
            qint64{QtPdf::Number(dictionary, "/Width")} * QtPdf::Number(dictionary, "/Height");
        if (area > bestArea) {
            best = number;
            bestArea = area;
        }
    }
    return best;
}

} // namespace

std::optional<QByteArray> WithStoredImages(const QByteArray& bytes,
                                           const std::vector<PagePicture>& pictures) {
    QtPdf pdf(bytes);
    if (!pdf.Parse()) {
        return std::nullopt;
    }
    const std::vector<int> pages = pdf.Pages();
    // New objects are numbered from the old table's size upward, past every existing entry.
    int nextNumber = pdf.Size();
    std::map<int, QByteArray> replaced; // object number: its new text
    for (const PagePicture& picture : pictures) {
        if (picture.pageIndex < 0 || picture.pageIndex >= static_cast<int>(pages.size()) ||
            !picture.image) {
            continue;
        }
        const int target =
            LargestImage(pdf, pdf.PageImages(pages[static_cast<std::size_t>(picture.pageIndex)]));
        // An image object already replaced for an earlier picture keeps that first replacement.
        if (target == 0 || replaced.contains(target)) {
            continue;
        }
        const std::optional<ImageObject> object = StoredImageObject(*picture.image);
        if (!object) {
            continue;
        }
        // Qt's soft mask object, if any, carries the new one or becomes an unused 1x1 mask.
        const int oldMask = QtPdf::Reference(pdf.Dictionary(target), "/SMask");
        int mask = 0;
        if (object->softMask) {
            // Reusing Qt's mask number leaves the /SMask target valid; otherwise a new number is
            // taken and the object is appended after the copied ones.
            mask = oldMask > 0 ? oldMask : nextNumber++;
            replaced[mask] = ImageStream(mask, "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                         "/FlateDecode", *object->softMask, object->size, 0);
        } else if (oldMask > 0) {
            replaced[oldMask] =
                ImageStream(oldMask, "/ColorSpace /DeviceGray /BitsPerComponent 8", "/FlateDecode",
                            Flate(QByteArray(1, '\xFF')), QSize(1, 1), 0);
        }
        replaced[target] = ImageStream(target, object->dictionary, object->filter, object->data,
                                       object->size, mask);
    }

    // Every object in file order, each either copied or replaced; then the new ones.
    std::vector<std::pair<qint64, int>> order;
    for (const auto& [number, offset] : pdf.Offsets()) {
        order.emplace_back(offset, number);
    }
    // Sorting by offset lets each object's bytes run up to the next object's offset, and the last
    // one up to the old xref table.
    std::sort(order.begin(), order.end());
    if (order.empty()) {
        return std::nullopt;
    }
    // The header before the first object is copied as it is.
    QByteArray out = bytes.left(order.front().first);
    std::map<int, qint64> offsets;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto [offset, number] = order[i];
        const qint64 end = i + 1 < order.size() ? order[i + 1].first : pdf.XrefAt();
        offsets[number] = out.size();
        const auto found = replaced.find(number);
        out += found != replaced.end() ? found->second : bytes.mid(offset, end - offset);
    }
    // Only numbers absent from the old table are appended here, in ascending order since the map
    // is sorted.
    for (const auto& [number, text] : replaced) {
        if (!offsets.contains(number)) {
            offsets[number] = out.size();
            out += text;
        }
    }
    const qint64 xref = out.size();
    // The table lists nextNumber entries from 0; numbers with no offset are written as free. An
    // offset is padded to 10 digits, so 1234 becomes "0000001234 00000 n " plus newline, 20 bytes.
    out += "xref\n0 " + QByteArray::number(nextNumber) + "\n0000000000 65535 f \n";
    for (int number = 1; number < nextNumber; ++number) {
        const auto found = offsets.find(number);
        out += found != offsets.end()
                   ? QByteArray::number(found->second).rightJustified(10, '0') + " 00000 n \n"
                   : QByteArray("0000000000 65535 f \n");
    }
    // Only /Size, /Info and /Root are written into the new trailer.
    out += "trailer\n<<\n/Size " + QByteArray::number(nextNumber) + "\n";
    if (pdf.Info() > 0) {
        out += "/Info " + QByteArray::number(pdf.Info()) + " 0 R\n";
    }
    out += "/Root " + QByteArray::number(pdf.Root()) + " 0 R\n>>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace qxvtool
