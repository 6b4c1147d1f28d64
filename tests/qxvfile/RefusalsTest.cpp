// The refusal table: which words a file error gets, whoever raises it.
#include "CFile.h"
#include "CFileException.h"
#include "QxvRefusals.h"
#include "QxvWriter.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace {

struct OsErrorCase {
    const char* name;
    int osError;
    std::string message;
};

class RefusalOfOsError : public testing::TestWithParam<OsErrorCase> {};

TEST_P(RefusalOfOsError, WordsTheErrorOnce) {
    const OsErrorCase& c = GetParam();
    const CFileException error(CFileException::OsErrorToCause(c.osError), c.osError,
                               "/data/x ray.qxv");
    EXPECT_EQ(qxv::RefusalMessage(error), c.message);
    // Worded, the error carries the same words whoever shows it.
    EXPECT_EQ(qxv::Worded(error).GetErrorMessage(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusalOfOsError,
    testing::Values(
        OsErrorCase{"Missing", ENOENT, "/data/x ray.qxv was not found."},
        OsErrorCase{"Folder", EISDIR, "/data/x ray.qxv is a folder."},
        OsErrorCase{"SocketOrFifo", ENXIO, "/data/x ray.qxv is not a regular file."},
        OsErrorCase{"DeviceWithoutDriver", ENODEV, "/data/x ray.qxv is not a regular file."},
        OsErrorCase{"Denied", EACCES, "Access to /data/x ray.qxv was denied."},
        OsErrorCase{"NotPermitted", EPERM, "Access to /data/x ray.qxv was denied."},
        OsErrorCase{"OverTheLimit", EFBIG,
                    "/data/x ray.qxv is too large: files over 1024 MiB are not read."},
        OsErrorCase{"NoMemory", ENOMEM, "/data/x ray.qxv is too large to be held in memory."},
        // Anything else keeps the class library's text for its cause.
        OsErrorCase{"ReadError", EIO,
                    "A hardware I/O error was reported while accessing /data/x ray.qxv."},
        OsErrorCase{"Unknown", EPROTO,
                    "An unexpected error occurred while accessing /data/x ray.qxv."}),
    [](const testing::TestParamInfo<OsErrorCase>& info) { return std::string(info.param.name); });

TEST(Refusal, ErrorsWithTheirOwnTextKeepIt) {
    for (const qxv::Refusal refusal : {qxv::Refusal::NotQxvFile, qxv::Refusal::HeaderTooLarge}) {
        const CFileException error = qxv::Refuse(refusal, "/a.qxv");
        EXPECT_EQ(qxv::RefusalOf(error), refusal);
        EXPECT_EQ(qxv::RefusalMessage(error), error.GetCauseMessage());
    }
    EXPECT_EQ(qxv::RefusalMessage(qxv::Refuse(qxv::Refusal::NotQxvFile, "/a.qxv")),
              "/a.qxv is not a QXV file.");
}

// Installed, the table words the errors that the file class raises below the file core, such
// as the document's open of a folder; removed, the class library's texts come back.
TEST(Refusal, InstalledItWordsEveryFileErrorOfTheProcess) {
    qxvtest::TempDir dir;
    CFile file;
    CFileException error;
    ASSERT_FALSE(file.Open(dir.path(), CFile::modeRead, &error));
    const std::string folder = dir.path().string();
    ASSERT_EQ(error.GetErrorMessage(), "Access to " + folder + " was denied.");

    qxv::WordFileErrorsByRefusal();
    const std::string worded = error.GetErrorMessage();
    CFileException::SetMessageSource({});
    EXPECT_EQ(worded, folder + " is a folder.");
    EXPECT_EQ(error.GetErrorMessage(), "Access to " + folder + " was denied.");
}

} // namespace
