#pragma once

// What a load takes from a QXV file, as plain values: the view's masks, background and viewer
// slot, and for every slot its alert flag, label, rectangle, text and the bytes of its images.
// The viewer's loader and `qxv info` both go through these operations, so they agree.

#include "CFileStatut.h"
#include "QxvFormat.h"
#include "QxvPayload.h"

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
};

// One slot, in the loader's order: alert, size list, label, rectangle, text, images. Call it for
// slots 0 to 63 in order with the same walker.
SlotRecord ReadSlotRecord(CFileStatut& reader, const CFileStatut::Path& path, int slot,
                          std::int32_t viewerSlot, PayloadWalker& walker);

struct FileRecords {
    ViewValues view;
    std::optional<std::uint64_t> payloadOffset;
    std::array<SlotRecord, kSlotCount> slotRecords; // by slot number
};

// The whole load: the header through `reader` (which reads `path` on its first lookup), the
// payload from `file`, the file's bytes.
FileRecords ReadFileRecords(CFileStatut& reader, const CFileStatut::Path& path,
                            std::span<const std::uint8_t> file);

// Whether bit `slot` of a slot mask is set (slot 63 is the sign bit).
constexpr bool MaskHasSlot(std::int64_t mask, int slot) {
    return ((static_cast<std::uint64_t>(mask) >> slot) & 1u) != 0;
}

} // namespace qxv
