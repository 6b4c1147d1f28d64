// qxv extract: the stored images byte for byte, a manifest, and nothing written anywhere else.
#include "ToolFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qxvtest;

namespace {

// Slot 0: a hostile label and two images (PNG, JPEG). Slot 1: hidden, one BMP. Slot 2: a text
// slot. Slot 3: bytes in no known format. Slot 4: an image whose listed size runs past the end.
class ExtractFixture : public ::testing::Test {
protected:
    // Builds the input file: the header lines come first, then the five payloads appended in this
    // order, so each image's offset is the previous one's offset plus its size. ImgSize4 claims
    // 1000 bytes, but only cutShort's bytes follow, so the file ends early.
    void SetUp() override {
        png = SolidImage(6, 4, 0x2040FF, "PNG");
        jpeg = SolidImage(10, 7, 0x808080, "JPEG");
        bmp = SolidImage(3, 5, 0x00FF00, "BMP");
        unknown = Blob(40, 7);
        cutShort = Blob(25, 9);
        // A slot lists its images' sizes joined by ";", one per image in payload order. Slot 2 has
        // no ImgSize line, so it owns no image.
        const std::u16string sizes0 =
            u"ImgSize0=" + Decimal(png.size()) + u";" + Decimal(jpeg.size());
        const std::u16string sizes1 = u"ImgSize1=" + Decimal(bmp.size());
        const std::u16string sizes3 = u"ImgSize3=" + Decimal(unknown.size());
        QxvWriter{u"[FMS]",
                  u"Visible=29",
                  u"TText=4",
                  u"TypeFluo=0",
                  sizes0,
                  sizes1,
                  sizes3,
                  u"ImgSize4=1000",
                  u"Lib0=../../x/..\\evil/name",
                  u"Pos0=0;0;500;1000",
                  u"Pos2=500;0;500;500",
                  u"[COMMENT]",
                  u"Box2=first\t\tsecond",
                  u"[ALERTS]",
                  u"Box0=1"}
            .Payload(png)
            .Payload(jpeg)
            .Payload(bmp)
            .Payload(unknown)
            .Payload(cutShort)
            .Save(file);
    }

    // std::to_string yields only ASCII digits, so widening each char to char16_t keeps the text
    // exact.
    static std::u16string Decimal(std::size_t n) {
        const std::string text = std::to_string(n);
        return std::u16string(text.begin(), text.end());
    }

    // Options go between the subcommand and the two positional paths, giving "extract [options]
    // FILE DIR".
    CommandRun Extract(QStringList options = {}) {
        return RunQxv(QStringList{"extract"} + options + QStringList{PathArg(file), PathArg(out)});
    }

    // A parse error is recorded with a non-fatal EXPECT. The empty object that follows makes later
    // field lookups return defaults instead of stopping the test.
    QJsonObject Manifest() {
        const Bytes bytes = ReadBytes(out / "manifest.json");
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        return document.object();
    }

    TempDir temp;
    fs::path file = temp / "in.qxv";
    fs::path out = temp / "out";
    Bytes png, jpeg, bmp, unknown, cutShort;
};

// Matches on the "slot" field rather than array position, because positions in "slots" need not
// equal slot numbers. On a miss it records a failure and returns an empty object.
QJsonObject SlotEntry(const QJsonObject& manifest, int slot) {
    for (const QJsonValue value : manifest["slots"].toArray()) {
        if (value["slot"].toInt() == slot) {
            return value.toObject();
        }
    }
    ADD_FAILURE() << "slot " << slot << " is not in the manifest";
    return {};
}

TEST_F(ExtractFixture, WritesEveryStoredImageByteForByteUnderNamesOfItsOwn) {
    // Exit code 3 means the extraction finished but reported a partial image.
    const CommandRun run = Extract();
    // Slot 4's image is there only in part: written, said, and the status tells.
    ASSERT_EQ(run.exitCode, 3) << run.err.toStdString();
    // The %1 count is the number of bytes cutShort really holds, not the 1000 the header lists.
    EXPECT_EQ(run.err, QStringLiteral("qxv extract: warning: slot-04-0.bin holds %1 of its 1000 "
                                      "listed bytes; the file ends before the rest.\n")
                           .arg(cutShort.size())
                           .toUtf8());
    // The label's separators and ".." never reach a path: nothing beside the two we made.
    EXPECT_EQ(FolderEntries(temp.path()), (std::vector<std::string>{"in.qxv", "out"}));
    // Each name is "slot-", the two-digit slot, "-", and the image index, plus a suffix from the
    // detected format. Bytes in no known format, and the truncated image, get ".bin". Slot 2
    // writes nothing.
    EXPECT_EQ(FolderEntries(out),
              (std::vector<std::string>{"manifest.json", "slot-00-0.png", "slot-00-1.jpg",
                                        "slot-01-0.bmp", "slot-03-0.bin", "slot-04-0.bin"}));
    EXPECT_EQ(ReadBytes(out / "slot-00-0.png"), png);
    EXPECT_EQ(ReadBytes(out / "slot-00-1.jpg"), jpeg);
    EXPECT_EQ(ReadBytes(out / "slot-01-0.bmp"), bmp);
    EXPECT_EQ(ReadBytes(out / "slot-03-0.bin"), unknown);
    // Only the bytes that are in the file.
    EXPECT_EQ(ReadBytes(out / "slot-04-0.bin"), cutShort);
}

// Offsets are absolute in the file: the first image starts at payload_offset, and the second
// starts png.size() bytes later.
TEST_F(ExtractFixture, ManifestDescribesSlotsAndImages) {
    ASSERT_EQ(Extract().exitCode, 3);
    const QJsonObject manifest = Manifest();
    const qint64 payload = manifest["payload_offset"].toInteger();
    EXPECT_EQ(manifest["file_size"].toInteger(), static_cast<qint64>(fs::file_size(file)));

    const QJsonObject slot0 = SlotEntry(manifest, 0);
    // The manifest keeps the hostile label verbatim, even though it never shapes a path.
    EXPECT_EQ(slot0["label"].toString(), QStringLiteral("../../x/..\\evil/name"));
    EXPECT_EQ(slot0["rect"].toArray(), (QJsonArray{0, 0, 500, 1000}));
    EXPECT_TRUE(slot0["alert"].toBool());
    // Slot 0 has no COMMENT entry, so its text is the empty string.
    EXPECT_EQ(slot0["text"].toString(), QString());
    EXPECT_TRUE(slot0["visible"].toBool());
    const QJsonArray images0 = slot0["images"].toArray();
    ASSERT_EQ(images0.size(), 2);
    const QJsonObject first = images0[0].toObject();
    const QJsonObject second = images0[1].toObject();
    EXPECT_EQ(first["file"].toString(), "slot-00-0.png");
    EXPECT_EQ(first["format"].toString(), "png");
    EXPECT_EQ(first["offset"].toInteger(), payload);
    EXPECT_EQ(first["size"].toInteger(), static_cast<qint64>(png.size()));
    EXPECT_EQ(first["width"].toInt(), 6);
    EXPECT_EQ(first["height"].toInt(), 4);
    EXPECT_TRUE(first["complete"].toBool());
    EXPECT_EQ(first["listed_size"].toInteger(), static_cast<qint64>(png.size()));
    EXPECT_EQ(second["index"].toInt(), 1);
    EXPECT_EQ(second["format"].toString(), "jpeg");
    EXPECT_EQ(second["offset"].toInteger(), payload + static_cast<qint64>(png.size()));
    EXPECT_EQ(second["width"].toInt(), 10);

    // Hidden slots' images are in the file all the same.
    const QJsonObject slot1 = SlotEntry(manifest, 1);
    EXPECT_FALSE(slot1["visible"].toBool());
    EXPECT_EQ(slot1["images"].toArray().at(0).toObject()["format"].toString(), "bmp");

    const QJsonObject text = SlotEntry(manifest, 2);
    EXPECT_TRUE(text["text_slot"].toBool());
    // Each tab pair in the stored comment comes back as a CR LF line break.
    EXPECT_EQ(text["text"].toString(), QStringLiteral("first\r\nsecond"));

    const QJsonObject unreadable = SlotEntry(manifest, 3)["images"].toArray()[0].toObject();
    EXPECT_EQ(unreadable["format"].toString(), "unknown");
    // Without a readable format, no width or height is reported.
    EXPECT_FALSE(unreadable.contains("width"));
    const QJsonObject partial = SlotEntry(manifest, 4)["images"].toArray().at(0).toObject();
    // "size" counts the bytes actually present; "listed_size" keeps the header's 1000, and
    // "complete" is false when they differ.
    EXPECT_EQ(partial["size"].toInteger(), static_cast<qint64>(cutShort.size()));
    EXPECT_EQ(partial["listed_size"].toInteger(), 1000);
    EXPECT_FALSE(partial["complete"].toBool());
}

// Slot 4 is excluded, so no truncated image is seen and the exit code drops to 0.
TEST_F(ExtractFixture, SlotOptionLimitsItToOneSlot) {
    ASSERT_EQ(Extract({"--slot", "1"}).exitCode, 0);
    EXPECT_EQ(FolderEntries(out), (std::vector<std::string>{"manifest.json", "slot-01-0.bmp"}));
    const QJsonArray slotList = Manifest()["slots"].toArray();
    ASSERT_EQ(slotList.size(), 1);
    EXPECT_EQ(slotList[0]["slot"].toInt(), 1);
}

// One existing target makes the whole run refuse with exit code 1 before anything is written.
// --force overwrites it.
TEST_F(ExtractFixture, ExistingFilesAreKeptUnlessForced) {
    fs::create_directory(out);
    const Bytes old = Blob(5, 1);
    WriteBytes(out / "slot-01-0.bmp", old);

    const CommandRun refused = Extract();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("slot-01-0.bmp")) << refused.err.toStdString();
    EXPECT_EQ(ReadBytes(out / "slot-01-0.bmp"), old);
    // All or nothing: no other file was written either.
    EXPECT_EQ(FolderEntries(out), (std::vector<std::string>{"slot-01-0.bmp"}));

    // The forced run still meets slot 4's truncation, hence 3.
    ASSERT_EQ(Extract({"--force"}).exitCode, 3); // slot 4 is cut short
    EXPECT_EQ(ReadBytes(out / "slot-01-0.bmp"), bmp);
}

// The refusal is one short line however full the folder is: the first few files in the way
// in the order they would be written, then how many more; other files are not counted.
TEST_F(ExtractFixture, RefusalNamesTheFirstFilesInTheWayAndCountsTheRest) {
    struct Case {
        std::vector<std::string> present;
        std::string expected; // after "qxv extract: DIR "
    };
    // The files are named in write order, with manifest.json last. Only files the run would write
    // are counted, so notes.txt is ignored. In the third case six collide: three are named and
    // "and 3 more" covers the rest. Singular and plural wording follows the count.
    const std::vector<Case> cases = {
        {{"slot-01-0.bmp", "notes.txt"},
         "already holds 1 of the files to write: slot-01-0.bmp (--force replaces it)"},
        {{"manifest.json", "slot-00-0.png"},
         "already holds 2 of the files to write: slot-00-0.png, manifest.json (--force "
         "replaces them)"},
        {{"slot-00-0.png", "slot-00-1.jpg", "slot-01-0.bmp", "slot-03-0.bin", "slot-04-0.bin",
          "manifest.json", "notes.txt"},
         "already holds 6 of the files to write: slot-00-0.png, slot-00-1.jpg, slot-01-0.bmp "
         "and 3 more (--force replaces them)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case starts from a fresh folder, so files from an earlier case cannot add
        // collisions.
        fs::remove_all(out);
        fs::create_directory(out);
        for (const std::string& name : c.present) {
            WriteBytes(out / name, Blob(3, 1));
        }
        const CommandRun refused = Extract();
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err.toStdString(),
                  "qxv extract: " + PathArg(out).toStdString() + " " + c.expected + "\n");
        // The expectation is sorted because FolderEntries' result is compared against lists in
        // alphabetical order, as the lists earlier in the file show.
        std::vector<std::string> present = c.present;
        std::sort(present.begin(), present.end());
        EXPECT_EQ(FolderEntries(out), present);
    }
}

// One link points outside the folder and one is dangling. Both still count as files in the way, so
// the refusal names manifest.json. With --force each link is replaced by a regular file: the
// target keeps its bytes and the missing target is never created.
TEST_F(ExtractFixture, LinksInTheFolderAreNeverFollowed) {
    fs::create_directory(out);
    const fs::path outside = temp / "outside.txt";
    const Bytes precious = Blob(12, 3);
    WriteBytes(outside, precious);
    fs::create_symlink(outside, out / "slot-00-0.png");
    fs::create_symlink(temp / "missing", out / "manifest.json"); // dangling

    const CommandRun refused = Extract();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("manifest.json")) << refused.err.toStdString();

    ASSERT_EQ(Extract({"--force"}).exitCode, 3);
    EXPECT_EQ(ReadBytes(outside), precious);
    EXPECT_FALSE(fs::exists(temp / "missing"));
    EXPECT_FALSE(fs::is_symlink(out / "slot-00-0.png"));
    EXPECT_EQ(ReadBytes(out / "slot-00-0.png"), png);
}

// The name becomes the instantiated test's suffix through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P.
struct ExtractMisuse {
    const char* name;
    QStringList arguments; // FILE and DIR stand for the fixture's paths
    int exitCode;
};

class ExtractMisuseTest : public ExtractFixture,
                          public ::testing::WithParamInterface<ExtractMisuse> {};

// The placeholder tokens FILE, DIR and NONE are replaced with real paths; every other argument
// passes through unchanged.
TEST_P(ExtractMisuseTest, FailsWithoutWritingAnything) {
    QStringList arguments{"extract"};
    for (const QString& argument : GetParam().arguments) {
        arguments.append(argument == "FILE"   ? PathArg(file)
                         : argument == "DIR"  ? PathArg(out)
                         : argument == "NONE" ? PathArg(temp / "none.qxv")
                                              : argument);
    }
    const CommandRun run = RunQxv(arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    EXPECT_FALSE(run.err.isEmpty());
    // A failing run must not even create the output folder.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(temp / "none.qxv")); // a missing file is reported, not created
}

// Usage errors exit with 2: a missing DIR, a slot outside 0 to 63, a slot with trailing
// characters, or an unknown option. An input file that does not exist exits with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractMisuseTest,
    ::testing::Values(ExtractMisuse{"NoFolder", {"FILE"}, 2},
                      ExtractMisuse{"SlotBeyond63", {"--slot", "64", "FILE", "DIR"}, 2},
                      ExtractMisuse{"SlotNotANumber", {"--slot", "1x", "FILE", "DIR"}, 2},
                      ExtractMisuse{"UnknownOption", {"--all", "FILE", "DIR"}, 2},
                      ExtractMisuse{"MissingFile", {"NONE", "DIR"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
