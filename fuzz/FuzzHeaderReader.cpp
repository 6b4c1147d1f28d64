// Every header lookup, and the whole load's records, on arbitrary file contents.

#include "CFileException.h"
#include "CFileStatut.h"
#include "FuzzInputFile.h"
#include "QxvPayload.h"
#include "QxvRecords.h"

#include <cstdlib>
#include <string>

namespace {

// A lookup that leaves the file must never read outside the bytes it was given.
void CheckRecords(const qxv::FileRecords& records, std::uint64_t fileSize) {
    for (const qxv::SlotRecord& slot : records.slotRecords) {
        if (slot.images.size() > static_cast<std::size_t>(qxv::kMaxImagesPerSlot)) {
            std::abort();
        }
        for (const qxv::ImageSpan& image : slot.images) {
            if (image.size == 0 || image.offset > fileSize ||
                image.size > fileSize - image.offset) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        CFileException::SetReporter([](const std::string&, unsigned) { return 0; });
        return true;
    }();
    (void)quiet;

    FuzzInputFile input(data, size);
    CFileStatut reader;
    // Keys built from the input's first bytes reach sections and keys the file itself names.
    std::u16string section = u"[FMS]";
    std::u16string key = u"Visible=";
    if (size >= 4) {
        section = u"[" + std::u16string(1, static_cast<char16_t>(data[0] | (data[1] << 8))) + u"]";
        key = std::u16string(1, static_cast<char16_t>(data[2] | (data[3] << 8))) + u"=";
    }
    (void)reader.GetKeyValue(input.Path(), section, key);
    (void)reader.GetFmsInt64(input.Path(), u"Back", size % 3);
    (void)reader.GetPos(input.Path(), static_cast<int>(size % 70), static_cast<int>(size % 2));
    (void)reader.GetCommentText(input.Path(), -1);
    (void)reader.HasAlert(input.Path(), 5);

    try {
        const auto file = qxv::ReadWholeFile(input.Path());
        CFileStatut loadReader;
        const qxv::FileRecords records = qxv::ReadFileRecords(loadReader, input.Path(), *file);
        CheckRecords(records, file->size());
    } catch (const CFileException&) {
        // A file the program refuses to read whole is reported, not walked.
    }
    return 0;
}
