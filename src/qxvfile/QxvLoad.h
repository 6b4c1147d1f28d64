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

    bool Loaded() const { return status == LoadStatus::Loaded; }
};

LoadResult LoadFile(const std::filesystem::path& path, LoadScope scope);
// The same on a file already opened for reading, positioned at its start; `path` names it in
// errors and for the header reader.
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
