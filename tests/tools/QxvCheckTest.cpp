// qxv check: one finding per problem, with its slot and image, as text and as JSON.
#include "ToolFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;
using namespace qxvtest;

namespace {

// Widens the ASCII digits of n to UTF-16.
std::u16string Decimal(std::size_t n) {
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

// Every size is followed by ";", so the list ends with one. For example, slot 1 with images of 120
// and 95 bytes gives "ImgSize1=120;95;", and no images give "ImgSize1=".
std::u16string SizeKey(int slot, const std::vector<Bytes>& images) {
    std::u16string line = u"ImgSize" + Decimal(slot) + u"=";
    for (const Bytes& image : images) {
        line += Decimal(image.size()) + u";";
    }
    return line;
}

// Two shown image slots side by side, each with a sound picture; a hidden slot that overlaps
// them and has no rectangle, and no viewer slot written as -1: nothing to report.
QxvWriter CleanFile(const Bytes& left, const Bytes& right) {
    // Visible=3 sets bits 0 and 1 only, so slot 5's full-view rectangle belongs to a hidden slot.
    QxvWriter writer{u"[FMS]",
                     u"Visible=3",
                     u"TypeFluo=-1",
                     u"Pos0=0;0;500;1000",
                     u"Pos1=500;0;500;1000",
                     u"Pos5=0;0;1000;1000"};
    writer.Line(SizeKey(0, {left})).Line(SizeKey(1, {right}));
    // left is written before right, matching ImgSize0 before ImgSize1. Swapping them would make
    // each listed size cut into the other picture.
    return writer.Payload(left).Payload(right);
}

struct Finding {
    QString code;
    // -1 when the JSON finding has no slot; the same holds for image.
    int slot;
    int image;
    QString message;
};

// A report without a findings array yields an empty list.
std::vector<Finding> Findings(const QJsonObject& report) {
    std::vector<Finding> findings;
    for (const QJsonValue value : report["findings"].toArray()) {
        findings.push_back({value["code"].toString(), value["slot"].toInt(-1),
                            value["image"].toInt(-1), value["message"].toString()});
    }
    return findings;
}

class CheckTest : public ::testing::Test {
protected:
    // Each call saves over the same file, so one test can check several variants in turn.
    CommandRun Check(const QxvWriter& writer, bool json) {
        writer.Save(file);
        return RunQxv(json ? QStringList{"check", "--json", PathArg(file)}
                           : QStringList{"check", PathArg(file)});
    }
    // Expects exit code 3 with nothing on stderr. Exit code 0 is what a file without findings gets
    // in the tests below. The object is returned even after a parse error, in which case it is
    // empty and the test's own checks fail as well.
    QJsonObject Report(const QxvWriter& writer) {
        const CommandRun run = Check(writer, true);
        EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        QJsonParseError error;
        const QJsonObject report = QJsonDocument::fromJson(run.out, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        return report;
    }

    // temp is declared before file because file's initialiser uses it; members are built in
    // declaration order.
    TempDir temp;
    fs::path file = temp / "check.qxv";
    Bytes png = SolidImage(8, 8, 0xFF0000, "PNG");
    Bytes jpeg = SolidImage(8, 8, 0x00FF00, "JPEG");
};

TEST_F(CheckTest, SoundFileHasNoFindings) {
    const CommandRun run = Check(CleanFile(png, jpeg), false);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray((file.string() + ": no findings\n").c_str()));
    const CommandRun json = Check(CleanFile(png, jpeg), true);
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_TRUE(QJsonDocument::fromJson(json.out)["findings"].toArray().isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(json.out)["summary"].toString(),
              PathArg(file) + ": no findings");
}

// A 32-bit BMP stored top-down with bitfield masks is a sound picture, whichever header
// carries its masks.
TEST_F(CheckTest, TopDownBitfieldsBmpHasNoFindings) {
    // Both header variants must pass with the same exit code and the same one-line report.
    for (const bool v5Header : {false, true}) {
        SCOPED_TRACE(v5Header ? "BITMAPV5HEADER" : "BITMAPINFOHEADER");
        const Bytes bmp = MakeTopDownBitfieldsBmp(8, 6, 0xFF0000, 0x0000FF, v5Header);
        const CommandRun run = Check(CleanFile(bmp, png), false);
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.out, QByteArray((file.string() + ": no findings\n").c_str()));
    }
}

struct Problem {
    const char* name;
    // Builds the file from the fixture's own png and jpeg, so each case only adds its problem to a
    // sound file.
    std::function<QxvWriter(const Bytes& png, const Bytes& jpeg)> file;
    const char* code;
    int slot;           // -1: the whole file
    int image;          // -1: the whole slot
    const char* detail; // part of the message
};

class CheckProblemTest : public CheckTest, public ::testing::WithParamInterface<Problem> {};

TEST_P(CheckProblemTest, ReportsItWithItsPlace) {
    const Problem& problem = GetParam();
    const std::vector<Finding> findings = Findings(Report(problem.file(png, jpeg)));
    // Only the first finding with the expected code is compared. Other findings the same file
    // causes may also be in the report.
    const auto match = std::find_if(findings.begin(), findings.end(),
                                    [&](const Finding& f) { return f.code == problem.code; });
    ASSERT_NE(match, findings.end()) << "no finding " << problem.code;
    EXPECT_EQ(match->slot, problem.slot);
    EXPECT_EQ(match->image, problem.image);
    EXPECT_TRUE(match->message.contains(problem.detail)) << match->message.toStdString();
}

// A PNG starts with an 8-byte signature, and its IHDR chunk takes 25 bytes, so 30 bytes stop 3
// bytes short of that chunk's end.
Bytes PngCutShort(const Bytes& png) {
    return Bytes(png.begin(), png.begin() + 30); // the signature and most of the header chunk
}

// A JPEG whose last bytes, its end-of-image marker among them, are missing.
Bytes JpegCutShort(const Bytes& jpeg) {
    return Bytes(jpeg.begin(), jpeg.end() - 6);
}

// An SOI marker, an APP0 segment whose length of 2 covers only the length field, then EOI: no
// frame header and no scan.
Bytes JpegWithoutData() {
    return Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckProblemTest,
    ::testing::Values(
        Problem{"NoMarker",
                [](const Bytes& png, const Bytes&) {
                    // The finding is about the whole file, not a slot or image, so the case
                    // expects slot and image -1.
                    return QxvWriter{u"[FMS]", u"Visible=1", u"Pos0=0;0;10;10", SizeKey(0, {png})}
                        .NoMarker();
                },
                "no-marker", -1, -1, "<<END>>"},
        Problem{"SizesPastTheEnd",
                [](const Bytes& png, const Bytes& jpeg) {
                    // slot 1's second image is listed at 2000 bytes, 10 of them
                    // present.
                    return CleanFile(png, jpeg)
                        .Line(u"ImgSize1=" + Decimal(jpeg.size()) + u";2000")
                        .Payload(Blob(10, 4));
                },
                "past-end", 1, 1, "1990 of its 2000 bytes"},
        Problem{"ImageWhollyPastTheEnd",
                [](const Bytes& png, const Bytes& jpeg) {
                    // Slot 2 is listed with a 300-byte image, but no payload follows it, so the
                    // whole image, image 0, is missing.
                    return CleanFile(png, jpeg).Line(u"ImgSize2=300");
                },
                "past-end", 2, 0, "300 of its 300 bytes"},
        Problem{"MoreThanFiftyImages",
                [](const Bytes& png, const Bytes& jpeg) {
                    QxvWriter writer = CleanFile(png, jpeg);
                    // 51 copies of the PNG, one more than fifty, give a finding for the slot as a
                    // whole, so image is -1.
                    writer.Line(SizeKey(2, std::vector<Bytes>(51, png)));
                    for (int i = 0; i < 51; ++i) {
                        writer.Payload(png);
                    }
                    return writer;
                },
                "too-many-images", 2, -1, "51 images"},
        Problem{"UnknownFormat",
                [](const Bytes& png, const Bytes& jpeg) {
                    // The PNG is image 0 and is sound, so the unrecognised blob is reported as
                    // image 1.
                    return CleanFile(png, jpeg)
                        .Line(SizeKey(3, {png, Blob(64, 2)}))
                        .Payload(png)
                        .Payload(Blob(64, 2));
                },
                "unknown-format", 3, 1, "not recognised"},
        Problem{"PngCutShort",
                [](const Bytes& png, const Bytes& jpeg) {
                    return CleanFile(png, jpeg)
                        .Line(SizeKey(4, {PngCutShort(png)}))
                        .Payload(PngCutShort(png));
                },
                "undecodable", 4, 0, "does not decode"},
        Problem{"JpegWithoutPixels",
                [](const Bytes& png, const Bytes& jpeg) {
                    return CleanFile(png, jpeg)
                        .Line(SizeKey(4, {JpegWithoutData()}))
                        .Payload(JpegWithoutData());
                },
                "undecodable", 4, 0, "does not decode"},
        Problem{"PngDimensionBomb",
                [](const Bytes& png, const Bytes& jpeg) {
                    // 60000 by 60000 is 3.6 billion pixels. The message must name the stated
                    // dimensions.
                    const Bytes bomb = PngDimensionBomb(60000, 60000);
                    return CleanFile(png, jpeg).Line(SizeKey(6, {bomb})).Payload(bomb);
                },
                "undecodable", 6, 0, "60000x60000"},
        Problem{
            "JpegCutShort",
            [](const Bytes& png, const Bytes& jpeg) {
                const Bytes cut = JpegCutShort(jpeg);
                // A sound PNG comes first so the cut JPEG is image 1. A stream that decodes partly
                // gives partial-decode rather than undecodable.
                return CleanFile(png, jpeg).Line(SizeKey(4, {png, cut})).Payload(png).Payload(cut);
            },
            "partial-decode", 4, 1, "jpeg stream ends before its end marker"},
        Problem{"JpegTheDecoderRefuses",
                [](const Bytes& png, const Bytes& jpeg) {
                    // The format is recognised, but the decoder refuses 12-bit samples, and the
                    // message must give the precision.
                    const Bytes twelveBits = JpegWithPrecision(12);
                    return CleanFile(png, jpeg).Line(SizeKey(4, {twelveBits})).Payload(twelveBits);
                },
                "undecodable", 4, 0, "precision 12"},
        Problem{"ShownSlotWhollyRightOfTheView",
                [](const Bytes& png, const Bytes& jpeg) {
                    // CleanFile's tiles span 0 to 1000 on both axes. A tile starting at x 1200
                    // lies wholly right of that.
                    return CleanFile(png, jpeg).Line(u"Pos1=1200;0;500;1000");
                },
                "outside-view", 1, -1, "1200;0;500;1000 lies wholly outside"},
        Problem{"ShownSlotWhollyAboveTheView",
                [](const Bytes& png, const Bytes& jpeg) {
                    // It spans y from -1000 to 0 and so ends exactly at the top edge. It is
                    // reported as outside-view, not just as a negative origin.
                    return CleanFile(png, jpeg).Line(u"Pos0=0;-1000;500;1000");
                },
                "outside-view", 0, -1, "0;-1000;500;1000"},
        Problem{"NegativeOrigin",
                [](const Bytes& png, const Bytes& jpeg) {
                    // Overlaps the view but starts at x -20, left of it.
                    return CleanFile(png, jpeg).Line(u"Pos1=-20;0;500;1000");
                },
                "negative-origin", 1, -1, "-20;0;500;1000 starts outside"},
        Problem{"WidthOfTwoBillion",
                [](const Bytes& png, const Bytes& jpeg) {
                    // 500 + 2000000000 still fits in a 32-bit int, so the rectangle is judged as
                    // stated and reported as past-view-edge.
                    return CleanFile(png, jpeg).Line(u"Pos1=500;0;2000000000;1000");
                },
                "past-view-edge", 1, -1, "500;0;2000000000;1000"},
        Problem{"HeightPastTheEdgeByMoreThanTheView",
                [](const Bytes& png, const Bytes& jpeg) {
                    // 999 + 1002 = 2001, which is 1001 past the 1000 edge. A rectangle ending at
                    // 2000 passes in PlacementIsJudgedForShownSlotsOnly.
                    return CleanFile(png, jpeg).Line(u"Pos1=500;999;500;1002");
                },
                "past-view-edge", 1, -1, "500;999;500;1002"},
        Problem{"BytesAfterTheLastImage",
                [](const Bytes& png, const Bytes& jpeg) {
                    // 17 bytes follow the last listed image.
                    return CleanFile(png, jpeg).Payload(Blob(17, 5));
                },
                "trailing-bytes", -1, -1, "17 bytes"},
        Problem{"ViewerSlotBeyond63",
                [](const Bytes& png, const Bytes& jpeg) {
                    // 64 is the first value above 63.
                    return CleanFile(png, jpeg).Line(u"TypeFluo=64");
                },
                "viewer-slot-out-of-range", -1, -1, "64"},
        Problem{"ShownSlotWithoutRectangle",
                [](const Bytes& png,
                   const Bytes& jpeg) { return CleanFile(png, jpeg).Line(u"Visible=7"); },
                "empty-rectangle", 2, -1, "0;0;0;0"},
        Problem{"OverlappingShownSlots",
                [](const Bytes& png,
                   const Bytes& jpeg) { return CleanFile(png, jpeg).Line(u"Pos1=499;0;500;1000"); },
                "overlap", 0, -1, "slot 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckTest, TextListsOneFindingALineWithItsPlace) {
    // Visible=7 also shows slot 2, which has no rectangle. Slot 1 gains a 9-byte blob as image 1,
    // and its payload comes after CleanFile's jpeg.
    const QxvWriter writer = CleanFile(png, jpeg)
                                 .Line(u"Visible=7")
                                 .Line(SizeKey(1, {jpeg, Blob(9, 1)}))
                                 .Payload(Blob(9, 1));
    const CommandRun text = Check(writer, false);
    EXPECT_EQ(text.exitCode, 3);
    EXPECT_TRUE(text.err.isEmpty());
    QStringList lines = QString::fromUtf8(text.out).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains("slot 1 image 1: format not recognised")) << text.out.toStdString();
    EXPECT_TRUE(lines.contains("slot 2: shown, but its rectangle 0;0;0;0 takes no space"));
    // One line a finding, then the summary.
    const std::size_t count = Findings(Report(writer)).size();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeLast(), PathArg(file) + QStringLiteral(": %1 findings").arg(count));
    EXPECT_EQ(lines.size(), static_cast<qsizetype>(count));
}

// A picture in a format the program recognises, on a machine without that format's decoder:
// a copy of qxv whose Qt finds no image plugin (qt.conf beside it) has only its built-in PNG.
TEST_F(CheckTest, AFormatWithoutItsDecoderIsUnsupported) {
    const fs::path bin = temp / "bin";
    fs::create_directories(bin);
    // The plugin directory exists but is empty, so the copied qxv finds no image plugin.
    fs::create_directories(temp / "no-plugins");
    fs::copy_file(QXV_COMMAND, bin / "qxv");
    QFile conf(QString::fromStdString((bin / "qt.conf").string()));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(("[Paths]\nPlugins = " + (temp / "no-plugins").string() + "\n").c_str());
    conf.close();

    CleanFile(png, jpeg).Save(file);
    const CommandRun run =
        RunProgram(QString::fromStdString((bin / "qxv").string()), {"check", PathArg(file)});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    // Slot 1's JPEG is the first line; slot 0's PNG must give no line at all.
    EXPECT_EQ(QString::fromUtf8(run.out).split('\n').first(),
              "slot 1 image 0: jpeg, a format the viewer cannot read");
    EXPECT_FALSE(run.out.contains("slot 0")) << "PNG is built in";
}

// A hidden slot's rectangle is not shown, so nothing about its placement is reported; a shown
// slot that reaches exactly to the far edge, or past it by less than the view, is no finding.
TEST_F(CheckTest, PlacementIsJudgedForShownSlotsOnly) {
    const CommandRun run = Check(
        CleanFile(png, jpeg).Line(u"Pos7=-5000;-5000;10;2000000000").Line(u"Pos1=500;0;500;1000"),
        false);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    const CommandRun wide =
        Check(CleanFile(png, jpeg).Line(u"Pos1=500;0;1500;1000"), true); // ends at 2000
    EXPECT_EQ(wide.exitCode, 0) << wide.out.toStdString();
}

} // namespace

namespace {

// A GIF made by hand: a global colour table of `colors` entries, then (unless imageless) one
// image whose pixels are LZW-coded with a clear code before each index, so the code width never
// grows; `cutAt` keeps that many bytes only.
struct GifRecipe {
    // Table entries are a power of two, 2 << tableBits. For example, 4 gives 4 entries and 2 gives
    // 2, and that second case is what makes index 3 fall outside the table.
    int colors = 4;
    int minimumCodeSize = 2;
    std::vector<int> indices = std::vector<int>(64, 1); // an 8x8 picture
    bool imageless = false;
    // 0 leaves the GIF whole.
    std::size_t cutAt = 0;
};

Bytes Gif(const GifRecipe& recipe) {
    // "GIF89a", then a logical screen of 8 by 8, each dimension stored low byte first.
    Bytes gif{'G', 'I', 'F', '8', '9', 'a', 8, 0, 8, 0};
    // bit_width(4) = 3 gives tableBits 1 and a 4-entry table. bit_width(2) = 2 gives 0 and 2
    // entries.
    const int tableBits =
        std::max(0, static_cast<int>(std::bit_width(static_cast<unsigned>(recipe.colors))) - 2);
    // 0x80 sets the global colour table flag, and the low bits give its size. Background index and
    // aspect ratio are 0.
    gif.insert(gif.end(), {static_cast<std::uint8_t>(0x80 | tableBits), 0, 0});
    for (int i = 0; i < (2 << tableBits); ++i) {
        // Colours differ only in red, i * 60, enough to tell entries apart.
        gif.insert(gif.end(), {static_cast<std::uint8_t>(i * 60), 0, 0});
    }
    gif.insert(gif.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0}); // graphic control extension
    if (!recipe.imageless) {
        // An image descriptor at 0,0 of 8 by 8 with no local colour table.
        gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 8, 0, 8, 0, 0});
        gif.push_back(static_cast<std::uint8_t>(recipe.minimumCodeSize));
        // Clear is 1 << minimumCodeSize and the end code follows it. Because a clear comes before
        // every index, each code keeps the width of minimumCodeSize + 1.
        const int clear = 1 << recipe.minimumCodeSize;
        const int width = recipe.minimumCodeSize + 1;
        Bytes data;
        std::uint32_t buffer = 0;
        int held = 0;
        // Codes are packed low bit first. For width 3, clear 4 then index 1 leave 0x0C with 6 bits
        // held; the next clear makes 0x10C, which pushes byte 0x0C and keeps 1 bit.
        const auto put = [&](int code) {
            buffer |= static_cast<std::uint32_t>(code) << held;
            for (held += width; held >= 8; held -= 8, buffer >>= 8) {
                data.push_back(static_cast<std::uint8_t>(buffer));
            }
        };
        for (const int index : recipe.indices) {
            put(clear);
            put(index);
        }
        // For the default recipe, 129 codes of 3 bits make 387 bits, so 49 data bytes once the
        // last partial byte is flushed.
        put(clear + 1);
        if (held > 0) {
            data.push_back(static_cast<std::uint8_t>(buffer));
        }
        // Image data goes in sub-blocks of at most 255 bytes, each preceded by its length, and a
        // zero-length block ends them.
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t block = std::min<std::size_t>(255, data.size() - at);
            gif.push_back(static_cast<std::uint8_t>(block));
            gif.insert(gif.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + block));
        }
        gif.push_back(0);
    }
    gif.push_back(0x3B);
    if (recipe.cutAt != 0) {
        // With the default recipe, data starts at byte 45, so cutting at 60 keeps 15 of its 49
        // data bytes.
        gif.resize(recipe.cutAt);
    }
    return gif;
}

// An icon of 16x16 32-bit entries; `emptyEntries` of them (the first ones) state zero planes
// and zero depth.
Bytes Icon(int entries, int emptyEntries) {
    // One 16 by 16 PNG, encoded once, is stored again for every entry.
    const QImage picture = [] {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(0xFF2040C0);
        return image;
    }();
    const Bytes png = [&] {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return Bytes(encoded.begin(), encoded.end());
    }();
    // The directory is reserved 0, type 1, then the entry count. That count is a single byte here,
    // so entries must stay below 256.
    Bytes ico{0, 0, 1, 0, static_cast<std::uint8_t>(entries), 0};
    for (int i = 0; i < entries; ++i) {
        // Pictures follow the 6-byte header and one 16-byte entry per picture. With 2 entries and
        // a PNG of N bytes, the pictures start at 38 and 38 + N.
        const std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries + i * png.size());
        const bool empty = i < emptyEntries;
        // Width, height, colour count and reserved, then planes and bit depth, both 0 for an empty
        // entry.
        ico.insert(ico.end(), {16, 16, 0, 0, static_cast<std::uint8_t>(empty ? 0 : 1), 0,
                               static_cast<std::uint8_t>(empty ? 0 : 32), 0});
        // The picture's size, then its offset, each as four bytes low first.
        for (const std::uint32_t value : {static_cast<std::uint32_t>(png.size()), offset}) {
            for (int b = 0; b < 4; ++b) {
                ico.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
            }
        }
    }
    for (int i = 0; i < entries; ++i) {
        ico.insert(ico.end(), png.begin(), png.end());
    }
    return ico;
}

struct BrokenPicture {
    const char* name;
    std::function<Bytes()> picture;
    // With nullptr, the case expects exit code 0 and no finding at all.
    const char* code;   // nullptr: a sound picture, no finding
    const char* detail; // part of the message
};

class BrokenPictureTest : public CheckTest, public ::testing::WithParamInterface<BrokenPicture> {};

// The picture is the only image of slot 2 (hidden: every stored image is checked), beside two
// sound ones: its finding, and no other.
TEST_P(BrokenPictureTest, CheckReportsItWithTheReason) {
    const BrokenPicture& broken = GetParam();
    const Bytes picture = broken.picture();
    QxvWriter file = CleanFile(png, jpeg);
    // Slot 2 is hidden under Visible=3, yet its picture must still be checked.
    file.Line(SizeKey(2, {picture})).Payload(picture);
    const CommandRun run = Check(file, true);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const std::vector<Finding> findings = Findings(QJsonDocument::fromJson(run.out).object());
    if (broken.code == nullptr) {
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
        EXPECT_TRUE(findings.empty()) << run.out.toStdString();
        return;
    }
    EXPECT_EQ(run.exitCode, 3);
    // The two sound pictures around it must add nothing, so exactly one finding is expected.
    ASSERT_EQ(findings.size(), 1u) << run.out.toStdString();
    EXPECT_EQ(findings[0].code, QString::fromLatin1(broken.code)) << run.out.toStdString();
    EXPECT_EQ(findings[0].slot, 2);
    EXPECT_EQ(findings[0].image, 0);
    EXPECT_TRUE(findings[0].message.contains(QLatin1String(broken.detail)))
        << findings[0].message.toStdString();
}

std::vector<int> WithIndex(int index) {
    std::vector<int> indices(64, 1);
    // Item 37 is row 4, column 5 of the 8 by 8 picture, well inside the pixel data.
    indices[37] = index;
    return indices;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BrokenPictureTest,
    ::testing::Values(
        BrokenPicture{"SoundGif", [] { return Gif({}); }, nullptr, ""},
        BrokenPicture{"GifIndexOutsideTable",
                      [] { return Gif({.colors = 2, .indices = WithIndex(3)}); }, "partial-decode",
                      "pixel index 3 lies outside its 2-colour table"},
        BrokenPicture{"GifCodeSizeOver11", [] { return Gif({.minimumCodeSize = 12}); },
                      "undecodable", "LZW minimum code size 12"},
        BrokenPicture{"GifWithoutImage", [] { return Gif({.imageless = true}); }, "undecodable",
                      "holds no image"},
        BrokenPicture{"GifDataEndsEarly", [] { return Gif({.cutAt = 60}); }, "partial-decode",
                      "ends early"},
        BrokenPicture{"SoundIcon", [] { return Icon(2, 0); }, nullptr, ""},
        BrokenPicture{"IconEntryWithoutPlanesOrDepth", [] { return Icon(2, 1); }, "partial-decode",
                      "icon entry 0 states zero planes and zero depth"},
        BrokenPicture{"IconOnlyEntriesWithoutPlanesOrDepth", [] { return Icon(1, 1); },
                      "undecodable", "zero planes and zero depth"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Many pictures over three shown slots, sound and broken alike (no known format, no data, cut
// short), and a shown slot with no rectangle: findings of several kinds in several places.
QxvWriter ManyPicturesFile(const Bytes& png, const Bytes& jpeg) {
    // The broken kinds cover unknown-format, undecodable and partial-decode. The BMP is a sound
    // picture in yet another format.
    const std::vector<Bytes> kinds{png,
                                   jpeg,
                                   Blob(9, 1),
                                   PngCutShort(png),
                                   JpegCutShort(jpeg),
                                   JpegWithoutData(),
                                   SolidImage(16, 4, 0x0000FF, "BMP")};
    // Visible=15 shows slots 0 to 3, and slot 3 has no rectangle, which gives the empty-rectangle
    // finding.
    QxvWriter writer{u"[FMS]",
                     u"Visible=15",
                     u"TypeFluo=-1",
                     u"Pos0=0;0;500;500",
                     u"Pos1=500;0;500;500",
                     u"Pos2=0;500;500;500"};
    std::vector<std::vector<Bytes>> bySlot(3);
    // Slots take turns, so each gets 30 pictures. The kind index (i * 5 + i / 7) % 7 spreads the
    // kinds over the slots; for example, i = 8 gives 41 % 7 = 6, a BMP in slot 2.
    for (std::size_t i = 0; i < 90; ++i) {
        bySlot[i % 3].push_back(kinds[(i * 5 + i / 7) % kinds.size()]);
    }
    for (int slot = 0; slot < 3; ++slot) {
        writer.Line(SizeKey(slot, bySlot[static_cast<std::size_t>(slot)]));
    }
    // Payloads follow slot by slot in the order SizeKey listed them.
    for (const std::vector<Bytes>& pictures : bySlot) {
        for (const Bytes& picture : pictures) {
            writer.Payload(picture);
        }
    }
    return writer;
}

} // namespace

// Pictures are probed on several threads at once; what the check writes, as text and as JSON,
// is the same byte for byte whatever number of threads took part.
TEST_F(CheckTest, OutputIsTheSameOnOneThreadOrSeveral) {
    const QxvWriter writer = ManyPicturesFile(png, jpeg);
    std::map<bool, QByteArray> oneThread;
    for (const char* threads : {"1", "2", "4", "7"}) {
        SCOPED_TRACE(threads);
        // Set in this process's environment before every run, so each run of the loop gets that
        // thread count.
        qputenv("QXV_CHECK_THREADS", threads);
        for (const bool json : {false, true}) {
            const CommandRun run = Check(writer, json);
            EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
            // The first run of each output form, with one thread, becomes the reference; every
            // later run must match it byte for byte.
            if (oneThread.emplace(json, run.out).second) {
                continue;
            }
            EXPECT_EQ(run.out, oneThread[json]);
        }
    }
    // Removed so later tests run without the variable.
    qunsetenv("QXV_CHECK_THREADS");
    std::set<QString> codes;
    for (const Finding& finding : Findings(QJsonDocument::fromJson(oneThread[true]).object())) {
        codes.insert(finding.code);
    }
    // Exactly these four codes, and no others, come out of ManyPicturesFile.
    EXPECT_EQ(codes, (std::set<QString>{"unknown-format", "undecodable", "partial-decode",
                                        "empty-rectangle"}));
}
