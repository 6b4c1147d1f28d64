// The file class: open flags, causes mapped from the system's errors, reading, and the
// file-error messages.
#include "CFile.h"
#include "CFileException.h"
#include "QxvWriter.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qxvtest::TempDir;

// The file is written in binary mode, so no newline translation happens. The temporary stream is
// flushed and closed at the end of the statement, so the file is complete before the next line
// opens it.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The flags are compared as raw numbers because callers combine them with | and may pass the sum
// directly. For example, read, shareDenyNone, create and noTruncate add up to 0 + 0x40 + 0x1000 +
// 0x2000 = 0x3040.
TEST(CFileFlags, KeepTheClassLibraryValues) {
    EXPECT_EQ(CFile::modeRead, 0u);
    EXPECT_EQ(CFile::shareDenyNone, 0x40u);
    EXPECT_EQ(CFile::modeCreate, 0x1000u);
    EXPECT_EQ(CFile::modeNoTruncate, 0x2000u);
    EXPECT_EQ(CFile::modeRead | CFile::shareDenyNone | CFile::modeCreate | CFile::modeNoTruncate,
              0x3040u);
}

// Trace: "hello world" is 11 bytes. Seeking to 6 leaves "world", so a 16-byte read returns only 5.
// At the end of the file, a read returns 0 rather than throwing.
TEST(CFileOpen, ReadsAnExistingFile) {
    TempDir dir;
    WriteText(dir / "a.bin", "hello world");
    CFile file;
    CFileException error;
    ASSERT_TRUE(file.Open(dir / "a.bin", CFile::modeRead, &error));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetLength(), 11u);
    EXPECT_EQ(file.Seek(6, CFile::begin), 6u);
    // The buffer is zero-filled, so the std::string built from it stops right after the five bytes
    // read.
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u); // fewer bytes at the end of the file
    EXPECT_EQ(std::string(buffer), "world");
    EXPECT_EQ(file.SeekToEnd(), 11u);
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // A successful Open leaves the error object's cause at none.
    EXPECT_EQ(error.m_cause, CFileException::none);
}

// With modeCreate plus modeNoTruncate, an existing 5-byte file keeps its length, while a missing
// one is created with length 0.
TEST(CFileOpen, CreateWithoutTruncateKeepsContentAndCreatesMissingFilesEmpty) {
    TempDir dir;
    const unsigned flags =
        CFile::modeRead | CFile::shareDenyNone | CFile::modeCreate | CFile::modeNoTruncate;
    WriteText(dir / "kept.bin", "12345");
    CFile kept;
    ASSERT_TRUE(kept.Open(dir / "kept.bin", flags));
    EXPECT_EQ(kept.GetLength(), 5u);

    CFile created;
    ASSERT_TRUE(created.Open(dir / "new.bin", flags));
    EXPECT_TRUE(fs::exists(dir / "new.bin"));
    EXPECT_EQ(created.GetLength(), 0u);
}

// Without modeNoTruncate, modeCreate cuts the existing 5 bytes to 0. The following 3-byte Write
// then shows that GetLength follows writes on the open file.
TEST(CFileOpen, CreateWithoutNoTruncateEmptiesTheFile) {
    TempDir dir;
    WriteText(dir / "a.bin", "12345");
    CFile file;
    ASSERT_TRUE(file.Open(dir / "a.bin", CFile::modeReadWrite | CFile::modeCreate));
    EXPECT_EQ(file.GetLength(), 0u);
    file.Write("abc", 3);
    EXPECT_EQ(file.GetLength(), 3u);
}

// An exclusive open followed by a deny-read open of the same file both succeed.
TEST(CFileOpen, SharingModesAreAcceptedAndMeanNothing) {
    TempDir dir;
    WriteText(dir / "a.bin", "x");
    CFile exclusive;
    ASSERT_TRUE(exclusive.Open(dir / "a.bin", CFile::modeRead | CFile::shareExclusive));
    CFile second; // not refused: Linux has no sharing modes
    EXPECT_TRUE(second.Open(dir / "a.bin", CFile::modeRead | CFile::shareDenyRead));
}

// name is the key into the test's path map; cause and osError are the values expected in m_cause
// and m_lOsError.
struct OpenFailure {
    const char* name;
    int cause;
    int osError;
};

class CFileOpenFailure : public testing::TestWithParam<OpenFailure> {};

// Each case builds all six paths in a fresh temporary folder. The fifo is made with mkfifo, and
// the test stops if that fails.
TEST_P(CFileOpenFailure, FillsTheErrorObject) {
    TempDir dir;
    WriteText(dir / "plain", "x");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The keys must match the name fields of the instantiated cases; paths.at throws
    // std::out_of_range for any other name.
    const std::map<std::string, fs::path> paths = {
        {"fifo", dir / "fifo"},
        {"missing", dir / "missing.qxv"},
        {"missing_folder", dir / "nowhere" / "a.qxv"},
        {"under_a_file", dir / "plain" / "a.qxv"},
        {"folder", dir / "folder"},
        {"empty_path", fs::path()},
    };
    const OpenFailure& c = GetParam();
    // The same path is later compared with m_strFileName, so the error object must keep the path
    // exactly as given, including an empty one.
    const fs::path path = paths.at(c.name);
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(path, CFile::modeRead, &error));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(error.m_cause, c.cause);
    EXPECT_EQ(error.m_lOsError, c.osError);
    EXPECT_EQ(error.m_strFileName, path);
    EXPECT_FALSE(file.Open(path, CFile::modeRead)); // no error object: still no throw
}

// Trace: a path through a regular file fails with ENOTDIR and maps to badPath, while a folder
// fails with EISDIR and maps to accessDenied. The name field becomes the test name, so each must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CFileOpenFailure,
    testing::Values(OpenFailure{"missing", CFileException::fileNotFound, ENOENT},
                    OpenFailure{"missing_folder", CFileException::fileNotFound, ENOENT},
                    OpenFailure{"under_a_file", CFileException::badPath, ENOTDIR},
                    OpenFailure{"folder", CFileException::accessDenied, EISDIR},
                    // Never waits for a writer; refused as open(2) refuses a socket.
                    OpenFailure{"fifo", CFileException::accessDenied, ENXIO},
                    OpenFailure{"empty_path", CFileException::fileNotFound, ENOENT}),
    [](const testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

// Removing every permission bit makes open fail with access denied for any user except root.
TEST(CFileOpen, UnreadableFileIsAccessDenied) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    TempDir dir;
    WriteText(dir / "secret", "x");
    fs::permissions(dir / "secret", fs::perms::none);
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(dir / "secret", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
}

// The constructor either opens or throws a CFileException. Its what() text is the same file-error
// message GetErrorMessage builds, here "<path> was not found.".
TEST(CFileConstructor, OpensOrThrowsTheFileError) {
    TempDir dir;
    WriteText(dir / "a.bin", "abc");
    CFile file(dir / "a.bin", CFile::modeRead);
    EXPECT_EQ(file.GetLength(), 3u);
    try {
        CFile missing(dir / "b.bin", CFile::modeRead);
        FAIL() << "no exception";
    } catch (const CFileException& error) {
        EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(error.m_strFileName, dir / "b.bin");
        EXPECT_EQ(std::string(error.what()), (dir / "b.bin").string() + " was not found.");
    }
}

// Both a read on a file opened only for writing and a seek to a negative absolute offset throw
// instead of returning a count.
TEST(CFileErrors, ReadingAWriteOnlyFileThrows) {
    TempDir dir;
    CFile file(dir / "w.bin", CFile::modeWrite | CFile::modeCreate);
    char c;
    EXPECT_THROW(file.Read(&c, 1), CFileException);
    EXPECT_THROW(file.Seek(-5, CFile::begin), CFileException);
}

// One row of the errno-to-cause table; errno 0 maps to none, and an errno not listed, such as
// EPROTO, maps to genericException.
struct ErrnoCase {
    int osError;
    int cause;
};

class CFileExceptionCause : public testing::TestWithParam<ErrnoCase> {};

TEST_P(CFileExceptionCause, MapsTheSystemError) {
    EXPECT_EQ(CFileException::OsErrorToCause(GetParam().osError), GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(Table, CFileExceptionCause,
                         testing::Values(ErrnoCase{ENOENT, CFileException::fileNotFound},
                                         ErrnoCase{ENOTDIR, CFileException::badPath},
                                         ErrnoCase{ENAMETOOLONG, CFileException::badPath},
                                         ErrnoCase{ELOOP, CFileException::badPath},
                                         ErrnoCase{EMFILE, CFileException::tooManyOpenFiles},
                                         ErrnoCase{ENFILE, CFileException::tooManyOpenFiles},
                                         ErrnoCase{EACCES, CFileException::accessDenied},
                                         ErrnoCase{EPERM, CFileException::accessDenied},
                                         ErrnoCase{EROFS, CFileException::accessDenied},
                                         ErrnoCase{EISDIR, CFileException::accessDenied},
                                         ErrnoCase{EBADF, CFileException::invalidFile},
                                         ErrnoCase{EBUSY, CFileException::sharingViolation},
                                         ErrnoCase{ETXTBSY, CFileException::sharingViolation},
                                         ErrnoCase{ENOLCK, CFileException::lockViolation},
                                         ErrnoCase{ESPIPE, CFileException::badSeek},
                                         ErrnoCase{EIO, CFileException::hardIO},
                                         ErrnoCase{ENOSPC, CFileException::diskFull},
                                         ErrnoCase{EDQUOT, CFileException::diskFull},
                                         ErrnoCase{0, CFileException::none},
                                         ErrnoCase{EPROTO, CFileException::genericException}),
                         [](const testing::TestParamInfo<ErrnoCase>& info) {
                             // The errno number becomes part of the test name, so each row needs a
                             // distinct errno.
                             return "errno" + std::to_string(info.param.osError);
                         });

struct MessageCase {
    int cause;
    const char* text;
};

class CFileExceptionMessage : public testing::TestWithParam<MessageCase> {};

// The scope installs a reporter that records each message and returns 1. ReportError passes that 1
// back, and the message type passed in is MB_OK.
TEST_P(CFileExceptionMessage, NamesTheFile) {
    std::vector<std::pair<std::string, unsigned>> shown;
    CFileErrorReporterScope capture([&](const std::string& message, unsigned type) {
        shown.emplace_back(message, type);
        return 1;
    });
    // The OS error -1 plays no part in the text. The space in the name shows that the file name is
    // inserted as it stands, without quotes.
    const CFileException error(GetParam().cause, -1, "/data/x ray.qxv");
    EXPECT_EQ(error.GetErrorMessage(), GetParam().text);
    EXPECT_EQ(error.ReportError(), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, GetParam().text);
    EXPECT_EQ(shown[0].second, CFileException::MB_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CFileExceptionMessage,
    testing::Values(
        MessageCase{CFileException::fileNotFound, "/data/x ray.qxv was not found."},
        MessageCase{CFileException::accessDenied, "Access to /data/x ray.qxv was denied."},
        MessageCase{CFileException::sharingViolation,
                    "Encountered a sharing violation while accessing /data/x ray.qxv."},
        MessageCase{CFileException::badPath, "/data/x ray.qxv contains an incorrect path."},
        MessageCase{CFileException::tooManyOpenFiles,
                    "/data/x ray.qxv could not be opened because there are too many open files."},
        MessageCase{CFileException::hardIO,
                    "A hardware I/O error was reported while accessing /data/x ray.qxv."},
        MessageCase{CFileException::endOfFile,
                    "An attempt was made to access /data/x ray.qxv past its end."},
        MessageCase{CFileException::genericException,
                    "An unexpected error occurred while accessing /data/x ray.qxv."}),
    [](const testing::TestParamInfo<MessageCase>& info) {
        // Names are built from the cause number, so each cause may appear only once in the table.
        return "cause" + std::to_string(info.param.cause);
    });

// With no scope, ReportError writes the message plus a newline to standard error. Inside the scope
// the lambda receives it, so captured becomes 1. Once the scope ends, standard error is used
// again.
TEST(CFileExceptionReport, GoesToStandardErrorByDefaultAndScopesRestore) {
    const CFileException error(CFileException::fileNotFound, ENOENT, "a.qxv");
    testing::internal::CaptureStderr();
    error.ReportError();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a.qxv was not found.\n");

    int captured = 0;
    {
        CFileErrorReporterScope scope([&](const std::string&, unsigned) { return ++captured; });
        error.ReportError();
    }
    testing::internal::CaptureStderr();
    error.ReportError();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a.qxv was not found.\n");
    EXPECT_EQ(captured, 1);
}

// A default name yields "an unnamed file" in place of the path, lowercase since it starts the
// sentence.
TEST(CFileExceptionReport, UnnamedFile) {
    EXPECT_EQ(CFileException(CFileException::fileNotFound).GetErrorMessage(),
              "an unnamed file was not found.");
}

} // namespace
