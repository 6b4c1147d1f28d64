#include "PngReader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace Gdiplus {

namespace {

constexpr std::size_t kSignatureLength = 8;
constexpr std::size_t kChunkOverhead = 12; // length, type, CRC
constexpr std::uint8_t kColorTypeRgb = 2;

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

struct MemorySource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->position) {
        png_error(png, "data ends early");
    }
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

// libpng's own handlers print to standard error; a bad picture is reported by a null image.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Runs one step of libpng under its error jump. The step and this frame hold no object with a
// destructor, so a jump back here skips none.
template <typename Step> bool Guarded(png_structp png, const Step& step) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    step();
    return true;
}

class ReadSession {
public:
    ReadSession()
        : m_png(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning)),
          m_info(m_png != nullptr ? png_create_info_struct(m_png) : nullptr) {}
    ~ReadSession() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

    bool Usable() const { return m_png != nullptr && m_info != nullptr; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png;
    png_infop m_info;
};

// Asks libpng for 8-bit BGRA rows (ARGB32 in memory on a little-endian machine, and its
// byte-swapped equivalent otherwise), whatever the stored type.
void RequestArgb32(png_structp png, png_infop info) {
    png_set_expand(png); // palette to RGB, low grey depths to 8 bits, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        png_set_bgr(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

} // namespace

bool PngNeedsLibpng(std::span<const std::uint8_t> png) {
    // IHDR comes first: its bit depth and colour type sit 8 and 9 bytes into its data.
    constexpr std::size_t kIhdrData = kSignatureLength + 8;
    if (png.size() < kIhdrData + 13 || std::memcmp(png.data() + kSignatureLength + 4, "IHDR", 4)) {
        return false;
    }
    if (png[kIhdrData + 8] != 16 || png[kIhdrData + 9] != kColorTypeRgb) {
        return false;
    }
    std::size_t position = kSignatureLength;
    while (png.size() - position >= kChunkOverhead) {
        const std::uint32_t length = ReadBigEndian32(png.data() + position);
        const std::uint8_t* type = png.data() + position + 4;
        if (std::memcmp(type, "tRNS", 4) == 0) {
            return true;
        }
        if (std::memcmp(type, "IDAT", 4) == 0 || length > png.size() - position - kChunkOverhead) {
            return false;
        }
        position += kChunkOverhead + length;
    }
    return false;
}

QImage DecodePngWithLibpng(std::span<const std::uint8_t> png, std::int64_t maxBytes) {
    ReadSession session;
    if (!session.Usable()) {
        return {};
    }
    MemorySource source{png.data(), png.size(), 0};
    png_structp p = session.png();
    png_infop info = session.info();
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    const bool header = Guarded(p, [&] {
        png_set_read_fn(p, &source, ReadFromMemory);
        png_read_info(p, info);
        width = png_get_image_width(p, info);
        height = png_get_image_height(p, info);
        RequestArgb32(p, info);
    });
    if (!header || width == 0 || height == 0 || std::int64_t{width} * height * 4 > maxBytes ||
        png_get_rowbytes(p, info) != std::size_t{width} * 4) {
        return {};
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (image.isNull()) {
        return {};
    }
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = image.scanLine(static_cast<int>(y));
    }
    png_bytepp rowPointers = rows.data();
    if (!Guarded(p, [&] { png_read_image(p, rowPointers); })) {
        return {};
    }
    return image;
}

} // namespace Gdiplus
