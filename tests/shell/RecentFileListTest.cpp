/*
 * Tests the most-recent-file list and the profile that stores it. CRecentFileList is built from a
 * settings group name, a key pattern "File%d" and a size; Add puts a path at the front, and
 * ReadList and WriteList move the entries to and from QSettings. CAppProfile owns a settings file
 * named from a key and a profile name under XDG_CONFIG_HOME: LoadStdProfileSettings creates the
 * list and reads it with PreviewPages, and SaveStdProfileSettings writes both back, returning
 * false when it cannot write. The fixture deletes that file before and after each test, so each
 * one starts from nothing.
 */
#include "CAppProfile.h"
#include "CRecentFileList.h"
#include "ShellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using shelltest::ReadFile;
using shelltest::WriteFile;

struct AddCase {
    const char* name;
    int size;
    QStringList added;
    QStringList expected;
};

// Cases print as their names, which keeps test names stable and readable.
void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

class RecentFileListAdd : public testing::TestWithParam<AddCase> {};

// Each case adds its paths in order to a fresh list and compares the entries, newest first.
TEST_P(RecentFileListAdd, KeepsNewestFirstWithoutRepeats) {
    CRecentFileList list(QStringLiteral("Recent File List"), QStringLiteral("File%d"),
                         GetParam().size);
    for (const QString& path : GetParam().added) {
        list.Add(path);
    }
    EXPECT_EQ(list.GetEntries(), GetParam().expected);
}

// Counts down: Numbered(12, 3) gives "/f/12.QXV" to "/f/3.QXV", the ten paths a ten-entry list
// keeps after twelve adds, once 1 and 2 have fallen off.
QStringList Numbered(int from, int to) {
    QStringList paths;
    for (int i = from; i >= to; --i) {
        paths.append(QStringLiteral("/f/%1.QXV").arg(i));
    }
    return paths;
}

// In these cases a re-added path moves to the top instead of repeating, paths are normalised so
// "/d/x/../A.QXV" and "/d//A.QXV" are one entry, case still tells paths apart, the empty path is
// dropped, and size 0 keeps nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecentFileListAdd,
    testing::Values(
        AddCase{"AThenB", 10, {"/d/A.QXV", "/d/B.QXV"}, {"/d/B.QXV", "/d/A.QXV"}},
        AddCase{"ReopenedMovesToTop",
                10,
                {"/d/A.QXV", "/d/B.QXV", "/d/C.QXV", "/d/A.QXV"},
                {"/d/A.QXV", "/d/C.QXV", "/d/B.QXV"}},
        AddCase{"OldestFallsOff", 10,
                [] {
                    QStringList added;
                    for (int i = 1; i <= 12; ++i) {
                        added.append(QStringLiteral("/f/%1.QXV").arg(i));
                    }
                    return added;
                }(),
                Numbered(12, 3)},
        AddCase{"SamePathSpelledDifferently", 10, {"/d/x/../A.QXV", "/d//A.QXV"}, {"/d/A.QXV"}},
        AddCase{"CaseMatters", 10, {"/d/a.qxv", "/d/A.QXV"}, {"/d/A.QXV", "/d/a.qxv"}},
        AddCase{"EmptyIgnored", 10, {"/d/A.QXV", ""}, {"/d/A.QXV"}},
        AddCase{"NoListOfSizeZero", 0, {"/d/A.QXV"}, {}}),
    [](const testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST(RecentFileList, AddMakesRelativePathsAbsolute) {
    CRecentFileList list(QStringLiteral("Recent File List"), QStringLiteral("File%d"), 4);
    list.Add(QStringLiteral("sub/A.QXV"));
    // A relative path is resolved against the current directory at the time of Add.
    EXPECT_EQ(list.GetEntries(), QStringList{QDir::currentPath() + "/sub/A.QXV"});
}

TEST(RecentFileList, ReadListSkipsGapsRepeatsAndEntriesBeyondItsSize) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath("list.conf"), QSettings::IniFormat);
    settings.beginGroup("Recent File List");
    settings.setValue("File1", "/d/A.QXV");
    settings.setValue("File3", "/d/B.QXV");
    settings.setValue("File4", "/d/A.QXV");
    settings.setValue("File5", "/d/C.QXV");
    settings.setValue("File6", "/d/D.QXV");
    settings.endGroup();

    // For a size of 5 the keys File1 to File5 are read: File2 is absent and skipped, File4 repeats
    // A and is skipped, File6 lies past the size, which leaves A, B and C.
    CRecentFileList list(QStringLiteral("Recent File List"), QStringLiteral("File%d"), 5);
    list.ReadList(settings);
    EXPECT_EQ(list.GetEntries(), (QStringList{"/d/A.QXV", "/d/B.QXV", "/d/C.QXV"}));
}

TEST(RecentFileList, WriteListLeavesNoStaleEntries) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath("list.conf"), QSettings::IniFormat);
    // Ten old keys are seeded so the test sees that writing two entries also removes File3 to
    // File10.
    for (int i = 1; i <= 10; ++i) {
        settings.setValue(QStringLiteral("Recent File List/File%1").arg(i), "/old");
    }
    CRecentFileList list(QStringLiteral("Recent File List"), QStringLiteral("File%d"), 10);
    list.Add("/d/A.QXV");
    list.Add("/d/B.QXV");
    list.WriteList(settings);

    settings.beginGroup("Recent File List");
    EXPECT_EQ(settings.childKeys(), (QStringList{"File1", "File2"}));
    EXPECT_EQ(settings.value("File1").toString(), "/d/B.QXV");
    EXPECT_EQ(settings.value("File2").toString(), "/d/A.QXV");
}

// The program's own settings file, as the program and its users find it on disk.
class AppProfileTest : public testing::Test {
protected:
    void SetUp() override {
        // Removing the path a fresh CAppProfile reports keeps SetUp on the same file the tests
        // use; TearDown repeats it so no test leaves a file for the next.
        QFile::remove(CAppProfile(kRegistryKey, kProfileName).GetProfileFilePath());
    }
    void TearDown() override { SetUp(); }

    static inline const QString kRegistryKey = QStringLiteral("Quelm - OrvaneGroup");
    static inline const QString kProfileName = QStringLiteral("QXV-Reader");
};

TEST_F(AppProfileTest, LivesUnderTheRegistryKeyInTheUsersConfigFolder) {
    // The expected path is built from XDG_CONFIG_HOME, so the test environment must set it.
    EXPECT_EQ(CAppProfile(kRegistryKey, kProfileName).GetProfileFilePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/Quelm - OrvaneGroup/QXV-Reader.conf");
}

TEST_F(AppProfileTest, FirstRunStartsEmptyAndWritesOnlyTheList) {
    CAppProfile profile(kRegistryKey, kProfileName);
    profile.LoadStdProfileSettings(10);
    ASSERT_NE(profile.GetRecentFileList(), nullptr);
    EXPECT_TRUE(profile.GetRecentFileList()->GetEntries().isEmpty());
    EXPECT_EQ(profile.m_nNumPreviewPages, 0);

    profile.AddToRecentFileList("/d/A.QXV");
    profile.AddToRecentFileList("/d/B.QXV");
    ASSERT_TRUE(profile.SaveStdProfileSettings());

    const QByteArray written = ReadFile(profile.GetProfileFilePath());
    // QSettings writes the spaces of the group name as %20 in the ini file; the entries come
    // newest first.
    EXPECT_TRUE(written.contains("[Recent%20File%20List]\nFile1=/d/B.QXV\nFile2=/d/A.QXV\n"))
        << written.toStdString();
    // A preview page count of 0 is left out of the file.
    EXPECT_FALSE(written.contains("PreviewPages")) << "0 is not written back";
}

TEST_F(AppProfileTest, NextRunReadsWhatTheLastOneWrote) {
    {
        CAppProfile first(kRegistryKey, kProfileName);
        first.LoadStdProfileSettings(10);
        first.AddToRecentFileList("/d/A.QXV");
        first.AddToRecentFileList("/d/B.QXV");
        // The preview page count is saved with the list and read back on the next load.
        first.m_nNumPreviewPages = 2;
        ASSERT_TRUE(first.SaveStdProfileSettings());
    }
    CAppProfile second(kRegistryKey, kProfileName);
    second.LoadStdProfileSettings(10);
    EXPECT_EQ(second.GetRecentFileList()->GetEntries(), (QStringList{"/d/B.QXV", "/d/A.QXV"}));
    EXPECT_EQ(second.m_nNumPreviewPages, 2);
}

TEST_F(AppProfileTest, PreviewPagesThatAreNoNumberReadAsZero) {
    // A value that is no number reads as 0.
    WriteFile(CAppProfile(kRegistryKey, kProfileName).GetProfileFilePath(),
              "[Settings]\nPreviewPages=many\n");
    CAppProfile profile(kRegistryKey, kProfileName);
    profile.LoadStdProfileSettings(10);
    EXPECT_EQ(profile.m_nNumPreviewPages, 0);
}

TEST_F(AppProfileTest, NoListWhenAskedForNone) {
    CAppProfile profile(kRegistryKey, kProfileName);
    // A size of 0 creates no list, so Add has nothing to add to and the list pointer stays null.
    profile.LoadStdProfileSettings(0);
    profile.AddToRecentFileList("/d/A.QXV");
    EXPECT_EQ(profile.GetRecentFileList(), nullptr);
}

TEST(AppProfile, UnwritableSettingsAreReportedNotFatal) {
    // A plain file where the settings folder should be: nothing can be written under it.
    const QString blocker = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Blocked Org";
    // The file takes the path of the folder the profile would create, so saving fails and returns
    // false.
    WriteFile(blocker, "not a folder");
    CAppProfile profile(QStringLiteral("Blocked Org"), QStringLiteral("App"));
    profile.LoadStdProfileSettings(10);
    profile.AddToRecentFileList("/d/A.QXV");
    EXPECT_FALSE(profile.SaveStdProfileSettings());
    QFile::remove(blocker);
}

} // namespace
