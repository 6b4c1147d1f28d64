#pragma once

// What a load takes from a QXV file, as plain values: the view's masks, background and viewer
// slot, and for every slot its alert flag, label, rectangle, text and the bytes of its images.
// The viewer's loader and `qxv info` both go through these operations, so they agree.

#include "CFileStatut.h"
#include "QxvFormat.h"
#include "QxvPayload.h"
#include "SharedBytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qxv {

struct ViewValues {
    std::int64_t qwTextMask = 0;         // "TText"
    std::int64_t qwVisibleMask = 0;      // "Visible"
    std::uint32_t crBack = kDefaultBack; // "Back": low 32 bits, or light grey when empty
    std::int32_t nViewerSlot = -1;       // "TypeFluo": -1 when empty; not range-checked
};

// The view-wide values, in the loader's order: "TText", "Visible", "Back", "TypeFluo".
ViewValues ReadViewValues(CFileStatut& reader, const CFileStatut::Path& path);

struct SlotRecord {
    bool bAlert = false;     // "[ALERTS]" "Box<n>=1", and only while the viewer slot is 0 or more
    std::u16string strLabel; // "Lib<n>=", else the label built from "Loc<n>="
    QxvRect rect;            // "Pos<n>="
    std::u16string strText;  // "[COMMENT]" "Box<n>=", TAB pairs as CR LF
    std::vector<ImageSpan> images; // the bytes of each stored image, in list order
    // Every non-zero size of "ImgSize<n>", in list order, also those past the slot's limit:
    // images[k] was listed as listedSizes[k] bytes (the stored images are a prefix).
    std::vector<std::uint64_t> listedSizes;
    // Filled by a load of the images' bytes (LoadScope::HeaderAndImages): the bytes of
    // images[k]; empty otherwise.
    std::vector<SharedBytes> imageBytes;

    // Whether stored image k holds all the bytes its list gives it (not cut by the file's end).
    bool ImageComplete(std::size_t k) const {
        return k < images.size() && k < listedSizes.size() && images[k].size == listedSizes[k];
    }
};

// One slot, in the loader's order: alert, size list, label, rectangle, text, images. Call it for
// slots 0 to 63 in order with the same walker.
SlotRecord ReadSlotRecord(CFileStatut& reader, const CFileStatut::Path& path, int slot,
                          std::int32_t viewerSlot, PayloadWalker& walker);

struct FileRecords {
    ViewValues view;
    std::optional<std::uint64_t> payloadOffset;
    std::array<SlotRecord, kSlotCount> slotRecords; // by slot number
    std::uint64_t fileLength = 0;                   // the length the payload walk took
    // Where the walk ended: the payload offset plus every listed size (saturating); bytes from
    // here to fileLength belong to no image.
    std::uint64_t walkEnd = 0;
};

// The records of every slot: the header through `reader` (which reads `path` on its first
// lookup unless it holds a header already), the image ranges from the payload's start and the
// file's length. No byte of the payload is read.
FileRecords ReadFileRecords(CFileStatut& reader, const CFileStatut::Path& path,
                            std::optional<std::uint64_t> payloadOffset, std::uint64_t fileLength);
// The same, for a file whose bytes are all in memory.
FileRecords ReadFileRecords(CFileStatut& reader, const CFileStatut::Path& path,
                            std::span<const std::uint8_t> file);

// Whether bit `slot` of a slot mask is set (slot 63 is the sign bit).
constexpr bool MaskHasSlot(std::int64_t mask, int slot) {
    return ((static_cast<std::uint64_t>(mask) >> slot) & 1u) != 0;
}

} // namespace qxv
