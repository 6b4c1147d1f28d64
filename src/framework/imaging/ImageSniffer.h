#pragma once

// Recognising an encoded image from its first bytes, and checking a PNG's chunk list before a
// decoder sees it.

#include <cstdint>
#include <span>

namespace Gdiplus {

enum class ImageFormat { Unknown, Png, Jpeg, Bmp, Gif, Tiff, Ico };

// The format announced by the file's signature; Unknown for anything else (including formats
// Qt could read but the program never stores, so no other decoder ever sees these bytes).
ImageFormat SniffImageFormat(std::span<const std::uint8_t> bytes);

// The Qt image format name of a recognised format.
const char* QtFormatName(ImageFormat format);

// Walks a PNG's chunks from the signature to IEND (or to the end of the bytes): false when a
// chunk's declared length exceeds the PNG limit (2^31 - 1) or runs past the bytes that remain,
// or a chunk is cut short. Qt's PNG reader allocates whatever an ancillary chunk declares
// before it notices the data is missing, whatever the allocation limit, so such a file never
// reaches it.
bool PngChunksWithinBounds(std::span<const std::uint8_t> bytes);

} // namespace Gdiplus
