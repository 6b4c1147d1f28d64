/*
 * Finds where the payload starts, turns each slot's listed sizes into byte ranges clipped to the
 * file's length, and reads a whole file into one shared buffer. FindPayloadOffset gives the walker
 * its starting point. The walker's position is the only state carried from one TakeSlot call to
 * the next, so slots must be given in slot order for later slots to land on their own bytes.
 * ReadWholeFile checks the length against kMaxFileBytes before it allocates anything, and reports
 * each failure as a CFileException.
 */
#include "QxvPayload.h"

#include "CFile.h"
#include "CFileException.h"

#include <cerrno>
#include <new>

namespace qxv {

std::optional<std::uint64_t> FindPayloadOffset(std::span<const std::uint8_t> file) {
    const std::size_t units = file.size() / 2;
    auto unitAt = [&](std::size_t i) {
        // Each unit is little-endian: bytes b0 b1 give b0 + 256·b1. An odd trailing byte is never
        // part of a unit, because units is the size divided by 2.
        return static_cast<char16_t>(file[2 * i] | (file[2 * i + 1] << 8));
    };
    // Only even byte offsets are tried. When the file has fewer units than the marker, the loop
    // does not run and the result is nothing.
    for (std::size_t i = 0; i + kMarker.size() <= units; ++i) {
        std::size_t k = 0;
        while (k < kMarker.size() && unitAt(i + k) == kMarker[k]) {
            ++k;
        }
        if (k == kMarker.size()) {
            // A marker that starts at unit i starts at byte 2i. For example, a marker at unit 5
            // gives 10 + kMarkerBytes.
            return 2 * i + kMarkerBytes;
        }
    }
    return std::nullopt;
}

PayloadWalker::PayloadWalker(std::span<const std::uint8_t> file)
    : PayloadWalker(FindPayloadOffset(file), file.size()) {}

PayloadWalker::PayloadWalker(std::optional<std::uint64_t> payloadOffset, std::uint64_t fileSize)
    : m_fileSize(fileSize), m_payloadOffset(payloadOffset),
      m_position(m_payloadOffset.value_or(0)) {}

std::vector<ImageSpan> PayloadWalker::TakeSlot(std::u16string_view sizeList) {
    std::vector<ImageSpan> images;
    // Without a marker, every slot gets no images and the position stays at 0.
    if (!m_payloadOffset) {
        return images;
    }
    ForEachListItem(sizeList, [&](std::u16string_view item) {
        const std::uint64_t size = ReadByteCount(item);
        if (size == 0) {
            return;
        }
        // For example, with fileSize 100, position 90 and size 30, the slot stores {90, 10} and
        // the position moves to 120. The next size is then not stored, since 120 is not below 100,
        // but it still advances the position.
        if (images.size() < static_cast<std::size_t>(kMaxImagesPerSlot) &&
            m_position < m_fileSize) {
            images.push_back({m_position, std::min(size, m_fileSize - m_position)});
        }
        m_position = m_position > UINT64_MAX - size ? UINT64_MAX : m_position + size;
    });
    return images;
}

std::shared_ptr<const SharedBytes::Buffer> ReadWholeFile(const std::filesystem::path& path) {
    CFile file(path, CFile::modeRead);
    const std::uint64_t length = file.GetLength();
    if (length > kMaxFileBytes) {
        // The limit is checked before the buffer is made, so no allocation is ever sized beyond
        // it.
        throw CFileException(CFileException::genericException, EFBIG, path);
    }
    std::shared_ptr<SharedBytes::Buffer> bytes;
    try {
        bytes = std::make_shared<SharedBytes::Buffer>(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        throw CFileException(CFileException::genericException, ENOMEM, path);
    }
    file.SeekToBegin();
    // The buffer shrinks to the count that Read returns, so a file that became shorter after
    // GetLength gives a shorter buffer.
    bytes->resize(file.Read(bytes->data(), bytes->size()));
    file.Close();
    return bytes;
}

} // namespace qxv
