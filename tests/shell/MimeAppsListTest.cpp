/*
 * Checks the text edits CMimeAppsList makes to a mimeapps.list file: WithDefault makes one program
 * the default for one MIME type in the [Default Applications] group, WithoutDefault takes that
 * program out, and DefaultsFor reads the listed defaults. Each table case gives the text before
 * and the text expected after either edit, so both edits are checked on the same input. Comparing
 * as std::string prints the whole text when a check fails.
 */
#include "CMimeAppsList.h"

#include <gtest/gtest.h>

namespace {

const QString kType = QStringLiteral("application/x-qxv");
const QString kOurs = QStringLiteral("qxv-reader.desktop");

struct EditCase {
    const char* name;
    QString before;
    QString afterSet;   // WithDefault(before, kType, kOurs)
    QString afterUnset; // WithoutDefault(before, kType, kOurs)
};

// Cases print as their names, which keeps test names stable and readable.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class MimeAppsListEdit : public testing::TestWithParam<EditCase> {};

TEST_P(MimeAppsListEdit, ChangesOnlyTheOneEntry) {
    EXPECT_EQ(CMimeAppsList::WithDefault(GetParam().before, kType, kOurs).toStdString(),
              GetParam().afterSet.toStdString());
    EXPECT_EQ(CMimeAppsList::WithoutDefault(GetParam().before, kType, kOurs).toStdString(),
              GetParam().afterUnset.toStdString());
}

// Traced through the table: empty text gains the group with our entry, and removal leaves it
// empty; a missing group is appended after a blank line; an entry goes after the group's last
// line, before its blank line; a group left empty by removal is dropped with its blank line; for a
// key naming several programs, setting leaves ours alone, while unsetting drops only ours and
// rewrites "key = a;b" as "key=a;". The same key in another group stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, MimeAppsListEdit,
    testing::Values(
        EditCase{"NoFile", "", "[Default Applications]\napplication/x-qxv=qxv-reader.desktop;\n",
                 ""},
        EditCase{"OtherGroupsKept", "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n",
                 "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                 "[Default Applications]\napplication/x-qxv=qxv-reader.desktop;\n",
                 "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n"},
        EditCase{"AddedAfterTheGroupsLastEntry",
                 "[Default Applications]\ntext/plain=gedit.desktop;\n\n[Other]\nk=v\n",
                 "[Default Applications]\ntext/plain=gedit.desktop;\n"
                 "application/x-qxv=qxv-reader.desktop;\n\n[Other]\nk=v\n",
                 "[Default Applications]\ntext/plain=gedit.desktop;\n\n[Other]\nk=v\n"},
        EditCase{"GroupWeAddedGoesAgain",
                 "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                 "[Default Applications]\napplication/x-qxv=qxv-reader.desktop;\n",
                 "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                 "[Default Applications]\napplication/x-qxv=qxv-reader.desktop;\n",
                 "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n"},
        EditCase{"EmptiedGroupBeforeAnother",
                 "[A]\nk=v\n\n[Default Applications]\napplication/x-qxv=qxv-reader.desktop;\n"
                 "\n[B]\nk=v\n",
                 "[A]\nk=v\n\n[Default Applications]\napplication/x-qxv=qxv-reader.desktop;\n"
                 "\n[B]\nk=v\n",
                 "[A]\nk=v\n\n[B]\nk=v\n"},
        EditCase{"OursAlready",
                 "[Default Applications]\napplication/x-qxv=qxv-reader.desktop;\nx/y=a;\n",
                 "[Default Applications]\napplication/x-qxv=qxv-reader.desktop;\nx/y=a;\n",
                 "[Default Applications]\nx/y=a;\n"},
        EditCase{"OursAmongOthers",
                 "[Default Applications]\napplication/x-qxv = other.desktop;qxv-reader.desktop\n",
                 "[Default Applications]\napplication/x-qxv=qxv-reader.desktop;\n",
                 "[Default Applications]\napplication/x-qxv=other.desktop;\n"},
        EditCase{"SameKeyInAnotherGroupUntouched",
                 "[Added Associations]\napplication/x-qxv=qxv-reader.desktop;\n",
                 "[Added Associations]\napplication/x-qxv=qxv-reader.desktop;\n\n"
                 "[Default Applications]\napplication/x-qxv=qxv-reader.desktop;\n",
                 "[Added Associations]\napplication/x-qxv=qxv-reader.desktop;\n"}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(MimeAppsList, DefaultsForReadsTheDefaultGroupOnly) {
    // The key "application/x-qxvz" must not match as a prefix, the entry under [Added
    // Associations] is no default, and values split on ";" with spaces trimmed and the empty item
    // after the last ";" dropped.
    const QString text = "[Added Associations]\napplication/x-qxv=added.desktop;\n"
                         "[Default Applications]\napplication/x-qxvz=near.desktop;\n"
                         "application/x-qxv= a.desktop; b.desktop ;\n";
    EXPECT_EQ(CMimeAppsList::DefaultsFor(text, kType), (QStringList{"a.desktop", "b.desktop"}));
    // Empty text has no group and so no defaults.
    EXPECT_TRUE(CMimeAppsList::DefaultsFor("", kType).isEmpty());
}

} // namespace
