#pragma once

// Test support: builds QXV files (the viewer never writes one), the literal header scan that
// the indexed reader is checked against, and radiograph-like JPEGs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qxvtest {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return m_path / name;
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

Bytes Utf16Le(std::u16string_view text);
// `size` bytes that differ from one blob to another (a counter mixed with the seed).
Bytes Blob(std::size_t size, std::uint8_t seed);
// The CRC of PNG chunks (ISO 3309), bit by bit: fixtures are tiny.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);
void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
Bytes ReadBytes(const std::filesystem::path& path);

// A QXV file from header lines and image blobs: the byte-order mark alone on the first line,
// each header line ended by CR LF, the marker "<<END>>", then the blobs back to back.
class QxvWriter {
public:
    QxvWriter() = default;
    QxvWriter(std::initializer_list<std::u16string_view> lines) { Lines(lines); }

    // One header line, verbatim (no line break: the writer adds it).
    QxvWriter& Line(std::u16string_view line);
    QxvWriter& Lines(std::initializer_list<std::u16string_view> lines);
    // "name=value".
    QxvWriter& Key(std::u16string_view name, std::u16string_view value);
    // Bytes appended to the payload.
    QxvWriter& Payload(std::span<const std::uint8_t> blob);

    // Variants for malformed files.
    QxvWriter& LineBreak(std::u16string_view lineBreak); // default CR LF
    QxvWriter& NoByteOrderMark();
    QxvWriter& NoMarker();

    Bytes Build() const;
    void Save(const std::filesystem::path& path) const;

private:
    std::vector<std::u16string> m_lines;
    Bytes m_payload;
    std::u16string m_lineBreak = u"\r\n";
    bool m_byteOrderMark = true;
    bool m_marker = true;
};

// The header lookup done literally, as the file format describes it, for comparison with the
// indexed reader: the file's bytes with two zero bytes added, read as UTF-16LE units; the first
// "<<END>>" before the first U+0000 unit ends the text; then every lookup splits the text into
// lines at LF, trims them and scans them all.
class LiteralHeader {
public:
    explicit LiteralHeader(std::span<const std::uint8_t> file);
    std::u16string KeyValue(std::u16string_view section, std::u16string_view key) const;

private:
    std::u16string m_text;
};

// A QXV file whose header runs past `units` UTF-16 units before any marker: "[FMS]",
// "Visible=1", then long filler lines.
void WriteHeaderLongerThan(const std::filesystem::path& path, std::size_t units);

// A grayscale radiograph-like JPEG: teeth with enamel, dentin and canals over trabecular bone,
// film grain and vignetting. `arch` draws two rows of teeth (bitewing, panoramic), else one.
Bytes MakeRadiographJpeg(int width, int height, std::uint32_t seed, int teeth, bool arch,
                         int quality = 88);

// A 32-bit BMP stored top-down (negative height) with BI_BITFIELDS masks, as many writers
// produce it: the upper half of the picture topRgb, the lower half bottomRgb (0xRRGGBB). With
// v5Header the masks, an alpha mask among them, sit in a BITMAPV5HEADER and every pixel is
// opaque; otherwise the three colour masks follow a BITMAPINFOHEADER.
Bytes MakeTopDownBitfieldsBmp(int width, int height, std::uint32_t topRgb, std::uint32_t bottomRgb,
                              bool v5Header = false);

} // namespace qxvtest
