// Every hostile file opens in the view (offscreen), renders (`qxv render`) and thumbnails
// (`qxv thumbnail`) without crash, within the time and memory bounds, showing what it can: the
// good picture beside a hostile one still shows, and an unreadable file gives the file-error
// message.

#include "CFileException.h"
#include "CViewHost.h"
#include "Gdiplus.h"
#include "HostileFiles.h"
#include "ImageFixtures.h"
#include "QxvPayload.h"
#include "QxvWriter.h"
#include "RIduzevoderOdorirOzuv.h"
#include "ResourceBounds.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hostile::Bytes;
using hostile::NeighbourFile;
using qxvtest::Utf16Le;

// What a case must show; each suite checks the same value its own way, from exit code and output
// to recorded messages and pixels.
enum class Expect {
    GoodShows, // the good picture of slot 1 shows
    FileError, // the file-error message; no picture
    NoCrash,   // whatever the file gives, within the bounds
    NotQxv,    // nothing of it can be a QXV layout: "... is not a QXV file."; no picture
};

// make creates whatever stands at the given path, be it a file, a directory or a FIFO, and expect
// says what every suite should see from it.
struct HostileCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    Expect expect;
};

void Save(const fs::path& path, const NeighbourFile& file) {
    file.Writer().Save(path);
}

// Returns count lines of stem, index and tail: count 2 with stem Lib and tail =x gives Lib0=x and
// Lib1=x; the digits are ASCII, so widening each char to char16_t keeps them.
std::vector<std::u16string> NumberedLines(std::size_t count, const std::u16string& stem,
                                          const std::u16string& tail) {
    std::vector<std::u16string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        lines.push_back(stem + std::u16string(number.begin(), number.end()) + tail);
    }
    return lines;
}

std::vector<HostileCase> Cases() {
    using namespace hostile;
    // Rebuilt for each suite that takes it; a case's make runs in SetUp, with the path inside that
    // test's temporary directory.
    return {
        {"png_60000_square", [](auto& p) { Save(p, NeighbourFile(PngClaiming(60000, 60000))); },
         Expect::GoodShows},
        {"png_largest_dimensions",
         [](auto& p) { Save(p, NeighbourFile(PngClaiming(0x7FFFFFFF, 0x7FFFFFFF))); },
         Expect::GoodShows},
        {"png_text_chunk_claims_1_5_gb",
         [](auto& p) { Save(p, NeighbourFile(PngWithTextChunkClaiming(0x60000000u, 348))); },
         Expect::GoodShows},
        {"jpeg_65500_square", [](auto& p) { Save(p, NeighbourFile(JpegClaiming(65500, 65500))); },
         Expect::GoodShows},
        {"gif_65535_square", [](auto& p) { Save(p, NeighbourFile(GifClaiming(65535, 65535))); },
         Expect::GoodShows},
        {"bmp_100000_square", [](auto& p) { Save(p, NeighbourFile(BmpClaiming(100000, 100000))); },
         Expect::GoodShows},
        {"bmp_negative_height", [](auto& p) { Save(p, NeighbourFile(BmpClaiming(60000, -60000))); },
         Expect::GoodShows},
        {"tiff_100000_square",
         [](auto& p) { Save(p, NeighbourFile(TiffClaiming(100000, 100000))); }, Expect::GoodShows},
        {"sizes_of_4_gib_read_as_zero",
         [](auto& p) { Save(p, NeighbourFile({}).Slot0Sizes(u"4294967296;;-4294967296")); },
         Expect::GoodShows},
        {"size_just_under_4_gib",
         [](auto& p) { Save(p, NeighbourFile(RandomBytes(64, 1)).Slot0Sizes(u"4294967295")); },
         Expect::NoCrash},
        {"header_of_10_mb_lines",
         [](auto& p) {
             // Stem and tail take 47 characters and the index about 5 on average, so 130000 lines
             // come to roughly 13.5 MB of UTF-16 before line ends.
             Save(p, NeighbourFile(Encoded("png"))
                         .LinesBeforeFms(NumberedLines(130000, u"A header line of text, ",
                                                       u", that is no key at all")));
         },
         Expect::GoodShows},
        {"a_million_bracket_lines",
         [](auto& p) {
             // A million one-character lines, each opening a bracket that never closes, ahead of
             // the real section.
             Save(p, NeighbourFile(Encoded("png"))
                         .LinesBeforeFms(std::vector<std::u16string>(1000000, u"[")));
         },
         Expect::GoodShows},
        {"sixty_thousand_keys_in_one_section",
         [](auto& p) {
             // Keys Lib0=x to Lib59999=x fill [FMS] ahead of the slot keys, which must still be
             // found for the good picture to show.
             Save(
                 p,
                 NeighbourFile(Encoded("jpeg")).ExtraFmsLines(NumberedLines(60000, u"Lib", u"=x")));
         },
         Expect::GoodShows},
        {"random_bytes", [](auto& p) { qxvtest::WriteBytes(p, RandomBytes(1 << 16, 7)); },
         Expect::NotQxv},
        {"random_payload", [](auto& p) { Save(p, NeighbourFile(RandomBytes(4096, 9))); },
         Expect::GoodShows},
        {"odd_length",
         [](auto& p) {
             // A valid layout with one stray byte appended, so the file's length is odd.
             Bytes bytes = NeighbourFile(Encoded("bmp")).Writer().Build();
             bytes.push_back(0x3C);
             qxvtest::WriteBytes(p, bytes);
         },
         Expect::GoodShows},
        {"one_byte", [](auto& p) { qxvtest::WriteBytes(p, Bytes{0xFF}); }, Expect::NotQxv},
        {"three_bytes",
         [](auto& p) {
             qxvtest::WriteBytes(p, Bytes{0xFF, 0xFE, 0x5B});
         },
         Expect::NotQxv},
        {"empty", [](auto& p) { qxvtest::WriteBytes(p, Bytes{}); }, Expect::NotQxv},
        {"larger_than_the_whole_file_limit",
         [](auto& p) {
             // A valid file first, so that only its size, grown one byte past qxv::kMaxFileBytes,
             // is at fault.
             Save(p, NeighbourFile(Encoded("png")));
             // Sparse: the file claims more than the limit without taking the disk.
             ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(qxv::kMaxFileBytes + 1)), 0);
         },
         Expect::FileError},
        {"a_directory", [](auto& p) { fs::create_directory(p); }, Expect::FileError},
        {"a_fifo", [](auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, Expect::FileError},
        {"no_read_permission",
         [](auto& p) {
             // With every permission removed, opening for reading fails unless running as root,
             // which SetUp skips.
             Save(p, NeighbourFile(Encoded("png")));
             fs::permissions(p, fs::perms::none);
         },
         Expect::FileError},
    };
}

// Names each test after its case, e.g. Corpus/HostileRender.RendersWithinBounds/empty.
std::string CaseName(const testing::TestParamInfo<HostileCase>& info) {
    return info.param.name;
}

class HostileFile : public testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        // Checked before make runs, so the skipped case creates no file.
        if (std::string(GetParam().name) == "no_read_permission" && ::geteuid() == 0) {
            GTEST_SKIP() << "running as root, which reads the file whatever its permissions";
        }
        m_path = m_dir / "hostile.qxv";
        GetParam().make(m_path);
    }

    // The properties are recorded before any assertion so they reach the report even when a bound
    // fails; an unfinished run stops here, before the signal and peak checks.
    void ExpectChildWithinBounds(const hostile::ChildRun& run) const {
        RecordProperty("peak_kib", std::to_string(run.peakKiB));
        RecordProperty("elapsed_ms", std::to_string(run.elapsed.count()));
        ASSERT_TRUE(run.finished) << "still running after " << hostile::kTimeBound.count() << " s";
        EXPECT_FALSE(run.signalled) << "ended by signal " << run.signal << "\n" << run.errorOutput;
        EXPECT_LE(run.peakKiB, hostile::kChildPeakBoundKiB);
    }

    // Exit 0 with a picture for a readable file, exit 1 with the reason for an unreadable one
    // or one that is no QXV file.
    void ExpectOutcome(const hostile::ChildRun& run, const fs::path& picturePath) const {
        // For a file error only exit 1 and the path in the output are checked, since the reason
        // differs between a too-large file, a directory, a FIFO and a missing permission.
        if (GetParam().expect == Expect::FileError) {
            EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
            EXPECT_NE(run.errorOutput.find(m_path.string()), std::string::npos) << run.errorOutput;
            return;
        }
        if (GetParam().expect == Expect::NotQxv) {
            EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
            // The output must be exactly this one line, newline included, and no picture may be
            // written.
            EXPECT_EQ(run.errorOutput, m_path.string() + " is not a QXV file.\n");
            EXPECT_FALSE(fs::exists(picturePath));
            return;
        }
        // Every other case, NoCrash included, must exit 0 and leave a picture Qt can load; only
        // GoodShows checks its colours.
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        const QImage picture(QString::fromStdString(picturePath.string()));
        ASSERT_FALSE(picture.isNull());
        if (GetParam().expect == Expect::GoodShows) {
            // The centre of the good slot, worked out for the picture's own size, must be near red
            // within a tolerance of 40; the pixel is printed in hex on failure.
            const QPoint middle = hostile::GoodSlotArea(picture.size()).center();
            EXPECT_TRUE(fixtures::IsNear(picture.pixel(middle), QColor(hostile::GoodColour()), 40))
                << std::hex << picture.pixel(middle);
        }
    }

    qxvtest::TempDir m_dir;
    fs::path m_path;
};

using HostileRender = HostileFile;
using HostileThumbnail = HostileFile;
using HostileViewLoad = HostileFile;
using HostileDicom = HostileFile;

TEST_P(HostileRender, RendersWithinBounds) {
    const fs::path out = m_dir / "render.png";
    // The renderer runs as a separate bounded child, so a crash shows up as a signal in run rather
    // than ending the test program.
    const hostile::ChildRun run = hostile::RunBounded(
        {QXV_COMMAND, "render", m_path.string(), out.string(), "--size", "320x200"}, m_dir.path());
    ExpectChildWithinBounds(run);
    ExpectOutcome(run, out);
}

TEST_P(HostileThumbnail, ThumbnailsWithinBounds) {
    const fs::path out = m_dir / "thumbnail.png";
    const hostile::ChildRun run = hostile::RunBounded(
        {QXV_COMMAND, "thumbnail", m_path.string(), out.string(), "128"}, m_dir.path());
    ExpectChildWithinBounds(run);
    ExpectOutcome(run, out);
}

// The program's route for a file: its document template opens it (the document first, then
// the view's initial update); a file error from either is reported, here recorded.
TEST_P(HostileViewLoad, LoadsAndPaintsWithinBounds) {
    // The load runs in this process, so growth of its peak memory is checked against the
    // in-process bound instead of a child's peak.
    constexpr QSize kClient(320, 200);
    std::vector<std::string> messages;
    // Every file-error report goes into messages while recording lives, and the handler returns 1
    // for each.
    CFileErrorReporterScope recording([&](const std::string& message, unsigned) {
        messages.push_back(message);
        return 1;
    });
    fixtures::ImagingSession imaging;
    const hostile::PeakGrowth growth;
    const auto start = std::chrono::steady_clock::now();
    QImage picture;
    {
        // The host lives in this block so its teardown falls inside the measured time and memory
        // growth.
        CViewHost host;
        // Opening with an empty path must succeed before the hostile file is opened into the same
        // host at the client size set next.
        ASSERT_TRUE(host.Open(QString()));
        host.SetViewSize(kClient);
        const bool opened = host.Open(QFile::decodeName(m_path.c_str()));
        // An open succeeds exactly when no report was made: any message means it failed, and every
        // failure reports.
        EXPECT_EQ(opened, messages.empty());
        QCoreApplication::sendPostedEvents();
        // Posted events are delivered first so the view's pending updates are in place before the
        // widget is grabbed.
        picture = host.View()->GetSafeHwnd()->grab().toImage();
        // Whatever the outcome, the view keeps no m_pFileData once it has opened and painted.
        EXPECT_EQ(host.View()->m_pFileData, nullptr);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    RecordProperty("growth_kib", std::to_string(growth.KiB()));
    EXPECT_LT(elapsed, hostile::kTimeBound);
    EXPECT_LE(growth.KiB(), hostile::kInProcessGrowthBoundKiB);

    switch (GetParam().expect) {
    case Expect::FileError:
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.front().find(m_path.string()), std::string::npos) << messages.front();
        break;
    // The recorded message carries no trailing newline, unlike the child's error output.
    case Expect::NotQxv:
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.front(), m_path.string() + " is not a QXV file.");
        break;
    case Expect::GoodShows: {
        EXPECT_TRUE(messages.empty()) << messages.front();
        const QPoint middle = hostile::GoodSlotArea(picture.size()).center();
        EXPECT_TRUE(fixtures::IsNear(picture.pixel(middle), QColor(hostile::GoodColour()), 40))
            << std::hex << picture.pixel(middle);
        break;
    }
    // NoCrash only needs the grab to keep the 320 x 200 client size.
    case Expect::NoCrash:
        EXPECT_EQ(picture.size(), kClient);
        break;
    }
}

// The DICOM instances written for a hostile file are valid, or the file is refused in one line;
// the good neighbour's picture is written beside a hostile one.
TEST_P(HostileDicom, WritesValidInstancesOrRefuses) {
    const fs::path out = m_dir / "dicom";
    const hostile::ChildRun run =
        hostile::RunBounded({QXV_COMMAND, "dicom", m_path.string(), out.string()}, m_dir.path());
    ExpectChildWithinBounds(run);
    const Expect expect = GetParam().expect;
    // A refused file names its path in the error output and leaves no DICOMDIR.
    if (expect == Expect::FileError || expect == Expect::NotQxv) {
        EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(m_path.string()), std::string::npos) << run.errorOutput;
        EXPECT_FALSE(fs::exists(out / "DICOMDIR"));
        return;
    }
    // 3: an image the viewer cannot decode was left out, and named.
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.exitCode << run.errorOutput;
    if (run.exitCode == 3) {
        EXPECT_NE(run.errorOutput.find("not written"), std::string::npos) << run.errorOutput;
    }
    int instances = 0;
    bool goodWritten = false;
    if (fs::exists(out)) {
        // Every regular file, DICOMDIR included, goes through the validator; only the others count
        // as instances, and one inside a directory named S01 counts as the good picture.
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            if (entry.path().filename() != "DICOMDIR") {
                ++instances;
                goodWritten = goodWritten || entry.path().parent_path().filename() == "S01";
            }
            QProcess validator;
            // The validator's combined output must not contain Error, and a validator still
            // running after 60 s fails the test.
            validator.start(QStringLiteral("dciodvfy"), {QString::fromStdString(entry.path())});
            ASSERT_TRUE(validator.waitForFinished(60000));
            const QString report = QString::fromUtf8(validator.readAllStandardError() +
                                                     validator.readAllStandardOutput());
            EXPECT_FALSE(report.contains(QLatin1String("Error"))) << entry.path() << "\n"
                                                                  << report.toStdString();
        }
    }
    // Only GoodShows requires the good picture and the index; a NoCrash case may write nothing at
    // all.
    if (expect == Expect::GoodShows) {
        EXPECT_TRUE(goodWritten) << run.errorOutput;
        EXPECT_TRUE(fs::exists(out / "DICOMDIR"));
    }
    RecordProperty("instances", std::to_string(instances));
}

// The same corpus runs through all four routes: render, thumbnail, in-process view load and DICOM
// export.
INSTANTIATE_TEST_SUITE_P(Corpus, HostileRender, testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Corpus, HostileThumbnail, testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Corpus, HostileViewLoad, testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Corpus, HostileDicom, testing::ValuesIn(Cases()), CaseName);

} // namespace
