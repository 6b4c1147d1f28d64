// qxv::LoadFile: one read of a file into records and image bytes, every failure a value.
#include "QxvLoad.h"
#include "QxvPayload.h"
#include "QxvWriter.h"

#include "Printing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;
using qxv::LoadScope;
using qxv::LoadStatus;
using qxvtest::Bytes;
using qxvtest::QxvWriter;
using qxvtest::TempDir;

namespace {

// Writes n in ASCII digits and widens each char to one UTF-16 unit, so 300 becomes u"300" for an
// ImgSize value.
std::u16string Decimal(std::size_t n) {
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

std::string Message(const qxv::LoadResult& result) {
    return result.error.GetErrorMessage();
}

// ---- failures, whatever the scope

struct FailureCase {
    const char* name;
    // Makes the input under `dir`; answers its path.
    std::function<fs::path(const TempDir& dir)> make;
    LoadStatus status;
    // messageAfterPath must appear somewhere in the message. messageBeforePath must open it,
    // directly followed by the path.
    std::string messageAfterPath; // the message is the path, then this; empty: check by cause
    std::string messageBeforePath;
};

fs::path SaveBytes(const TempDir& dir, const char* name, const Bytes& bytes) {
    const fs::path path = dir / name;
    qxvtest::WriteBytes(path, bytes);
    return path;
}

const FailureCase kFailures[] = {
    {"MissingFile", [](const TempDir& dir) { return dir / "missing.qxv"; }, LoadStatus::FileError,
     " was not found.", ""},
    {"Directory", [](const TempDir& dir) { return dir.path(); }, LoadStatus::FileError,
     " is a folder.", ""},
    {"Fifo",
     [](const TempDir& dir) {
         // mkfifo with mode 0600 makes a named pipe: it exists but is not a regular file.
         EXPECT_EQ(::mkfifo((dir / "pipe.qxv").c_str(), 0600), 0);
         return dir / "pipe.qxv";
     },
     LoadStatus::FileError, " is not a regular file.", ""},
    {"Device", [](const TempDir&) { return fs::path("/dev/zero"); }, LoadStatus::FileError,
     " is not a regular file.", ""},
    {"UnreadableDevice", [](const TempDir&) { return fs::path("/proc/self/mem"); },
     LoadStatus::FileError, ".", "A hardware I/O error was reported while accessing "},
    {"OverTheWholeFileLimit",
     [](const TempDir& dir) {
         const fs::path path = dir / "huge.qxv";
         QxvWriter{u"[FMS]", u"Visible=1"}.Save(path);
         // truncate grows the file sparsely to one byte past kMaxFileBytes. The size check trips
         // without a gigabyte being written.
         EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(qxv::kMaxFileBytes + 1)), 0);
         return path;
     },
     LoadStatus::FileError, " is too large: files over 1024 MiB are not read.", ""},
    {"EmptyFile", [](const TempDir& dir) { return SaveBytes(dir, "empty.qxv", {}); },
     LoadStatus::NotQxvFile, " is not a QXV file.", ""},
    {"PngRenamed",
     [](const TempDir& dir) {
         // These are the eight-byte PNG signature and the start of an IHDR chunk.
         return SaveBytes(dir, "picture.qxv",
                          {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H'});
     },
     LoadStatus::NotQxvFile, " is not a QXV file.", ""},
    {"Utf8Text",
     [](const TempDir& dir) {
         const std::string text = "[FMS]\nVisible=1\nPos0=0;0;1000;1000\n";
         // Section lines written as UTF-8 bytes: their byte pairs do not read as those lines in
         // UTF-16, so no section is found.
         return SaveBytes(dir, "notes.qxv", Bytes(text.begin(), text.end()));
     },
     LoadStatus::NotQxvFile, " is not a QXV file.", ""},
    {"Utf16TextWithoutSections",
     [](const TempDir& dir) {
         const fs::path path = dir / "letter.qxv";
         // UTF-16 lines with none of the format's sections and no marker.
         QxvWriter{u"Dear colleague,", u"[not a section of ours]"}.NoMarker().Save(path);
         return path;
     },
     LoadStatus::NotQxvFile, " is not a QXV file.", ""},
    {"HeaderPastTheLimit",
     [](const TempDir& dir) {
         QxvWriter writer{u"[FMS]", u"Visible=1"};
         const std::u16string filler(4000, u'x');
         // Each filler line counts as 4000 units plus two for its break. Lines are added until
         // that count passes kMaxHeaderUnits, so the marker lands beyond the limit.
         for (std::size_t units = 0; units <= qxv::kMaxHeaderUnits; units += filler.size() + 2) {
             writer.Line(filler);
         }
         const fs::path path = dir / "long-header.qxv";
         writer.Save(path); // the marker comes after the limit
         return path;
     },
     LoadStatus::HeaderTooLarge, " has a header too large to be read.", ""},
};

class LoadFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailure, ComesBackAsAValueNamingTheFile) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const fs::path path = c.make(dir);
    // The same input must fail in the same way under both scopes.
    for (const LoadScope scope : {LoadScope::HeaderAndLength, LoadScope::HeaderAndImages}) {
        const qxv::LoadResult result = qxv::LoadFile(path, scope);
        EXPECT_FALSE(result.Loaded());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.pHeader, nullptr);
        EXPECT_EQ(result.error.m_strFileName, path);
        const std::string message = Message(result);
        // rfind with position 0 finds a match only at the start, so this checks that
        // messageBeforePath and then the path open the message.
        EXPECT_EQ(message.rfind(c.messageBeforePath + path.string(), 0), 0u) << message;
        EXPECT_NE(message.find(c.messageAfterPath), std::string::npos) << message;
    }
    // Nothing was created or changed by trying.
    EXPECT_FALSE(fs::exists(dir / "missing.qxv"));
}

INSTANTIATE_TEST_SUITE_P(Inputs, LoadFailure, testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what a load returns

TEST(Load, AValidEmptyLayoutLoads) {
    TempDir dir;
    const fs::path path = dir / "empty-layout.qxv";
    QxvWriter{}.Save(path); // the byte-order mark, CR LF and the marker
    const qxv::LoadResult result = qxv::LoadFile(path, LoadScope::HeaderAndImages);
    ASSERT_TRUE(result.Loaded()) << Message(result);
    // With no Visible key, no slot is visible, and Back takes kDefaultBack.
    EXPECT_EQ(result.records.view.qwVisibleMask, 0);
    EXPECT_EQ(result.records.view.crBack, qxv::kDefaultBack);
    EXPECT_EQ(result.records.payloadOffset, qxv::FindPayloadOffset(qxvtest::ReadBytes(path)));
    EXPECT_TRUE(result.records.payloadOffset.has_value());
}

TEST(Load, SectionsWithoutMarkerLoadWithoutImages) {
    TempDir dir;
    const fs::path path = dir / "no-marker.qxv";
    // Without a marker there is no payload offset. images stays empty while listedSizes still
    // keeps the ImgSize values.
    QxvWriter{u"[FMS]", u"Visible=1", u"ImgSize0=4"}.NoMarker().Save(path);
    const qxv::LoadResult result = qxv::LoadFile(path, LoadScope::HeaderAndImages);
    ASSERT_TRUE(result.Loaded()) << Message(result);
    EXPECT_EQ(result.records.view.qwVisibleMask, 1);
    EXPECT_FALSE(result.records.payloadOffset.has_value());
    EXPECT_TRUE(result.records.slotRecords[0].images.empty());
    EXPECT_EQ(result.records.slotRecords[0].listedSizes, std::vector<std::uint64_t>{4});
}

// Both scopes give the records of the whole-bytes walk; only HeaderAndImages carries bytes, and
// each image's bytes are exactly its range of the file.
TEST(Load, RecordsAgreeWithTheWholeFileAndImagesHoldTheirBytes) {
    TempDir dir;
    const fs::path path = dir / "three.qxv";
    const Bytes a = qxvtest::Blob(300, 1);
    const Bytes b = qxvtest::Blob(500, 2);
    const Bytes c = qxvtest::Blob(200, 3);
    // Slot 1 lists 60 images of one byte: 50 are kept, the 10 others are passed over unread.
    std::u16string manyOnes;
    for (int i = 0; i < 60; ++i) {
        manyOnes += u"1;";
    }
    // Visible=7 sets slots 0 to 2. In file order the payload holds a and b for slot 0, with a
    // listed size of 0 between them, then 60 one-byte images for slot 1, then c, then 40 bytes of
    // slot 2's second image, which lists 99999.
    const Bytes file = QxvWriter{u"[FMS]", u"Visible=7", u"TypeFluo=0", u"Lib0=first"}
                           .Key(u"ImgSize0", Decimal(a.size()) + u";0;" + Decimal(b.size()))
                           .Key(u"ImgSize1", manyOnes)
                           .Key(u"ImgSize2", Decimal(c.size()) + u";99999")
                           .Line(u"[ALERTS]")
                           .Line(u"Box0=1")
                           .Payload(a)
                           .Payload(b)
                           .Payload(qxvtest::Blob(60, 4))
                           .Payload(c)
                           .Payload(qxvtest::Blob(40, 5))
                           .Build();
    qxvtest::WriteBytes(path, file);

    CFileStatut reader;
    // The walk over the whole file in memory is the reference that both scopes are compared
    // against.
    const qxv::FileRecords expected = qxv::ReadFileRecords(reader, path, file);
    for (const LoadScope scope : {LoadScope::HeaderAndLength, LoadScope::HeaderAndImages}) {
        const qxv::LoadResult result = qxv::LoadFile(path, scope);
        ASSERT_TRUE(result.Loaded()) << Message(result);
        const qxv::FileRecords& records = result.records;
        EXPECT_EQ(records.fileLength, file.size());
        EXPECT_EQ(records.payloadOffset, expected.payloadOffset);
        EXPECT_EQ(records.view.nViewerSlot, 0);
        EXPECT_EQ(result.pHeader->GetLib("ignored path", 0), u"first");
        for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
            const qxv::SlotRecord& got = records.slotRecords[static_cast<std::size_t>(slot)];
            const qxv::SlotRecord& want = expected.slotRecords[static_cast<std::size_t>(slot)];
            EXPECT_EQ(got.images, want.images) << "slot " << slot;
            EXPECT_EQ(got.bAlert, want.bAlert) << "slot " << slot;
            EXPECT_EQ(got.strLabel, want.strLabel) << "slot " << slot;
            // Under HeaderAndImages, imageBytes pairs one to one with images. Under
            // HeaderAndLength it stays empty.
            ASSERT_EQ(got.imageBytes.size(),
                      scope == LoadScope::HeaderAndImages ? got.images.size() : 0u);
            for (std::size_t k = 0; k < got.imageBytes.size(); ++k) {
                const qxv::ImageSpan& span = got.images[k];
                const Bytes wanted(file.begin() + static_cast<std::ptrdiff_t>(span.offset),
                                   file.begin() +
                                       static_cast<std::ptrdiff_t>(span.offset + span.size));
                EXPECT_EQ(Bytes(got.imageBytes[k].span().begin(), got.imageBytes[k].span().end()),
                          wanted)
                    << "slot " << slot << " image " << k;
            }
        }
        const qxv::SlotRecord& slot1 = records.slotRecords[1];
        EXPECT_EQ(slot1.images.size(), 50u);
        EXPECT_EQ(slot1.listedSizes.size(), 60u);
        const qxv::SlotRecord& slot2 = records.slotRecords[2];
        ASSERT_EQ(slot2.images.size(), 2u);
        EXPECT_TRUE(slot2.ImageComplete(0));
        EXPECT_FALSE(slot2.ImageComplete(1)); // 40 of its 99999 bytes are in the file
        EXPECT_EQ(slot2.images[1].size, 40u);
        // walkEnd counts the size of every listed image, including the ten passed over in slot 1
        // and the 99999 bytes that run past the end of the file.
        EXPECT_EQ(records.walkEnd,
                  *records.payloadOffset + a.size() + b.size() + 60 + c.size() + 99999);
    }
}

// The header ends at U+0000 while the payload starts after the first marker, wherever it is;
// a marker that straddles two pieces of the read, or follows extra "<", is found.
TEST(Load, MarkerIsFoundWhereverItLies) {
    struct Case {
        const char* name;
        std::size_t markerAtByte; // 0: right after the header lines
        std::u16string beforeMarker;
        bool zeroUnitInHeader;
    };
    // "AcrossTheFirstPiece" puts the 14 marker bytes at 65530 to 65544, across byte 65536.
    // "AcrossAnotherPiece" puts them at 131064 to 131078, across byte 131072.
    const Case cases[] = {
        {"Plain", 0, u"", false},
        {"AcrossTheFirstPiece", 65536 - 6, u"", false},
        {"AcrossAnotherPiece", 2 * 65536 - 8, u"", false},
        {"AfterExtraAngles", 0, u"<<<", false},
        {"AfterAZeroUnit", 0, u"", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path path = dir / "marker.qxv";
        QxvWriter writer{u"[FMS]", u"Visible=1", u"ImgSize0=3"};
        if (c.zeroUnitInHeader) {
            // A U+0000 unit opens this line, so the header text ends there. Back=5 is not found,
            // while the marker after it still sets the payload offset.
            writer.Line(std::u16string(1, u'\0') + u"Back=5");
        }
        writer.NoMarker();
        // The added 4 bytes count the filler line's own break, and the extra "<" units come before
        // the marker. The ASSERT below checks that the marker starts at markerAtByte.
        const std::size_t headerBytes = writer.Build().size() + 2 * c.beforeMarker.size() + 4;
        if (c.markerAtByte != 0) {
            ASSERT_GT(c.markerAtByte, headerBytes);
            writer.Line(std::u16string((c.markerAtByte - headerBytes) / 2, u'y'));
        }
        Bytes file = writer.Build();
        // The marker goes after any extra "<" units, which stay outside the marker match.
        const Bytes marker = qxvtest::Utf16Le(c.beforeMarker + std::u16string(qxv::kMarker));
        file.insert(file.end(), marker.begin(), marker.end());
        const Bytes image{7, 8, 9};
        file.insert(file.end(), image.begin(), image.end());
        qxvtest::WriteBytes(path, file);
        if (c.markerAtByte != 0) {
            // FindPayloadOffset gives the first byte after the marker, which is markerAtByte plus
            // kMarkerBytes.
            ASSERT_EQ(qxv::FindPayloadOffset(file), c.markerAtByte + qxv::kMarkerBytes);
        }

        const qxv::LoadResult result = qxv::LoadFile(path, LoadScope::HeaderAndImages);
        ASSERT_TRUE(result.Loaded()) << c.name << ": " << Message(result);
        EXPECT_EQ(result.records.payloadOffset, qxv::FindPayloadOffset(file)) << c.name;
        ASSERT_EQ(result.records.slotRecords[0].imageBytes.size(), 1u) << c.name;
        const auto bytes = result.records.slotRecords[0].imageBytes[0].span();
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), image) << c.name;
        EXPECT_EQ(result.pHeader->GetFmsValue("", u"Visible"), u"1") << c.name;
        EXPECT_EQ(result.pHeader->GetFmsValue("", u"Back"), u"") << c.name;
    }
}

// After a load, only the stored images' bytes are held: a small image followed by a long tail
// that no image uses costs the image, not the tail.
TEST(Load, TheTailNoImageUsesIsNeverRead) {
    TempDir dir;
    const fs::path path = dir / "tail.qxv";
    QxvWriter{u"[FMS]", u"Visible=1", u"ImgSize0=16"}.Payload(qxvtest::Blob(16, 9)).Save(path);
    const auto small = fs::file_size(path);
    // A sparse tail of 512 MiB: reading it would take the time and memory of reading it.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(small + (std::uint64_t{512} << 20))), 0);
    const qxv::LoadResult result = qxv::LoadFile(path, LoadScope::HeaderAndImages);
    ASSERT_TRUE(result.Loaded()) << Message(result);
    EXPECT_EQ(result.records.fileLength, fs::file_size(path));
    ASSERT_EQ(result.records.slotRecords[0].imageBytes.size(), 1u);
    EXPECT_EQ(result.records.slotRecords[0].imageBytes[0].size(), 16u);
    // walkEnd stops at the end of the one 16-byte image, which is the old end of the file, while
    // fileLength counts the whole tail.
    EXPECT_EQ(result.records.walkEnd, small);
}

// A file cut while it is read, after its header and before its images: every image keeps only
// bytes that were read, the images past the cut are gone, and the records say what was read.
class CuttingFile : public CFile {
public:
    CuttingFile(const fs::path& path, std::uint64_t keep) : CFile(path, modeRead), m_keep(keep) {}
    // Only the first Seek cuts the file on disk to m_keep bytes before seeking. Reads before that
    // point saw the whole file, and reads after it see the cut.
    std::uint64_t Seek(std::int64_t offset, SeekPosition from) override {
        if (!m_cut) {
            m_cut = true;
            EXPECT_EQ(::truncate(GetFilePath().c_str(), static_cast<off_t>(m_keep)), 0);
        }
        return CFile::Seek(offset, from);
    }

private:
    std::uint64_t m_keep;
    bool m_cut = false;
};

TEST(Load, AFileCutWhileItIsReadKeepsOnlyWhatWasRead) {
    struct Cut {
        const char* name;
        std::size_t payloadKept;
        std::vector<std::size_t> slot0Sizes;
        std::size_t slot1Images;
    };
    // Four 16-byte images follow the marker: three for slot 0 and one for slot 1. Keeping 26
    // payload bytes leaves the first image whole, 10 bytes of the second and none of the third.
    const Cut cuts[] = {
        {"AtThePayload", 0, {}, 0},
        {"InsideTheSecondImage", 16 + 10, {16, 10}, 0},
        {"AfterSlotZero", 48, {16, 16, 16}, 0},
        {"NotAtAll", 64, {16, 16, 16}, 1},
    };
    for (const Cut& cut : cuts) {
        TempDir dir;
        const fs::path path = dir / "cut.qxv";
        QxvWriter writer{u"[FMS]", u"Visible=3", u"ImgSize0=16;16;16", u"ImgSize1=16"};
        for (std::uint8_t i = 0; i < 4; ++i) {
            writer.Payload(qxvtest::Blob(16, i));
        }
        const Bytes whole = writer.Build();
        qxvtest::WriteBytes(path, whole);
        const std::uint64_t payload = *qxv::FindPayloadOffset(whole);

        CuttingFile file(path, payload + cut.payloadKept);
        const qxv::LoadResult result = qxv::LoadFile(file, path, LoadScope::HeaderAndImages);
        ASSERT_TRUE(result.Loaded()) << cut.name << ": " << Message(result);
        // fileLength is the length after the cut, not the length that was written.
        EXPECT_EQ(result.records.fileLength, payload + cut.payloadKept) << cut.name;
        const qxv::SlotRecord& slot0 = result.records.slotRecords[0];
        ASSERT_EQ(slot0.imageBytes.size(), slot0.images.size()) << cut.name;
        std::vector<std::size_t> sizes;
        for (std::size_t k = 0; k < slot0.imageBytes.size(); ++k) {
            sizes.push_back(slot0.imageBytes[k].size());
            // An image's listed size shrinks to the bytes that were actually read, and those bytes
            // must equal the file's bytes at its offset.
            EXPECT_EQ(slot0.images[k].size, slot0.imageBytes[k].size()) << cut.name;
            const auto bytes = slot0.imageBytes[k].span();
            const auto from = whole.begin() + static_cast<std::ptrdiff_t>(slot0.images[k].offset);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), from)) << cut.name << " " << k;
        }
        EXPECT_EQ(sizes, cut.slot0Sizes) << cut.name;
        EXPECT_EQ(result.records.slotRecords[1].imageBytes.size(), cut.slot1Images) << cut.name;
    }
}

// The header reader on its own: a header past the limit is reported as too large, never read
// partly.
TEST(HeaderReaderFile, NeverCutsAHeader) {
    TempDir dir;
    std::vector<std::string> reports;
    const CFileErrorReporterScope capture([&](const std::string& message, unsigned) {
        reports.push_back(message);
        return 1;
    });
    QxvWriter writer{u"[FMS]", u"Visible=3"};
    const std::u16string filler(4000, u'x');
    // This uses the same filler as HeaderPastTheLimit. Visible=3 comes before the limit, and
    // Back=5 comes after it.
    for (std::size_t units = 0; units <= qxv::kMaxHeaderUnits; units += filler.size() + 2) {
        writer.Line(filler);
    }
    writer.Line(u"Back=5");
    const fs::path longHeader = dir / "long.qxv";
    writer.Save(longHeader);
    CFileStatut reader;
    // Visible=3 lies inside the limit, yet the lookup gives "". The header is refused whole
    // instead of being read up to the limit, and nothing is cached.
    EXPECT_EQ(reader.GetFmsValue(longHeader, u"Visible"), u"");
    EXPECT_FALSE(reader.IsCached());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), longHeader.string() + " has a header too large to be read.");
}

} // namespace
