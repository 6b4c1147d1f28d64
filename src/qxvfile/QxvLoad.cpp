#include "QxvLoad.h"

#include "QxvFormat.h"
#include "QxvPayload.h"
#include "QxvRefusals.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace qxv {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// Finds the first marker in a stream of UTF-16 units, whatever precedes it ("<<<END>>" holds
// one): on a mismatch the match falls back to the longest part of the marker still matched.
class MarkerMatcher {
public:
    // True when this unit completes the marker.
    bool Feed(char16_t unit) {
        while (m_matched > 0 && unit != kMarker[m_matched]) {
            m_matched = Fallback(m_matched);
        }
        if (unit == kMarker[m_matched]) {
            ++m_matched;
        }
        return m_matched == kMarker.size();
    }

private:
    // The longest proper prefix of the first `matched` units of the marker that ends them.
    static std::size_t Fallback(std::size_t matched) {
        for (std::size_t length = matched - 1; length > 0; --length) {
            if (kMarker.substr(0, length) == kMarker.substr(matched - length, length)) {
                return length;
            }
        }
        return 0;
    }

    std::size_t m_matched = 0;
};

// Feeds the units of `bytes` (continuing an odd byte left from the previous piece) to the
// matcher; the byte just after the marker when it completes in this piece.
std::optional<std::uint64_t> FindMarkerEnd(std::span<const std::uint8_t> bytes,
                                           std::uint64_t pieceStart, int& pendingLow,
                                           MarkerMatcher& matcher) {
    std::size_t i = 0;
    if (pendingLow >= 0 && !bytes.empty()) {
        const auto unit = static_cast<char16_t>(pendingLow | (bytes[0] << 8));
        pendingLow = -1;
        i = 1;
        if (matcher.Feed(unit)) {
            return pieceStart + 1;
        }
    }
    for (; i + 1 < bytes.size(); i += 2) {
        if (matcher.Feed(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)))) {
            return pieceStart + i + 2;
        }
    }
    if (i < bytes.size()) {
        pendingLow = bytes[i];
    }
    return std::nullopt;
}

bool IsNumberedSection(std::u16string_view folded, std::u16string_view prefix) {
    if (folded.size() <= prefix.size() + 1 || !folded.starts_with(prefix) ||
        folded.back() != u']') {
        return false;
    }
    const std::u16string_view digits =
        folded.substr(prefix.size(), folded.size() - prefix.size() - 1);
    return std::all_of(digits.begin(), digits.end(),
                       [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

CFileException FileTooLarge(const std::filesystem::path& path) {
    return CFileException(CFileException::genericException, EFBIG, path);
}

// A block for `size` bytes that a read will fill: not zero-filled first.
std::shared_ptr<std::uint8_t[]> AllocateBlock(std::uint64_t size,
                                              const std::filesystem::path& path) {
    try {
        return std::make_shared_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw CFileException(CFileException::genericException, ENOMEM, path);
    }
}

struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The stored images in runs of adjacent ranges, in file order: each run is read into one
// block. Bytes that no stored image takes (past a slot's limit, after the last image) are
// never read.
std::vector<ByteRange> ImageRuns(const FileRecords& records) {
    std::vector<ByteRange> runs;
    for (const SlotRecord& slot : records.slotRecords) {
        for (const ImageSpan& image : slot.images) {
            if (!runs.empty() && runs.back().offset + runs.back().size == image.offset) {
                runs.back().size += image.size;
            } else {
                runs.push_back({image.offset, image.size});
            }
        }
    }
    return runs;
}

struct ReadBlock {
    std::uint64_t offset = 0;
    std::size_t size = 0; // bytes actually read
    SharedBytes::Block bytes;
};

// Hands each stored image its slice of the block that holds it.
void SliceImages(FileRecords& records, const std::vector<ReadBlock>& blocks) {
    for (SlotRecord& slot : records.slotRecords) {
        slot.imageBytes.clear();
        for (const ImageSpan& image : slot.images) {
            const auto after = std::upper_bound(
                blocks.begin(), blocks.end(), image.offset,
                [](std::uint64_t offset, const ReadBlock& block) { return offset < block.offset; });
            if (after == blocks.begin()) {
                slot.imageBytes.emplace_back();
                continue;
            }
            const ReadBlock& block = *(after - 1);
            slot.imageBytes.emplace_back(block.bytes, block.size, image.offset - block.offset,
                                         image.size);
        }
    }
}

// Reads the stored images' bytes. A file that turns out shorter than its length said (cut
// while it is read) is walked again at the length actually read, so that every image keeps
// only bytes that were read: an image cut short is then a missing picture, as at any end.
void ReadImages(CFile& file, const std::filesystem::path& path, CFileStatut& reader,
                FileRecords& records) {
    std::vector<ReadBlock> blocks;
    std::optional<std::uint64_t> shortLength;
    for (const ByteRange& run : ImageRuns(records)) {
        std::shared_ptr<std::uint8_t[]> block = AllocateBlock(run.size, path);
        file.Seek(static_cast<std::int64_t>(run.offset), CFile::begin);
        const std::size_t got = file.Read(block.get(), static_cast<std::size_t>(run.size));
        blocks.push_back({run.offset, got, std::move(block)});
        if (got < run.size) {
            shortLength = run.offset + got;
            break;
        }
    }
    if (shortLength) {
        records = ReadFileRecords(reader, path, records.payloadOffset, *shortLength);
    }
    SliceImages(records, blocks);
}

LoadResult Failure(LoadStatus status, CFileException error) {
    LoadResult result;
    result.status = status;
    result.error = Worded(std::move(error));
    return result;
}

// A device or anything else that is not a file of bytes on a disk. The files of /proc are
// regular files (of no stated length), and a file class that stands for no descriptor is
// taken at its word.
bool IsOpenOnSomethingElseThanAFile(const CFile& file) {
    struct stat info {};
    return file.m_hFile != CFile::hFileNull && ::fstat(file.m_hFile, &info) == 0 &&
           !S_ISREG(info.st_mode);
}

} // namespace

HeaderScan ScanHeader(CFile& file) {
    HeaderScan scan;
    HeaderTextBuilder builder;
    MarkerMatcher matcher;
    int pendingLow = -1;
    // Only the bytes read are ever looked at: the buffer needs no clearing.
    const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes);
    while (!scan.payloadOffset) {
        const std::size_t got = file.Read(chunk.get(), kChunkBytes);
        if (got == 0) {
            break;
        }
        if (scan.bytesRead + got > kMaxFileBytes) {
            throw FileTooLarge(file.GetFilePath());
        }
        const std::span<const std::uint8_t> piece(chunk.get(), got);
        if (!builder.Done()) {
            builder.Append(piece);
            if (builder.ReachedLimit()) {
                scan.tooLarge = true;
                scan.bytesRead += got;
                return scan;
            }
        }
        scan.payloadOffset = FindMarkerEnd(piece, scan.bytesRead, pendingLow, matcher);
        scan.bytesRead += got;
    }
    scan.text = std::move(builder).Finish();
    return scan;
}

bool HasFormatSection(const HeaderIndex& header) {
    return header.AnySection([](std::u16string_view folded) {
        return folded == u"[fms]" || folded == u"[comment]" || folded == u"[alerts]" ||
               folded == u"[images]" || IsNumberedSection(folded, u"[fms_") ||
               IsNumberedSection(folded, u"[box");
    });
}

LoadResult LoadFile(const std::filesystem::path& path, LoadScope scope) {
    auto file = std::make_unique<CFile>();
    CFileException openError;
    if (!file->Open(path, CFile::modeRead, &openError)) {
        return Failure(LoadStatus::FileError, std::move(openError));
    }
    LoadResult result = LoadFile(*file, path, scope);
    if (result.Loaded() && scope == LoadScope::HeaderThenImages) {
        result.pStoredImages =
            std::make_shared<StoredImages>(std::move(file), result.records.fileLength);
    }
    return result;
}

StoredImages::StoredImages(std::unique_ptr<CFile> file, std::uint64_t checkedLength)
    : m_file(std::make_shared<SharedFile>(std::move(file), checkedLength)) {}

void StoredImages::Close() {
    if (m_file != nullptr) {
        m_bytesReadDeferredBeforeClose = m_file->BytesRead();
        m_file.reset();
    }
}

std::uint64_t StoredImages::BytesRead() const {
    return m_file != nullptr ? m_file->BytesRead() : m_bytesReadDeferredBeforeClose;
}

std::vector<DeferredBytes> StoredImages::DeferSlot(const FileRecords& records, std::size_t slot,
                                                   std::size_t count) const {
    std::vector<DeferredBytes> deferred;
    if (slot >= records.slotRecords.size()) {
        return deferred;
    }
    const SlotRecord& record = records.slotRecords[slot];
    deferred.reserve(record.images.size());
    for (std::size_t k = 0; k < record.images.size(); ++k) {
        const ImageSpan& image = record.images[k];
        const bool within =
            image.offset <= records.fileLength && image.size <= records.fileLength - image.offset;
        if (k < count && within && m_file != nullptr) {
            deferred.emplace_back(m_file, image.offset, image.size);
        } else {
            deferred.emplace_back();
        }
    }
    return deferred;
}

LoadResult LoadFile(CFile& file, const std::filesystem::path& path, LoadScope scope) {
    try {
        if (IsOpenOnSomethingElseThanAFile(file)) {
            return Failure(LoadStatus::FileError, Refuse(Refusal::NotRegularFile, path));
        }
        const std::uint64_t statedLength = file.GetLength();
        if (statedLength > kMaxFileBytes) {
            return Failure(LoadStatus::FileError, FileTooLarge(path));
        }
        HeaderScan scan = ScanHeader(file);
        if (scan.tooLarge) {
            return Failure(LoadStatus::HeaderTooLarge, Refuse(Refusal::HeaderTooLarge, path));
        }
        auto reader = std::make_shared<CFileStatut>();
        reader->SetHeaderText(std::move(scan.text));
        if (!scan.payloadOffset && !HasFormatSection(*reader->Header())) {
            return Failure(LoadStatus::NotQxvFile, Refuse(Refusal::NotQxvFile, path));
        }
        // Files that state no length (such as those of /proc) still hold what was read.
        const std::uint64_t length = std::max(statedLength, scan.bytesRead);
        LoadResult result;
        result.records = ReadFileRecords(*reader, path, scan.payloadOffset, length);
        if (scope == LoadScope::HeaderAndImages) {
            ReadImages(file, path, *reader, result.records);
        }
        if (scope != LoadScope::HeaderThenImages) {
            file.Close();
        }
        result.status = LoadStatus::Loaded;
        result.pHeader = std::move(reader);
        return result;
    } catch (const CFileException& error) {
        return Failure(LoadStatus::FileError, error);
    } catch (const std::bad_alloc&) {
        return Failure(LoadStatus::FileError,
                       CFileException(CFileException::genericException, ENOMEM, path));
    }
}

} // namespace qxv
