// qxv check: one finding per problem, with its slot and image, as text and as JSON.
#include "ToolFixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace qxvtest;

namespace {

std::u16string Decimal(std::size_t n) {
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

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
    QxvWriter writer{u"[FMS]",
                     u"Visible=3",
                     u"TypeFluo=-1",
                     u"Pos0=0;0;500;1000",
                     u"Pos1=500;0;500;1000",
                     u"Pos5=0;0;1000;1000"};
    writer.Line(SizeKey(0, {left})).Line(SizeKey(1, {right}));
    return writer.Payload(left).Payload(right);
}

struct Finding {
    QString code;
    int slot;
    int image;
    QString message;
};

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
    CommandRun Check(const QxvWriter& writer, bool json) {
        writer.Save(file);
        return RunQxv(json ? QStringList{"check", "--json", PathArg(file)}
                           : QStringList{"check", PathArg(file)});
    }
    QJsonObject Report(const QxvWriter& writer) {
        const CommandRun run = Check(writer, true);
        EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        QJsonParseError error;
        const QJsonObject report = QJsonDocument::fromJson(run.out, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        return report;
    }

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
    const auto match = std::find_if(findings.begin(), findings.end(),
                                    [&](const Finding& f) { return f.code == problem.code; });
    ASSERT_NE(match, findings.end()) << "no finding " << problem.code;
    EXPECT_EQ(match->slot, problem.slot);
    EXPECT_EQ(match->image, problem.image);
    EXPECT_TRUE(match->message.contains(problem.detail)) << match->message.toStdString();
}

Bytes PngCutShort(const Bytes& png) {
    return Bytes(png.begin(), png.begin() + 30); // the signature and most of the header chunk
}

// A JPEG whose last bytes, its end-of-image marker among them, are missing.
Bytes JpegCutShort(const Bytes& jpeg) {
    return Bytes(jpeg.begin(), jpeg.end() - 6);
}

Bytes JpegWithoutData() {
    return Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckProblemTest,
    ::testing::Values(
        Problem{"NoMarker",
                [](const Bytes& png, const Bytes&) {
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
                    return CleanFile(png, jpeg).Line(u"ImgSize2=300");
                },
                "past-end", 2, 0, "300 of its 300 bytes"},
        Problem{"MoreThanFiftyImages",
                [](const Bytes& png, const Bytes& jpeg) {
                    QxvWriter writer = CleanFile(png, jpeg);
                    writer.Line(SizeKey(2, std::vector<Bytes>(51, png)));
                    for (int i = 0; i < 51; ++i) {
                        writer.Payload(png);
                    }
                    return writer;
                },
                "too-many-images", 2, -1, "51 images"},
        Problem{"UnknownFormat",
                [](const Bytes& png, const Bytes& jpeg) {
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
                    const Bytes bomb = PngDimensionBomb(60000, 60000);
                    return CleanFile(png, jpeg).Line(SizeKey(6, {bomb})).Payload(bomb);
                },
                "undecodable", 6, 0, "60000x60000"},
        Problem{
            "JpegCutShort",
            [](const Bytes& png, const Bytes& jpeg) {
                const Bytes cut = JpegCutShort(jpeg);
                return CleanFile(png, jpeg).Line(SizeKey(4, {png, cut})).Payload(png).Payload(cut);
            },
            "partial-decode", 4, 1, "jpeg stream ends before its end marker"},
        Problem{"JpegTheDecoderRefuses",
                [](const Bytes& png, const Bytes& jpeg) {
                    const Bytes twelveBits = JpegWithPrecision(12);
                    return CleanFile(png, jpeg).Line(SizeKey(4, {twelveBits})).Payload(twelveBits);
                },
                "undecodable", 4, 0, "precision 12"},
        Problem{"ShownSlotWhollyRightOfTheView",
                [](const Bytes& png, const Bytes& jpeg) {
                    return CleanFile(png, jpeg).Line(u"Pos1=1200;0;500;1000");
                },
                "outside-view", 1, -1, "1200;0;500;1000 lies wholly outside"},
        Problem{"ShownSlotWhollyAboveTheView",
                [](const Bytes& png, const Bytes& jpeg) {
                    return CleanFile(png, jpeg).Line(u"Pos0=0;-1000;500;1000");
                },
                "outside-view", 0, -1, "0;-1000;500;1000"},
        Problem{"NegativeOrigin",
                [](const Bytes& png, const Bytes& jpeg) {
                    return CleanFile(png, jpeg).Line(u"Pos1=-20;0;500;1000");
                },
                "negative-origin", 1, -1, "-20;0;500;1000 starts outside"},
        Problem{"WidthOfTwoBillion",
                [](const Bytes& png, const Bytes& jpeg) {
                    return CleanFile(png, jpeg).Line(u"Pos1=500;0;2000000000;1000");
                },
                "past-view-edge", 1, -1, "500;0;2000000000;1000"},
        Problem{"HeightPastTheEdgeByMoreThanTheView",
                [](const Bytes& png, const Bytes& jpeg) {
                    return CleanFile(png, jpeg).Line(u"Pos1=500;999;500;1002");
                },
                "past-view-edge", 1, -1, "500;999;500;1002"},
        Problem{"BytesAfterTheLastImage",
                [](const Bytes& png, const Bytes& jpeg) {
                    return CleanFile(png, jpeg).Payload(Blob(17, 5));
                },
                "trailing-bytes", -1, -1, "17 bytes"},
        Problem{"ViewerSlotBeyond63",
                [](const Bytes& png, const Bytes& jpeg) {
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
