#include "QxvWriter.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>

namespace qxvtest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qxv-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

Bytes Utf16Le(std::u16string_view text) {
    Bytes bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

Bytes Blob(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
    }
    return bytes;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QxvWriter& QxvWriter::Line(std::u16string_view line) {
    m_lines.emplace_back(line);
    return *this;
}

QxvWriter& QxvWriter::Lines(std::initializer_list<std::u16string_view> lines) {
    for (const std::u16string_view line : lines) {
        Line(line);
    }
    return *this;
}

QxvWriter& QxvWriter::Key(std::u16string_view name, std::u16string_view value) {
    std::u16string line(name);
    line += u'=';
    line += value;
    return Line(line);
}

QxvWriter& QxvWriter::Payload(std::span<const std::uint8_t> blob) {
    m_payload.insert(m_payload.end(), blob.begin(), blob.end());
    return *this;
}

QxvWriter& QxvWriter::LineBreak(std::u16string_view lineBreak) {
    m_lineBreak = lineBreak;
    return *this;
}

QxvWriter& QxvWriter::NoByteOrderMark() {
    m_byteOrderMark = false;
    return *this;
}

QxvWriter& QxvWriter::NoMarker() {
    m_marker = false;
    return *this;
}

Bytes QxvWriter::Build() const {
    std::u16string text;
    if (m_byteOrderMark) {
        text += u'\uFEFF';
        text += m_lineBreak;
    }
    for (const std::u16string& line : m_lines) {
        text += line;
        text += m_lineBreak;
    }
    if (m_marker) {
        text += u"<<END>>";
    }
    Bytes bytes = Utf16Le(text);
    bytes.insert(bytes.end(), m_payload.begin(), m_payload.end());
    return bytes;
}

void QxvWriter::Save(const std::filesystem::path& path) const {
    WriteBytes(path, Build());
}

namespace {

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameNoCase(std::u16string_view a, std::u16string_view b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

LiteralHeader::LiteralHeader(std::span<const std::uint8_t> file) {
    Bytes padded(file.begin(), file.end());
    padded.push_back(0);
    padded.push_back(0);
    std::u16string units;
    for (std::size_t i = 0; i + 1 < padded.size(); i += 2) {
        units.push_back(static_cast<char16_t>(padded[i] | (padded[i + 1] << 8)));
    }
    units.resize(std::min(units.size(), units.find(u'\0')));
    const std::size_t marker = units.find(u"<<END>>");
    if (marker != std::u16string::npos) {
        units.resize(marker);
    }
    m_text = units;
}

std::u16string LiteralHeader::KeyValue(std::u16string_view section, std::u16string_view key) const {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t stop = m_text.find(u'\n', start);
        std::u16string line = m_text.substr(
            start, stop == std::u16string::npos ? std::u16string::npos : stop - start);
        while (!line.empty() && IsSpace(line.back())) {
            line.pop_back();
        }
        std::size_t lead = 0;
        while (lead < line.size() && IsSpace(line[lead])) {
            ++lead;
        }
        lines.push_back(line.substr(lead));
        if (stop == std::u16string::npos) {
            break;
        }
        start = stop + 1;
    }

    std::u16string result;
    std::size_t j = 0;
    while (j < lines.size()) {
        const std::u16string& line = lines[j];
        if (line.empty() || line.size() != section.size() ||
            !SameNoCase(line, section, section.size())) {
            ++j;
            continue;
        }
        ++j;
        while (j < lines.size() && !(!lines[j].empty() && lines[j][0] == u'[')) {
            const std::u16string& candidate = lines[j];
            if (!candidate.empty() && candidate.size() >= key.size() &&
                SameNoCase(candidate, key, key.size())) {
                result = candidate.substr(key.size());
            }
            ++j;
        }
    }
    return result;
}

namespace {

// Small deterministic generator (xorshift32).
struct Random {
    std::uint32_t state;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double Uniform() { return (Next() & 0xFFFFFF) / double(0x1000000); }
};

// Smooth value noise on a coarse grid.
class ValueNoise {
public:
    ValueNoise(int cellsX, int cellsY, Random& random) : m_w(cellsX + 2), m_h(cellsY + 2) {
        m_values.resize(static_cast<std::size_t>(m_w * m_h));
        for (double& v : m_values) {
            v = random.Uniform();
        }
    }
    double At(double x, double y) const { // x, y in cells
        const int ix = static_cast<int>(x);
        const int iy = static_cast<int>(y);
        const double fx = x - ix;
        const double fy = y - iy;
        const double sx = fx * fx * (3 - 2 * fx);
        const double sy = fy * fy * (3 - 2 * fy);
        auto v = [&](int cx, int cy) {
            return m_values[static_cast<std::size_t>(std::clamp(cy, 0, m_h - 1) * m_w +
                                                     std::clamp(cx, 0, m_w - 1))];
        };
        const double top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * sx;
        const double bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * sx;
        return top + (bottom - top) * sy;
    }

private:
    int m_w;
    int m_h;
    std::vector<double> m_values;
};

struct Tooth {
    double cx;     // centre, pixels
    double crownY; // the biting edge
    double rootY;  // the apex
    double width;  // at the crown
    bool filling;
};

} // namespace

Bytes MakeRadiographJpeg(int width, int height, std::uint32_t seed, int teeth, bool arch,
                         int quality) {
    Random random{seed * 2654435761u + 12345u};
    const ValueNoise bone(width / 40 + 1, height / 40 + 1, random);
    const ValueNoise fine(width / 8 + 1, height / 8 + 1, random);

    std::vector<Tooth> rows;
    const int rowCount = arch ? 2 : 1;
    for (int row = 0; row < rowCount; ++row) {
        for (int t = 0; t < teeth; ++t) {
            const double slot = double(width) / teeth;
            Tooth tooth;
            tooth.cx = slot * (t + 0.5) + (random.Uniform() - 0.5) * slot * 0.15;
            tooth.width = slot * (0.70 + 0.15 * random.Uniform());
            tooth.filling = random.Uniform() < 0.12;
            const double sag = arch ? 0.06 * height * std::pow((tooth.cx / width - 0.5) * 2, 2) : 0;
            if (!arch) {
                tooth.crownY = height * (0.08 + 0.04 * random.Uniform());
                tooth.rootY = height * (0.88 + 0.06 * random.Uniform());
            } else if (row == 0) { // upper teeth: crowns at the middle, roots up
                tooth.crownY = height * 0.49 - sag;
                tooth.rootY = height * (0.08 + 0.05 * random.Uniform()) - sag;
            } else {
                tooth.crownY = height * 0.51 - sag;
                tooth.rootY = height * (0.92 - 0.05 * random.Uniform()) - sag;
            }
            rows.push_back(tooth);
        }
    }

    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            double value = 55 + 45 * bone.At(x / 40.0, y / 40.0) + 25 * fine.At(x / 8.0, y / 8.0);
            for (const Tooth& tooth : rows) {
                const double span = tooth.rootY - tooth.crownY;
                const double t = (y - tooth.crownY) / span; // 0 at the crown, 1 at the apex
                if (t < 0 || t > 1) {
                    continue;
                }
                const double full = tooth.width * 0.5;
                double half;
                if (t < 0.08) { // rounded cusps
                    const double u = (0.08 - t) / 0.08;
                    half = full * std::sqrt(std::max(0.0, 1 - u * u));
                } else if (t < 0.32) { // crown, slightly bulging
                    half = full * (1 + 0.06 * std::sin(3.14159 * (t - 0.08) / 0.24));
                } else { // root, tapering to the apex
                    half = full * (1 - 0.82 * std::pow((t - 0.32) / 0.68, 0.8));
                }
                const double dx = std::abs(x - tooth.cx);
                if (t > 0.3 && dx > half && dx < half + 7) {
                    value += dx < half + 3 ? -22 : 18; // ligament space, then lamina dura
                    continue;
                }
                if (dx > half) {
                    continue;
                }
                const double edge = 1 - std::pow(dx / half, 6);
                const double enamel = std::clamp((0.27 - t) / 0.08, 0.0, 1.0);
                double tissue = 165 + 50 * enamel;
                const double canal =
                    full * (t < 0.45 ? 0.26 - 0.3 * std::max(0.0, t - 0.3) : 0.1 * (1.1 - t));
                if (t > 0.14 && dx < canal) {
                    tissue = 100 + 30 * (dx / canal); // pulp chamber and canal
                }
                if (tooth.filling && t < 0.2 && dx < half * 0.6) {
                    tissue = 250; // metal restoration
                }
                value = value * (1 - edge) + tissue * edge;
            }
            const double vx = (x - width * 0.5) / (width * 0.5);
            const double vy = (y - height * 0.5) / (height * 0.5);
            value *= 1 - 0.25 * (vx * vx + vy * vy) * 0.5; // vignetting
            value += (random.Uniform() - 0.5) * 14;        // grain
            line[x] = static_cast<uchar>(std::clamp(value, 0.0, 255.0));
        }
    }

    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        throw std::runtime_error("JPEG encoding failed: " + writer.errorString().toStdString());
    }
    return Bytes(encoded.begin(), encoded.end());
}

namespace {
void AppendLittleEndian(Bytes& bytes, std::uint32_t value, int size = 4) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}
} // namespace

Bytes MakeTopDownBitfieldsBmp(int width, int height, std::uint32_t topRgb, std::uint32_t bottomRgb,
                              bool v5Header) {
    constexpr std::uint32_t kFileHeaderSize = 14;
    constexpr std::uint32_t kBitfields = 3;
    const std::uint32_t infoSize = v5Header ? 124 : 40;
    const std::uint32_t masksAfterHeader = v5Header ? 0 : 12;
    const std::uint32_t pixelOffset = kFileHeaderSize + infoSize + masksAfterHeader;
    const std::uint32_t pixelBytes =
        static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4;
    const std::uint32_t alpha = v5Header ? 0xFF000000u : 0;

    Bytes bmp{'B', 'M'};
    AppendLittleEndian(bmp, pixelOffset + pixelBytes);
    AppendLittleEndian(bmp, 0);
    AppendLittleEndian(bmp, pixelOffset);
    AppendLittleEndian(bmp, infoSize);
    AppendLittleEndian(bmp, static_cast<std::uint32_t>(width));
    AppendLittleEndian(bmp, static_cast<std::uint32_t>(-height)); // top-down
    AppendLittleEndian(bmp, 1, 2);                                // planes
    AppendLittleEndian(bmp, 32, 2);                               // bits per pixel
    AppendLittleEndian(bmp, kBitfields);
    AppendLittleEndian(bmp, pixelBytes);
    AppendLittleEndian(bmp, 2835); // 72 dots per inch
    AppendLittleEndian(bmp, 2835);
    AppendLittleEndian(bmp, 0); // colours used
    AppendLittleEndian(bmp, 0); // important colours
    AppendLittleEndian(bmp, 0x00FF0000u);
    AppendLittleEndian(bmp, 0x0000FF00u);
    AppendLittleEndian(bmp, 0x000000FFu);
    if (v5Header) {
        AppendLittleEndian(bmp, alpha);
        AppendLittleEndian(bmp, 0x73524742u);      // 'sRGB' colour space
        bmp.resize(kFileHeaderSize + infoSize, 0); // end points, gamma, intent, profile
    }
    for (int y = 0; y < height; ++y) {
        const std::uint32_t rgb = y < height / 2 ? topRgb : bottomRgb;
        for (int x = 0; x < width; ++x) {
            AppendLittleEndian(bmp, alpha | (rgb & 0xFFFFFFu));
        }
    }
    return bmp;
}

void WriteHeaderLongerThan(const std::filesystem::path& path, std::size_t units) {
    QxvWriter writer{u"[FMS]", u"Visible=1"};
    const std::u16string filler(4000, u'x');
    // Each line takes its units and a CR LF.
    for (std::size_t written = 0; written <= units; written += filler.size() + 2) {
        writer.Line(filler);
    }
    writer.Save(path);
}

} // namespace qxvtest
