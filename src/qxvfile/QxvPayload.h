#pragma once

// The payload of a QXV file: the images of all 64 slots stored back to back after the first
// "<<END>>", slot 0 first, each slot's images in the order of its "ImgSize<n>" list.

#include "QxvFormat.h"
#include "SharedBytes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qxv {

// The bytes of one stored image: [offset, offset + size) lies within the file.
struct ImageSpan {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool operator==(const ImageSpan&) const = default;
};

// The byte just after the first "<<END>>" (searched as UTF-16LE units from byte 0, over the
// whole file), or nothing when the file holds no marker.
std::optional<std::uint64_t> FindPayloadOffset(std::span<const std::uint8_t> file);

// Walks the payload slot by slot. Give it each slot's size list in slot order, all 64 slots,
// visible or not: every listed size moves the position, so that later slots find their images.
//
// For each non-empty item of the list, read as the low 32 bits of a 64-bit number, size s:
// - s = 0: no image, the position stays;
// - otherwise the image is stored when the slot holds fewer than kMaxImagesPerSlot images and at
//   least one byte remains at the position; it takes s bytes, or the bytes that remain when
//   fewer do. Either way the position advances by s (it saturates, never wraps).
// A file without a marker has no payload: nothing is stored.
class PayloadWalker {
public:
    explicit PayloadWalker(std::span<const std::uint8_t> file);
    // The walk needs no byte of the payload: only where it starts (nothing for a file without
    // marker) and the file's length.
    PayloadWalker(std::optional<std::uint64_t> payloadOffset, std::uint64_t fileSize);

    std::vector<ImageSpan> TakeSlot(std::u16string_view sizeList);

    std::optional<std::uint64_t> PayloadOffset() const { return m_payloadOffset; }
    std::uint64_t Position() const { return m_position; }

private:
    std::uint64_t m_fileSize;
    std::optional<std::uint64_t> m_payloadOffset;
    std::uint64_t m_position;
};

// The largest file read whole: far beyond any real set of radiographs, yet a buffer the viewer
// can hold beside its decoded pictures. A larger file is refused before anything is allocated.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

// The whole file, read through the file class with modeRead. Throws CFileException when the file
// cannot be opened or read, is larger than kMaxFileBytes or its buffer cannot be allocated (the
// class library's generic file error, with EFBIG or ENOMEM, which RefusalOf tells apart).
std::shared_ptr<const SharedBytes::Buffer> ReadWholeFile(const std::filesystem::path& path);

} // namespace qxv
