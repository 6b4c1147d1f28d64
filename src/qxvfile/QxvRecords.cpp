/*
 * Reads the view-wide values and one record per slot through the header reader. A single
 * PayloadWalker goes through all slots in slot order, so each slot's image ranges begin where the
 * sizes listed by earlier slots end. The in-memory overload only finds the marker and takes the
 * buffer's size, then does the same work. No payload byte is read here.
 */
#include "QxvRecords.h"

#include "LocationLabels.h"

namespace qxv {

ViewValues ReadViewValues(CFileStatut& reader, const CFileStatut::Path& path) {
    ViewValues values;
    values.qwTextMask = reader.GetFmsInt64(path, u"TText");
    values.qwVisibleMask = reader.GetFmsInt64(path, u"Visible");
    const std::u16string back = reader.GetFmsValue(path, u"Back");
    // A non-empty value keeps only its low 32 bits. For example, 0x100000010 becomes 0x10.
    values.crBack = back.empty()
                        ? kDefaultBack
                        : static_cast<std::uint32_t>(static_cast<std::uint64_t>(ReadInt64(back)));
    // A value of -1 means no viewer slot, and then no slot gets the alert flag.
    values.nViewerSlot = -1;
    const std::u16string viewer = reader.GetFmsValue(path, u"TypeFluo");
    if (!viewer.empty()) {
        values.nViewerSlot = ReadInt32(viewer);
    }
    return values;
}

SlotRecord ReadSlotRecord(CFileStatut& reader, const CFileStatut::Path& path, int slot,
                          std::int32_t viewerSlot, PayloadWalker& walker) {
    SlotRecord record;
    // The && short-circuits, so HasAlert is not consulted at all while the viewer slot is
    // negative.
    record.bAlert = viewerSlot >= 0 && reader.HasAlert(path, slot);
    // Read on the spot, while the reader holds the header.
    const std::u16string_view sizes =
        reader.GetKeyText(path, kFmsSection, NumberedKey(u"ImgSize", slot));
    record.strLabel = reader.GetLib(path, slot);
    if (record.strLabel.empty()) {
        // The label is built from the location only when "Lib<n>" gives an empty string.
        record.strLabel =
            BuildLocationLabel(reader.GetKeyText(path, kFmsSection, NumberedKey(u"Loc", slot)));
    }
    record.rect = reader.GetPos(path, slot, 0);
    record.strText = reader.GetCommentText(path, slot);
    // The walker runs for every slot, whether shown or not, so the position stays right for the
    // slots that follow.
    record.images = walker.TakeSlot(sizes);
    // This reads the same list the walker took, keeping each non-zero size even when it was not
    // stored. For example, "100,0,50" gives listedSizes {100, 50}, and images[k] pairs with
    // listedSizes[k].
    ForEachListItem(sizes, [&](std::u16string_view item) {
        if (const std::uint32_t size = ReadByteCount(item); size != 0) {
            record.listedSizes.push_back(size);
        }
    });
    return record;
}

FileRecords ReadFileRecords(CFileStatut& reader, const CFileStatut::Path& path,
                            std::optional<std::uint64_t> payloadOffset, std::uint64_t fileLength) {
    FileRecords records;
    records.view = ReadViewValues(reader, path);
    PayloadWalker walker(payloadOffset, fileLength);
    records.payloadOffset = walker.PayloadOffset();
    records.fileLength = fileLength;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        records.slotRecords[static_cast<std::size_t>(slot)] =
            ReadSlotRecord(reader, path, slot, records.view.nViewerSlot, walker);
    }
    // Anything between walkEnd and fileLength is bytes that no listed size claims.
    records.walkEnd = walker.Position();
    return records;
}

FileRecords ReadFileRecords(CFileStatut& reader, const CFileStatut::Path& path,
                            std::span<const std::uint8_t> file) {
    return ReadFileRecords(reader, path, FindPayloadOffset(file), file.size());
}

} // namespace qxv
