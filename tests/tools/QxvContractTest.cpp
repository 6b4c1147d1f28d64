// The contract every qxv command keeps, command by command: exit status 0 done, 1 the file
// could not be read or is not a QXV file, 2 usage, 3 done with findings; one line on standard
// error naming the file and the reason (or the bound broken, followed by the usage line); and
// nothing else on standard error, Qt's diagnostics included.
#include "RefusedFiles.h"
#include "ToolFixtures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace qxvtest;

namespace {

// Widens each character of to_string's output to a char16_t. That works because the text holds
// only ASCII digits, n being unsigned: 1234 becomes u"1234". The ImgSize values need it so that
// each states its payload's exact byte count.
std::u16string Decimal(std::size_t n) {
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

// The files every case may name, made once: {DIR}/NAME in a case.
class ContractFiles {
public:
    // Builds every fixture once in one temporary folder. The pictures are encoded here, so each
    // ImgSize value written below is taken from the very bytes saved after it. The folder's own
    // permissions are set last, after all files are written.
    ContractFiles() {
        const Bytes png = SolidImage(8, 8, 0xFF0000, "PNG");
        const Bytes jpeg = SolidImage(64, 48, 0x00FF00, "JPEG");
        Clean(png, jpeg).Save(m_dir / "good.qxv");
        // The clean layout plus a Pos1 rectangle starting at 1200. That lies past the 0 to 1000
        // view, which check reports as a finding with status 3.
        Clean(png, jpeg).Line(u"Pos1=1200;0;500;1000").Save(m_dir / "findings.qxv");
        // The JPEG is listed whole, but the file ends in its last bytes.
        const Bytes half(jpeg.begin(), jpeg.end() - 8);
        // ImgSize0 claims the whole JPEG's length, while only all but its last 8 bytes follow. So
        // extract writes a short slot-00-0.jpg and warns with status 3, and check --json reports a
        // partial decode.
        QxvWriter{u"[FMS]", u"Visible=1", u"Pos0=0;0;1000;1000",
                  u"ImgSize0=" + Decimal(jpeg.size())}
            .Payload(half)
            .Save(m_dir / "truncated.qxv");
        // A decoder that talks: Qt warns on standard error about a 12-bit JPEG.
        const Bytes twelveBits = JpegWithPrecision(12);
        // A single shown slot whose one picture makes Qt print a warning while decoding. Render
        // and thumbnail must still leave standard error empty, and check must report the picture
        // as a finding instead of letting the warning through.
        QxvWriter{u"[FMS]", u"Visible=1", u"Pos0=0;0;1000;1000",
                  u"ImgSize0=" + Decimal(twelveBits.size())}
            .Payload(twelveBits)
            .Save(m_dir / "noisy.qxv");
        // Real PNG bytes under a .qxv name. Every reader must refuse them as not a QXV file, in
        // the same words as for the empty file.
        WriteBytes(m_dir / "picture.qxv", png); // a PNG renamed
        // A header with one shown slot but no ImgSize key and no payload. Dicom writes no instance
        // for it and still exits 0.
        QxvWriter{u"[FMS]", u"Visible=1", u"Pos0=0;0;1000;1000"}.Save(m_dir / "no-picture.qxv");
        WriteBytes(m_dir / "empty.qxv", Bytes{});
        // One byte over the whole-file limit, sparse.
        WriteBytes(m_dir / "huge.qxv", Bytes{});
        // Extending the empty file by resize_file writes no data, so the file costs almost nothing
        // to make. At 2^30 + 1 bytes it is one byte past the 1024 MiB that the expected message
        // names.
        fs::resize_file(m_dir / "huge.qxv", (std::uintmax_t{1} << 30) + 1);
        Clean(png, jpeg).Save(m_dir / "locked.qxv");
        // With no permission bits, only a process to which file permissions apply is refused. That
        // is why the Denied rows set unprivileged, since root reads the file anyway.
        fs::permissions(m_dir / "locked.qxv", fs::perms::none);
        // Open to everyone but that one file, so that it is the file's permissions that refuse.
        fs::permissions(m_dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    }

    // The folder substituted for {DIR}, and the parent of every case's {OUT} path.
    const fs::path& dir() const { return m_dir.path(); }

private:
    // The shared well-formed layout: two halves of a 1000-wide view, slot 0 labelled Left, and the
    // PNG then the JPEG as payloads in slot order. It is returned unsaved, so findings.qxv can add
    // a line before saving.
    static QxvWriter Clean(const Bytes& png, const Bytes& jpeg) {
        return QxvWriter{u"[FMS]",
                         u"Visible=3",
                         u"TypeFluo=-1",
                         u"Lib0=Left",
                         u"Pos0=0;0;500;1000",
                         u"Pos1=500;0;500;1000",
                         u"ImgSize0=" + Decimal(png.size()),
                         u"ImgSize1=" + Decimal(jpeg.size())}
            .Payload(png)
            .Payload(jpeg);
    }

    // Owned by the suite-wide ContractFiles, so the folder and its files live from the first case
    // to TearDownTestSuite.
    TempDir m_dir;
};

// One row of the table below: the words given to qxv, and the status, exact standard error and
// standard output fragment it must produce.
struct Case {
    const char* name;
    QStringList arguments; // {DIR}: the files' folder; {OUT}: an output path of this case
    int exitCode;
    const char* errorLine;     // the first line of standard error ("*" a number); "" for none
    const char* usageLine;     // the line that must follow it (usage errors), else null
    const char* outputPart;    // part of standard output, or null
    bool unprivileged = false; // run as a user to whom file permissions apply
};

// Googletest prints a parameter with PrintTo in failure messages. Printing only the name keeps
// those messages to the row's name rather than a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// All rows share one ContractFiles built once per suite. Rows only read the fixture files and
// write their outputs under distinct out- names, so sharing is enough.
class ContractTest : public ::testing::TestWithParam<Case> {
protected:
    // Googletest calls these static hooks once around the whole suite. Deleting the object in
    // teardown removes the TempDir with everything the rows wrote.
    static void SetUpTestSuite() { s_files = new ContractFiles; }
    static void TearDownTestSuite() {
        delete s_files;
        s_files = nullptr;
    }

    // Used on both arguments and expected error lines, so messages that name files compare
    // literally. For example, "{DIR}/good.qxv" becomes the fixture folder's path plus /good.qxv,
    // and "{OUT}.png" in the Render row becomes that folder's out-Render.png.
    static QString Expand(QString text, const QString& out) {
        return text.replace(QStringLiteral("{DIR}"), PathArg(s_files->dir()))
            .replace(QStringLiteral("{OUT}"), out);
    }

    static ContractFiles* s_files;
};

ContractFiles* ContractTest::s_files = nullptr;

TEST_P(ContractTest, KeepsTheContract) {
    const Case& c = GetParam();
    // Each row's output is named after the row, so rows sharing one folder never find or overwrite
    // each other's outputs.
    const QString out = PathArg(s_files->dir() / (std::string("out-") + c.name));
    QStringList arguments;
    for (const QString& argument : c.arguments) {
        arguments.append(Expand(argument, out));
    }
    // The unprivileged rows need a process that permissions bind. The folder grants others only
    // read and search, so writing a new file into it fails with Permission denied.
    const CommandRun run = RunQxv(arguments, c.unprivileged);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();

    QStringList expected;
    // An empty errorLine adds nothing, and an empty expected list demands an empty standard error.
    if (*c.errorLine != '\0') {
        expected.append(Expand(QString::fromUtf8(c.errorLine), out));
    }
    if (c.usageLine != nullptr) {
        expected.append(QString::fromUtf8(c.usageLine));
    }
    // The whole of standard error: these lines and nothing else ("*" stands for a number).
    QString joined = expected.join(QLatin1Char('\n'));
    // Only a non-empty expectation gets the closing newline, so a silent row matches only empty
    // standard error, not a lone newline.
    joined = joined.isEmpty() ? joined : joined + QLatin1Char('\n');
    // escape makes every character literal and turns each '*' into "\*". Replacing that pair with
    // \d+ lets each star stand for one or more digits, so "holds * of its * listed bytes" accepts
    // "holds 90 of its 98 listed bytes". anchoredPattern makes the match cover all of standard
    // error, so any extra line, such as a Qt warning, fails.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(joined).replace(QStringLiteral("\\*"), QStringLiteral("\\d+"))));
    EXPECT_TRUE(pattern.match(QString::fromUtf8(run.err)).hasMatch())
        << "standard error:\n"
        << run.err.toStdString() << "expected:\n"
        << joined.toStdString();
    // Standard output is only searched for a fragment, so the wording around it may change without
    // breaking the row.
    if (c.outputPart != nullptr) {
        EXPECT_TRUE(run.out.contains(c.outputPart)) << run.out.toStdString();
    }
    // A failure or a usage error must print nothing on standard output; statuses 0 and 3 may.
    if (c.exitCode == 1 || c.exitCode == 2) {
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

// For a status-2 row, the line that must follow the error; for a --help row, a fragment of
// standard output.
constexpr char kInfoUsage[] = "Usage: qxv info [--json] FILE";
constexpr char kGetUsage[] = "Usage: qxv get FILE SECTION KEY";
constexpr char kRenderUsage[] = "Usage: qxv render FILE OUT.ext [--size WxH]";
constexpr char kExtractUsage[] = "Usage: qxv extract [--force] [--slot N] FILE DIR";
constexpr char kCheckUsage[] = "Usage: qxv check [--json] FILE";
constexpr char kThumbnailUsage[] = "Usage: qxv thumbnail FILE OUT.png SIZE";
constexpr char kDicomUsage[] = "Usage: qxv dicom [options] FILE DIR";
constexpr char kSendUsage[] = "Usage: qxv send [options] FILE|DIR --to AET@HOST:PORT";
// The line that follows errors raised before any command is chosen: no command, or an unknown one.
constexpr char kProgramUsage[] =
    "Usage: qxv COMMAND [OPTIONS] ARGUMENTS (qxv --help lists the commands)";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, ContractTest, ::testing::Values(
    Case{"Help", {"--help"}, 0, "", nullptr, "  qxv thumbnail  a preview of the layout"},
    Case{"Version", {"--version"}, 0, "", nullptr, "qxv 1."},
    Case{"NoCommand", {}, 2, "qxv: no command given.", kProgramUsage, nullptr},
    Case{"UnknownCommand", {"bogus", "{DIR}/good.qxv"}, 2, "qxv: unknown command: bogus",
         kProgramUsage, nullptr},

    Case{"Info", {"info", "{DIR}/good.qxv"}, 0, "", nullptr, "Viewer slot  -1 (none)"},
    Case{"InfoJson", {"info", "--json", "{DIR}/good.qxv"}, 0, "", nullptr, "\"label\":\"Left\""},
    Case{"InfoHelp", {"info", "--help"}, 0, "", nullptr, kInfoUsage},
    Case{"InfoMissing", {"info", "{DIR}/missing.qxv"}, 1, "{DIR}/missing.qxv was not found.",
         nullptr, nullptr},
    Case{"InfoFolder", {"info", "{DIR}"}, 1, "{DIR} is a folder.", nullptr, nullptr},
    Case{"InfoDenied", {"info", "{DIR}/locked.qxv"}, 1, "Access to {DIR}/locked.qxv was denied.",
         nullptr, nullptr, true},
    Case{"InfoTooLarge", {"info", "{DIR}/huge.qxv"}, 1,
         "{DIR}/huge.qxv is too large: files over 1024 MiB are not read.", nullptr, nullptr},
    Case{"InfoReadError", {"info", "/proc/self/mem"}, 1,
         "A hardware I/O error was reported while accessing /proc/self/mem.", nullptr, nullptr},
    Case{"InfoPicture", {"info", "{DIR}/picture.qxv"}, 1, "{DIR}/picture.qxv is not a QXV file.",
         nullptr, nullptr},
    Case{"InfoEmpty", {"info", "{DIR}/empty.qxv"}, 1, "{DIR}/empty.qxv is not a QXV file.",
         nullptr, nullptr},
    Case{"InfoNoFile", {"info"}, 2, "qxv info: info takes one FILE.", kInfoUsage, nullptr},
    Case{"InfoUnknownOption", {"info", "--bogus", "{DIR}/good.qxv"}, 2,
         "qxv info: Unknown option 'bogus'.", kInfoUsage, nullptr},

    Case{"Get", {"get", "{DIR}/good.qxv", "[FMS]", "Lib0="}, 0, "", nullptr, "Left\n"},
    Case{"GetMissing", {"get", "{DIR}/missing.qxv", "[FMS]", "Lib0="}, 1,
         "{DIR}/missing.qxv was not found.", nullptr, nullptr},
    Case{"GetPicture", {"get", "{DIR}/picture.qxv", "[FMS]", "Lib0="}, 1,
         "{DIR}/picture.qxv is not a QXV file.", nullptr, nullptr},
    Case{"GetNoKey", {"get", "{DIR}/good.qxv", "[FMS]"}, 2,
         "qxv get: get takes FILE, SECTION and KEY.", kGetUsage, nullptr},

    Case{"Render", {"render", "{DIR}/noisy.qxv", "{OUT}.png"}, 0, "", nullptr, nullptr},
    Case{"RenderHelp", {"render", "--help"}, 0, "", nullptr, kRenderUsage},
    Case{"RenderMissing", {"render", "{DIR}/missing.qxv", "{OUT}.png"}, 1,
         "{DIR}/missing.qxv was not found.", nullptr, nullptr},
    Case{"RenderFolder", {"render", "{DIR}", "{OUT}.png"}, 1, "{DIR} is a folder.", nullptr,
         nullptr},
    Case{"RenderPicture", {"render", "{DIR}/picture.qxv", "{OUT}.png"}, 1,
         "{DIR}/picture.qxv is not a QXV file.", nullptr, nullptr},
    Case{"RenderIntoMissingFolder", {"render", "{DIR}/good.qxv", "{DIR}/no/such/x.png"}, 1,
         "qxv render: cannot write {DIR}/no/such/x.png: No such file or directory", nullptr,
         nullptr},
    Case{"RenderIntoClosedFolder", {"render", "{DIR}/good.qxv", "{DIR}/x.png"}, 1,
         "qxv render: cannot write {DIR}/x.png: Permission denied", nullptr, nullptr, true},
    Case{"RenderNoOutput", {"render", "{DIR}/good.qxv"}, 2,
         "qxv render: render takes FILE and OUT.ext.", kRenderUsage, nullptr},

    Case{"Extract", {"extract", "{DIR}/good.qxv", "{OUT}"}, 0, "", nullptr,
         "2 images and manifest.json written to"},
    Case{"ExtractCutShort", {"extract", "{DIR}/truncated.qxv", "{OUT}"}, 3,
         "qxv extract: warning: slot-00-0.jpg holds * of its * listed bytes; the file ends "
         "before the rest.", nullptr, "1 image and manifest.json written to"},
    Case{"ExtractMissing", {"extract", "{DIR}/missing.qxv", "{OUT}"}, 1,
         "{DIR}/missing.qxv was not found.", nullptr, nullptr},
    Case{"ExtractEmpty", {"extract", "{DIR}/empty.qxv", "{OUT}"}, 1,
         "{DIR}/empty.qxv is not a QXV file.", nullptr, nullptr},
    Case{"ExtractSlotBeyond63", {"extract", "--slot", "64", "{DIR}/good.qxv", "{OUT}"}, 2,
         "qxv extract: N must be between 0 and 63.", kExtractUsage, nullptr},
    Case{"ExtractSlotNotANumber", {"extract", "--slot", "1x", "{DIR}/good.qxv", "{OUT}"}, 2,
         "qxv extract: N must be a whole number.", kExtractUsage, nullptr},

    Case{"CheckClean", {"check", "{DIR}/good.qxv"}, 0, "", nullptr, "good.qxv: no findings\n"},
    Case{"CheckFindings", {"check", "{DIR}/findings.qxv"}, 3, "", nullptr,
         "slot 1: shown, but its rectangle 1200;0;500;1000 lies wholly outside the view"},
    Case{"CheckCutShort", {"check", "--json", "{DIR}/truncated.qxv"}, 3, "", nullptr,
         "\"code\":\"partial-decode\""},
    Case{"CheckNoisyDecoder", {"check", "{DIR}/noisy.qxv"}, 3, "", nullptr, "slot 0 image 0: "},
    Case{"CheckMissing", {"check", "{DIR}/missing.qxv"}, 1, "{DIR}/missing.qxv was not found.",
         nullptr, nullptr},
    Case{"CheckFolder", {"check", "{DIR}"}, 1, "{DIR} is a folder.", nullptr, nullptr},
    Case{"CheckReadError", {"check", "/proc/self/mem"}, 1,
         "A hardware I/O error was reported while accessing /proc/self/mem.", nullptr, nullptr},
    Case{"CheckPicture", {"check", "{DIR}/picture.qxv"}, 1, "{DIR}/picture.qxv is not a QXV file.",
         nullptr, nullptr},
    // Several files are a batch run: each file checked, a summary line, the status of all.
    Case{"CheckTwoFiles", {"check", "{DIR}/good.qxv", "{DIR}/findings.qxv"}, 3,
         "qxv check: 2 files: 1 done, 1 with findings, 0 failed", nullptr,
         "findings.qxv: slot 1: shown, but its rectangle"},

    Case{"Thumbnail", {"thumbnail", "{DIR}/noisy.qxv", "{OUT}.png", "128"}, 0, "", nullptr,
         nullptr},
    Case{"ThumbnailHelp", {"thumbnail", "--help"}, 0, "", nullptr, kThumbnailUsage},
    Case{"ThumbnailMissing", {"thumbnail", "{DIR}/missing.qxv", "{OUT}.png", "128"}, 1,
         "{DIR}/missing.qxv was not found.", nullptr, nullptr},
    Case{"ThumbnailFolder", {"thumbnail", "{DIR}", "{OUT}.png", "128"}, 1, "{DIR} is a folder.",
         nullptr, nullptr},
    Case{"ThumbnailReadError", {"thumbnail", "/proc/self/mem", "{OUT}.png", "128"}, 1,
         "A hardware I/O error was reported while accessing /proc/self/mem.", nullptr, nullptr},
    Case{"ThumbnailPicture", {"thumbnail", "{DIR}/picture.qxv", "{OUT}.png", "128"}, 1,
         "{DIR}/picture.qxv is not a QXV file.", nullptr, nullptr},
    Case{"ThumbnailTooLarge", {"thumbnail", "{DIR}/huge.qxv", "{OUT}.png", "128"}, 1,
         "{DIR}/huge.qxv is too large: files over 1024 MiB are not read.", nullptr, nullptr},
    Case{"ThumbnailIntoMissingFolder",
         {"thumbnail", "{DIR}/good.qxv", "{DIR}/no/such/x.jpg", "128"}, 1,
         "qxv thumbnail: cannot write {DIR}/no/such/x.jpg: No such file or directory", nullptr,
         nullptr},
    Case{"ThumbnailIntoClosedFolder", {"thumbnail", "{DIR}/good.qxv", "{DIR}/x.png", "128"}, 1,
         "qxv thumbnail: cannot write {DIR}/x.png: Permission denied", nullptr, nullptr, true},
    Case{"ThumbnailSizeAboveBound", {"thumbnail", "{DIR}/good.qxv", "{OUT}.png", "1025"}, 2,
         "qxv thumbnail: SIZE must be between 16 and 1024.", kThumbnailUsage, nullptr},
    Case{"ThumbnailSizeBelowBound", {"thumbnail", "{DIR}/good.qxv", "{OUT}.png", "15"}, 2,
         "qxv thumbnail: SIZE must be between 16 and 1024.", kThumbnailUsage, nullptr},
    Case{"ThumbnailSizeNotANumber", {"thumbnail", "{DIR}/good.qxv", "{OUT}.png", "12px"}, 2,
         "qxv thumbnail: SIZE must be a whole number of pixels.", kThumbnailUsage, nullptr},

    Case{"Dicom", {"dicom", "{DIR}/good.qxv", "{OUT}"}, 0, "", nullptr,
         "2 instances and DICOMDIR written to"},
    Case{"DicomNoPicture", {"dicom", "{DIR}/no-picture.qxv", "{OUT}"}, 0, "", nullptr,
         "no instance written to"},
    Case{"DicomMissing", {"dicom", "{DIR}/missing.qxv", "{OUT}"}, 1,
         "{DIR}/missing.qxv was not found.", nullptr, nullptr},
    Case{"DicomPicture", {"dicom", "{DIR}/picture.qxv", "{OUT}"}, 1,
         "{DIR}/picture.qxv is not a QXV file.", nullptr, nullptr},
    Case{"DicomOutputIsAFile", {"dicom", "{DIR}/good.qxv", "{DIR}/good.qxv"}, 1,
         "qxv dicom: cannot create folder {DIR}/good.qxv", nullptr, nullptr},
    Case{"DicomBadDate", {"dicom", "--study-date", "2026-03-14", "{DIR}/good.qxv", "{OUT}"}, 2,
         "qxv dicom: --study-date takes a date as YYYYMMDD.", kDicomUsage, nullptr},
    Case{"SendMissing", {"send", "{DIR}/missing.qxv", "--to", "PACS@127.0.0.1:1"}, 1,
         "{DIR}/missing.qxv was not found.", nullptr, nullptr},
    Case{"SendWithoutPeer", {"send", "{DIR}/good.qxv"}, 2,
         "qxv send: send takes FILE or DIR, and --to.", kSendUsage, nullptr},
    Case{"SendMalformedPeer", {"send", "{DIR}/good.qxv", "--to", "PACS@host"}, 2,
         "qxv send: --to takes AET@HOST:PORT (an AE title of 1 to 16 characters).", kSendUsage,
         nullptr},
    Case{"SendPortBeyondBound", {"send", "{DIR}/good.qxv", "--to", "PACS@127.0.0.1:70000"}, 2,
         "qxv send: PORT must be between 1 and 65535.", kSendUsage, nullptr},
    Case{"SendTlsWithoutAuthority", {"send", "{DIR}/good.qxv", "--to", "PACS@127.0.0.1:104",
         "--tls"}, 2,
         "qxv send: --tls needs --tls-ca (the peer is always verified); --tls-cert and "
         "--tls-key go together.", kSendUsage, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Every kind of refused file, in the words of the one refusal table that the viewer's
// file-error box uses too (tests/app and tests/e2e hold the viewer to the same table): the
// whole of standard error is that line, for a command that reads the header and for one that
// lays the file out.
class RefusalWording : public testing::TestWithParam<RefusedFile> {};

// For each refused kind in the shared table, runs both info and render. Each must exit 1, print
// nothing on standard output, and print on standard error exactly the table's sentence plus one
// newline.
TEST_P(RefusalWording, NamesTheFileAndTheReasonAsTheViewerDoes) {
    TempDir dir;
    // A fresh folder per kind keeps each refused file apart from the others.
    const fs::path bad = MakeRefusedFile(GetParam(), dir.path());
    QStringList prefix;
    // RunBoundByPermissions returns the words to put in front of the command, program first, and
    // sets available to false when none can be had. The case is then skipped, since a process that
    // permissions do not bind would read the file.
    if (GetParam().deniedByPermissions) {
        bool available = false;
        for (const std::string& part : RunBoundByPermissions(available)) {
            prefix << QString::fromStdString(part);
        }
        if (!available) {
            GTEST_SKIP() << "root without setpriv reads every file";
        }
    }
    const QString line = QString::fromStdString(RefusalText(GetParam(), bad)) + "\n";
    for (const QStringList& command :
         {QStringList{"info", PathArg(bad)},
          QStringList{"render", PathArg(bad), PathArg(dir / "out.png")}}) {
        // Without a prefix qxv runs directly. Otherwise the prefix's first word is the program,
        // and its other words, then the qxv binary and the command, become that program's
        // arguments.
        const CommandRun run =
            prefix.isEmpty()
                ? RunQxv(command)
                : RunProgram(prefix.first(), prefix.mid(1) + QStringList{QXV_COMMAND} + command);
        EXPECT_EQ(run.exitCode, 1) << command.first().toStdString();
        EXPECT_EQ(QString::fromUtf8(run.err), line) << command.first().toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    // Render refused before writing, so not even an empty or partial out.png may be left.
    EXPECT_FALSE(fs::exists(dir / "out.png"));
}

// Googletest needs each generated name to be unique and made of letters, digits and underscores,
// so the table's name fields must keep to that.
INSTANTIATE_TEST_SUITE_P(Kinds, RefusalWording, testing::ValuesIn(RefusedFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
