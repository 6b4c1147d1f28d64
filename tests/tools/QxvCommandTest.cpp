// qxv info and get as a user runs them: what they print.
#include "ToolFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using qxvtest::QxvWriter;
using qxvtest::TempDir;

namespace {

using Result = qxvtest::CommandRun;

// Every test runs the tool through this one call, so each result carries the exit code together
// with the raw stdout and stderr bytes.
Result Qxv(const QStringList& arguments) {
    return qxvtest::RunQxv(arguments);
}

QString Path(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Runs "info --json" and parses stdout, so tests can read fields instead of matching text. EXPECT
// is used rather than ASSERT because gtest's ASSERT macros only work in functions returning void.
// After a failed run or a parse error the test goes on with whatever object was parsed, and absent
// keys read as defaults.
QJsonObject InfoJson(const fs::path& path) {
    const Result run = Qxv({"info", "--json", Path(path)});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith('\n'));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

TEST(QxvInfo, SummarisesTheBundledSample) {
    const Result run = Qxv({"info", QXV_SAMPLE});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString text = QString::fromUtf8(run.out);
    // The two spaces in "Viewer slot  22" are part of the printed summary, so the match depends on
    // the tool's column layout.
    EXPECT_TRUE(text.contains("Viewer slot  22")) << text.toStdString();
    EXPECT_TRUE(text.contains("(23 slots)"));
    EXPECT_TRUE(text.contains("Quadrant 1,Quadrant 2"));
    EXPECT_TRUE(text.contains("Panoramic"));
    EXPECT_TRUE(text.contains("text: \"Full-mouth series"));
    EXPECT_TRUE(run.err.isEmpty());
}

TEST(QxvInfo, TheBundledSampleIsAFullMouthSeries) {
    const QJsonObject info = InfoJson(QXV_SAMPLE);
    const QJsonArray slotList = info["slots"].toArray();
    // The layout always lists 64 slots, empty or not. Only 21 of them hold images further down.
    ASSERT_EQ(slotList.size(), 64);
    EXPECT_EQ(info["viewer_slot"].toInt(), 22);
    int imageSlots = 0, alerts = 0, texts = 0;
    // Each image is a pair of offset and size. Starting at the payload offset, every image must
    // begin where the previous one ended. The final sum must equal the file size, so the images
    // cover the payload exactly, with no gaps and no trailing bytes.
    qint64 end = info["payload_offset"].toInteger();
    for (const QJsonValue value : slotList) {
        const QJsonObject slot = value.toObject();
        const QJsonArray images = slot["images"].toArray();
        imageSlots += images.isEmpty() ? 0 : 1;
        alerts += slot["alert"].toBool() ? 1 : 0;
        // A slot's text counts only if it contains a CRLF line break. That break appears when the
        // JSON shows a multi-line comment, as the next test shows for a double tab.
        texts += slot["text"].toString().contains("\r\n") ? 1 : 0;
        for (const QJsonValue image : images) {
            EXPECT_EQ(image.toArray()[0].toInteger(), end);   // back to back
            EXPECT_GT(image.toArray()[1].toInteger(), 20000); // realistic sizes
            end += image.toArray()[1].toInteger();
        }
    }
    EXPECT_EQ(imageSlots, 21);
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(slotList[3].toObject()["images"].toArray().size(), 3);
    EXPECT_EQ(end, static_cast<qint64>(fs::file_size(QXV_SAMPLE)));
    // Every image is a JPEG.
    const qxvtest::Bytes bytes = qxvtest::ReadBytes(QXV_SAMPLE);
    for (const QJsonValue value : slotList) {
        for (const QJsonValue image : value.toObject()["images"].toArray()) {
            // Offsets in the JSON are absolute file positions, so they index straight into the
            // file's bytes.
            const auto at = static_cast<std::size_t>(image.toArray()[0].toInteger());
            EXPECT_EQ(bytes[at], 0xFF);
            EXPECT_EQ(bytes[at + 1], 0xD8);
        }
    }
}

TEST(QxvInfo, JsonIsWhatTheViewerLoads) {
    TempDir dir;
    const fs::path path = dir / "a.qxv";
    // Worked example with a 10-byte payload. ImgSize0=3;0;5 yields (p,3) and (p+3,5), and the
    // zero-size entry produces no image. ImgSize2=100 starts at p+8, where only 2 bytes remain, so
    // slot 2 expects (p+8,2) instead of 100 bytes.
    QxvWriter{u"[FMS]",          u"Visible=-1",   u"TText=2",           u"TypeFluo=70",
              u"ImgSize0=3;0;5", u"ImgSize2=100", u"Lib0=Left",         u"Loc1=10;20",
              u"Pos1=1;2;3;4",   u"[COMMENT]",    u"Box1=a\t\tb\xd800", u"[ALERTS]",
              u"Box1=1"}
        .Payload(qxvtest::Blob(10, 1))
        .Save(path);
    const QJsonObject info = InfoJson(path);
    EXPECT_EQ(info["visible"].toInteger(), -1);
    EXPECT_EQ(info["ttext"].toInteger(), 2);
    // The file sets no background, so this value is what the JSON reports by default.
    EXPECT_EQ(info["back"].toInteger(), 12632256);
    // TypeFluo=70 comes through as viewer_slot unchanged, even though slots only run from 0 to 63.
    EXPECT_EQ(info["viewer_slot"].toInteger(), 70);
    const qint64 p = info["payload_offset"].toInteger();
    // The payload is the last 10 bytes of the file, so its offset equals the file size minus the
    // 10 payload bytes.
    EXPECT_EQ(p, static_cast<qint64>(fs::file_size(path)) - 10);
    const QJsonArray slotList = info["slots"].toArray();
    ASSERT_EQ(slotList.size(), 64);
    const QJsonObject slot0 = slotList[0].toObject();
    EXPECT_EQ(slot0["slot"].toInt(), 0);
    EXPECT_EQ(slot0["label"].toString(), "Left");
    EXPECT_EQ(slot0["images"].toArray(), (QJsonArray{QJsonArray{p, 3}, QJsonArray{p + 3, 5}}));
    const QJsonObject slot1 = slotList[1].toObject();
    // Slot 1 has no Lib1 key, yet a label is expected. Besides Pos1, its only other key is
    // Loc1=10;20.
    EXPECT_EQ(slot1["label"].toString(), "Quadrant 1,Quadrant 2");
    EXPECT_EQ(slot1["rect"].toArray(), (QJsonArray{1, 2, 3, 4}));
    // In the JSON, the double tab in COMMENT Box1 becomes CRLF, and the lone surrogate is kept.
    // The get command below prints the same kind of value raw, tabs included.
    EXPECT_EQ(slot1["text"].toString(), QString::fromUtf16(u"a\r\nb\xd800"));
    // ALERTS Box1=1 marks slot 1, the same index that COMMENT Box1 uses for the slot's text.
    EXPECT_TRUE(slot1["alert"].toBool());
    EXPECT_EQ(slotList[2].toObject()["images"].toArray(), (QJsonArray{QJsonArray{p + 8, 2}}));
    EXPECT_EQ(slotList[63].toObject()["slot"].toInt(), 63);
}

TEST(QxvInfo, JsonEscapesALoneSurrogateAndNullsAMissingPayload) {
    TempDir dir;
    const fs::path path = dir / "a.qxv";
    // NoMarker leaves the file without its end marker. As a result the payload offset is null and
    // ImgSize0=4 gives no images, while the file is still accepted.
    QxvWriter{u"[FMS]", u"Visible=1", u"Lib0=x\xdc01y", u"ImgSize0=4"}.NoMarker().Save(path);
    const Result run = Qxv({"info", "--json", Path(path)});
    ASSERT_EQ(run.exitCode, 0);
    // The JSON writes the lone surrogate as an escape and keeps the code unit, rather than
    // replacing it.
    EXPECT_TRUE(run.out.contains(R"("label":"x\udc01y")")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(R"("payload_offset":null)"));
    EXPECT_TRUE(run.out.contains(R"("images":[])"));
    // The summary is raw text: U+FFFD stands for the lone surrogate.
    const Result text = Qxv({"info", Path(path)});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains("no <<END>> marker"));
    // These three bytes are U+FFFD encoded as UTF-8.
    EXPECT_TRUE(text.out.contains("x\xEF\xBF\xBDy")) << text.out.toStdString();
}

// Nothing of these can be a layout (no marker, no section of the format): every command says
// so, as the viewer does, and reads nothing from them. A layout with the marker and nothing
// shown is a valid empty file.
TEST(QxvErrors, EveryCommandRefusesWhatIsNotAQxvFile) {
    // Each input is checked against all seven commands. Every command must exit with 1, print
    // exactly one line to stderr and write nothing to stdout.
    TempDir dir;
    const std::string text = "[FMS]\nVisible=1\n";
    const struct {
        const char* name;
        qxvtest::Bytes bytes;
    } inputs[] = {
        {"empty.qxv", {}},
        {"png.qxv", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}},
        {"utf8.qxv", qxvtest::Bytes(text.begin(), text.end())},
    };
    for (const auto& input : inputs) {
        const fs::path path = dir / input.name;
        qxvtest::WriteBytes(path, input.bytes);
        const QString file = Path(path);
        // The message repeats the path exactly as the test passed it. Because run.err is compared
        // whole, any extra stderr output fails the test.
        const QByteArray message = (path.string() + " is not a QXV file.\n").c_str();
        const struct {
            QStringList arguments;
            int exitCode;
        } commands[] = {
            {{"info", file}, 1},
            {{"info", "--json", file}, 1},
            {{"get", file, "[FMS]", "Visible="}, 1},
            {{"extract", file, Path(dir / "out")}, 1},
            {{"render", file, Path(dir / "out.png")}, 1},
            {{"thumbnail", file, Path(dir / "thumb.png"), "64"}, 1},
            {{"check", file}, 1},
        };
        for (const auto& command : commands) {
            const Result run = Qxv(command.arguments);
            EXPECT_EQ(run.exitCode, command.exitCode) << command.arguments.join(' ').toStdString();
            EXPECT_EQ(run.err, message)
                << command.arguments.join(' ').toStdString() << ": " << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty()) << command.arguments.join(' ').toStdString();
        }
        // This check runs after every input, so no command, render and thumbnail included, may
        // create its output file for a rejected input.
        EXPECT_FALSE(fs::exists(dir / "out.png"));
        EXPECT_FALSE(fs::exists(dir / "thumb.png"));
    }

    const fs::path emptyLayout = dir / "empty-layout.qxv";
    // A writer with no lines still produces the marker, so the file is a valid layout. Nothing is
    // visible and viewer_slot is -1.
    QxvWriter{}.Save(emptyLayout);
    const Result summary = Qxv({"info", Path(emptyLayout)});
    EXPECT_EQ(summary.exitCode, 0) << summary.err.toStdString();
    EXPECT_TRUE(summary.out.contains("No slot is shown."));
    const QJsonObject info = InfoJson(emptyLayout);
    EXPECT_EQ(info["visible"].toInteger(), 0);
    EXPECT_EQ(info["viewer_slot"].toInteger(), -1);
}

TEST(QxvGet, PrintsTheRawValue) {
    TempDir dir;
    const fs::path path = dir / "a.qxv";
    QxvWriter{u"[FMS]",     u"Visible=0x3", u"[fms]",          u"lib1= \u00e9t\u00e9 \U0001F9B7",
              u"[COMMENT]", u"Box1=a\t\tb", u"Box2=lone\xd800"}
        .Save(path);
    // Runs get for one section and key, expects exit code 0, and returns stdout, which ends with a
    // newline.
    auto get = [&](const char* section, const char* key) {
        const Result run = Qxv({"get", Path(path), section, key});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.out;
    };
    EXPECT_EQ(get("[FMS]", "Visible="), "0x3\n");
    // LIB1= under [FMS] finds lib1 under [fms], so letter case is not significant here. The
    // value's leading space and its non-ASCII characters come back as UTF-8.
    EXPECT_EQ(get("[FMS]", "LIB1="), " \xC3\xA9t\xC3\xA9 \xF0\x9F\xA6\xB7\n");
    EXPECT_EQ(get("[COMMENT]", "Box1="), "a\t\tb\n");           // raw: the tabs stay
    EXPECT_EQ(get("[COMMENT]", "Box2="), "lone\xEF\xBF\xBD\n"); // U+FFFD for the lone surrogate
    // A missing key or a missing section still exits with 0 and prints just a newline.
    EXPECT_EQ(get("[FMS]", "Missing="), "\n");
    EXPECT_EQ(get("[ALERTS]", "Box1="), "\n");
}

TEST(QxvErrors, AMissingFileIsReportedNeverCreated) {
    TempDir dir;
    const fs::path missing = dir / "missing.qxv";
    for (const QStringList& arguments :
         {QStringList{"info", Path(missing)}, QStringList{"info", "--json", Path(missing)},
          QStringList{"get", Path(missing), "[FMS]", "Visible="},
          QStringList{"check", Path(missing)}}) {
        const Result run = Qxv(arguments);
        EXPECT_EQ(run.exitCode, 1);
        // The message names the path, and the final check makes sure that reading the file never
        // creates it.
        EXPECT_EQ(run.err, (missing.string() + " was not found.\n").c_str());
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_FALSE(fs::exists(missing));
}

// Text without a marker or a section header the format knows is no QXV file; one section header
// is enough for a header without a marker.
TEST(QxvErrors, NotAQxvFileUnlessAMarkerOrASectionIsThere) {
    TempDir dir;
    struct Case {
        const char* name;
        qxvtest::Bytes bytes;
        int exitCode;
    };
    const auto text = [](std::u16string_view line) {
        return QxvWriter{line}.NoMarker().Build();
    };
    // Raw UTF-8 "[FMS]" is refused, while "[fms]" written through QxvWriter is accepted, so the
    // writer's encoding matters, not only the header. [FMSX] is refused, but [FMS_3] and [Box12]
    // are accepted. A marker alone, written without a byte order mark, is also enough.
    for (const Case& c :
         {Case{"text", text(u"Visible=1"), 1},
          Case{"utf8", qxvtest::Bytes{'[', 'F', 'M', 'S', ']', '\n'}, 1},
          Case{"unknownSection", text(u"[FMSX]"), 1}, Case{"fms", text(u"[fms]"), 0},
          Case{"box", text(u"[Box12]"), 0}, Case{"fmsVariant", text(u"[FMS_3]"), 0},
          Case{"markerOnly", QxvWriter{}.NoByteOrderMark().Build(), 0}}) {
        const fs::path path = dir / (std::string(c.name) + ".qxv");
        qxvtest::WriteBytes(path, c.bytes);
        const Result run = Qxv({"info", Path(path)});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        // Accepted files must leave stderr empty. Rejected ones print exactly the "not a QXV file"
        // line.
        EXPECT_EQ(run.err, c.exitCode == 0
                               ? QByteArray()
                               : QByteArray((path.string() + " is not a QXV file.\n").c_str()))
            << c.name;
    }
}

TEST(QxvErrors, HelpListsEveryCommandAndEachCommandItsUsage) {
    const Result help = Qxv({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.err.isEmpty());
    for (const char* command : {"info", "get", "render", "extract", "check", "thumbnail"}) {
        // The overview has to list each command on its own line, indented by two spaces and
        // followed by a space.
        EXPECT_TRUE(help.out.contains(QByteArray("\n  qxv ") + command + ' ')) << command;
        const Result usage = Qxv({command, "--help"});
        EXPECT_EQ(usage.exitCode, 0) << command;
        // Per-command help goes to stdout and exits with 0, just like the general help.
        EXPECT_TRUE(usage.out.startsWith(QByteArray("Usage: qxv ") + command + ' ')) << command;
        EXPECT_TRUE(usage.err.isEmpty()) << command;
    }
}

TEST(QxvGet, OptionLikeArgumentsAfterDoubleDash) {
    TempDir dir;
    const fs::path path = dir / "a.qxv";
    QxvWriter{u"[FMS]", u"-k=v"}.Save(path);
    // After "--", "-k=" counts as a key and not as an option. The value stored for it, "v", is
    // printed.
    const Result run = Qxv({"get", "--", Path(path), "[FMS]", "-k="});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "v\n");
}

} // namespace
