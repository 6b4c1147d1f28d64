#pragma once

// One load of a QXV file: the file is opened once and read once, from its first byte to the
// end of its last stored image. The header text up to the marker feeds the header reader, the
// file's length and the size lists give each slot's image ranges (the payload walk), and only
// the stored images' bytes are then read, into blocks that the images keep alive. Header and
// images thus always come from one version of the file, and after the load the program holds
// the images' bytes and nothing else of the file (not an unused tail).
//
// Whatever goes wrong comes back as a value: a file error (it cannot be opened or read, it is
// not a regular file, it is over kMaxFileBytes, memory for its images cannot be had), a file
// that is not a QXV file, or a header too large to be read, worded by the refusal table
// (QxvRefusals.h). Nothing throws out of LoadFile.

#include "CFile.h"
#include "CFileException.h"
#include "CFileStatut.h"
#include "DeferredBytes.h"
#include "QxvHeader.h"
#include "QxvRecords.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qxv {

enum class LoadScope {
    // The header and the file's length: every record, with the image ranges, and no image byte
    // read. Memory and time do not grow with the payload.
    HeaderAndLength,
    // And every stored image's bytes (SlotRecord::imageBytes).
    HeaderAndImages,
    // The header and the length now, the file kept open: the stored images' bytes are read
    // afterwards, through LoadResult::pStoredImages, each image when the caller uses it.
    HeaderThenImages,
};

// The stored images' bytes of a file loaded with LoadScope::HeaderThenImages, as ranges of the
// file that load opened (header and images from one open file). No byte is read when the ranges
// are handed out: each image reads its range when it is used (a picture, when it is decoded), so
// that a load of a file of large pictures takes the time of its header, its memory holds only
// pictures being decoded, and a caller that draws only some images reads only theirs.
class StoredImages {
public:
    static constexpr std::size_t kAllImages = static_cast<std::size_t>(-1);

    // `checkedLength`: the length the load found, past which no range is read.
    StoredImages(std::unique_ptr<CFile> file, std::uint64_t checkedLength);
    StoredImages(const StoredImages&) = delete;
    StoredImages& operator=(const StoredImages&) = delete;

    // The slot's first `count` stored images as ranges of the open file, read when each is
    // asked for, and an empty entry for each stored image after them. Reads nothing now. The
    // ranges keep the file open after Close; a range the file no longer holds when it is read
    // gives no bytes.
    std::vector<DeferredBytes> DeferSlot(const FileRecords& records, std::size_t slot,
                                         std::size_t count = kAllImages) const;
    // Bytes read so far by the deferred ranges.
    std::uint64_t BytesRead() const;
    // Lets go of the file: DeferSlot gives empty entries from now on; the file closes when the
    // last deferred range is gone.
    void Close();

private:
    std::shared_ptr<SharedFile> m_file;
    std::uint64_t m_bytesReadDeferredBeforeClose = 0;
};

enum class LoadStatus {
    Loaded,
    FileError,      // opening or reading failed, not a regular file, or over kMaxFileBytes
    NotQxvFile,     // no "<<END>>" marker and no section header of the format
    HeaderTooLarge, // no marker and no U+0000 within kMaxHeaderUnits units
};

struct LoadResult {
    LoadStatus status = LoadStatus::FileError;
    // When not loaded: the file error to show (ReportError), naming the file.
    CFileException error;
    // When loaded: every slot's record, the payload's offset, the file's length.
    FileRecords records;
    // When loaded: the header reader, holding the header this load read; its lookups answer
    // from that text whatever path they are given.
    std::shared_ptr<CFileStatut> pHeader;
    // With LoadScope::HeaderThenImages, once loaded: the reader of the images' bytes.
    std::shared_ptr<StoredImages> pStoredImages;

    bool Loaded() const { return status == LoadStatus::Loaded; }
};

LoadResult LoadFile(const std::filesystem::path& path, LoadScope scope);
// The same on a file already opened for reading, positioned at its start; `path` names it in
// errors and for the header reader. With LoadScope::HeaderThenImages the file is left open and
// no StoredImages is made (the caller owns the file).
LoadResult LoadFile(CFile& file, const std::filesystem::path& path, LoadScope scope);

// The header of an opened file, read from its current position (its start) in pieces: the
// text up to the marker or U+0000, where the first marker lies, and how many bytes were read.
// Reading stops at the marker, so the payload is not read. Throws the file class's
// CFileException when a read fails, and the file error EFBIG past kMaxFileBytes.
struct HeaderScan {
    std::u16string text;
    std::optional<std::uint64_t> payloadOffset; // the byte after the first marker
    std::uint64_t bytesRead = 0;
    bool tooLarge = false; // the text reached kMaxHeaderUnits with no marker or U+0000
};
HeaderScan ScanHeader(CFile& file);

// Whether a header holds a section header line of the format ("[FMS]", "[COMMENT]",
// "[ALERTS]", "[IMAGES]", "[FMS_k]", "[BOXk]"), ASCII case ignored.
bool HasFormatSection(const HeaderIndex& header);

} // namespace qxv
