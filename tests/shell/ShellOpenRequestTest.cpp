/*
 * Table-driven tests fix which byte strings CShellOpenRequest::Parse accepts and the path it
 * yields, and check that Format builds only requests Parse reads back. Every accepted row has
 * exactly two lines, each ending in one line feed: the topic "system", then one bracketed open
 * command holding a quoted absolute path. Every other row expects no path. Format must also refuse
 * any path that no request can carry.
 */
#include "CShellOpenRequest.h"

#include <gtest/gtest.h>

namespace {

// One table row. name becomes the test name suffix, so it must stay a valid identifier. An empty
// path means Parse must reject the request.
struct ParseCase {
    const char* name;
    QByteArray request;
    std::optional<QString> path;
};

// Cases print as their names, which keeps test names stable and readable.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ShellOpenRequestParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ShellOpenRequestParse, TakesOnlyTheExactForm) {
    // Comparing the optionals checks both whether a path came back and that it is exactly the
    // expected one.
    EXPECT_EQ(CShellOpenRequest::Parse(GetParam().request), GetParam().path);
}

const std::optional<QString> kRejected = std::nullopt;

// PathRunsToTheLastQuote expects the path to span from the first opening quote to the last closing
// quote, so quotes and brackets inside a path need no escaping. NulInPath passes the length 24,
// which covers the whole literal, so the embedded zero byte and the bytes after it are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellOpenRequestParse,
    testing::Values(ParseCase{"Plain", "system\n[open(\"/d/a.QXV\")]\n", QString("/d/a.QXV")},
                    ParseCase{"SpacesAndQuotesInPath", "system\n[open(\"/d/my \"x\").QXV\")]\n",
                              QString("/d/my \"x\").QXV")},
                    ParseCase{"Utf8Path", "system\n[open(\"/d/\xc3\xa9t\xc3\xa9.QXV\")]\n",
                              QString::fromUtf8("/d/\xc3\xa9t\xc3\xa9.QXV")},
                    ParseCase{"OtherTopic", "System2\n[open(\"/d/a.QXV\")]\n", kRejected},
                    ParseCase{"NoTopic", "[open(\"/d/a.QXV\")]\n", kRejected},
                    ParseCase{"OtherCommand", "system\n[print(\"/d/a.QXV\")]\n", kRejected},
                    ParseCase{"UnquotedPath", "system\n[open(/d/a.QXV)]\n", kRejected},
                    ParseCase{"EmptyPath", "system\n[open(\"\")]\n", kRejected},
                    ParseCase{"QuoteOnly", "system\n[open(\")]\n", kRejected},
                    ParseCase{"RelativePath", "system\n[open(\"a.QXV\")]\n", kRejected},
                    ParseCase{"PathRunsToTheLastQuote", "system\n[open(\"/a\")][open(\"/b\")]\n",
                              QString("/a\")][open(\"/b")},
                    ParseCase{"TrailingBytes", "system\n[open(\"/d/a.QXV\")]\nmore", kRejected},
                    ParseCase{"ThirdLine", "system\n[open(\"/d/a.QXV\")]\n\n", kRejected},
                    ParseCase{"CarriageReturn", "system\r\n[open(\"/d/a.QXV\")]\r\n", kRejected},
                    ParseCase{"NulInPath", QByteArray("system\n[open(\"/d/a\0b\")]\n", 24),
                              kRejected},
                    ParseCase{"ControlInPath", "system\n[open(\"/d/a\x1b.QXV\")]\n", kRejected},
                    ParseCase{"InvalidUtf8", "system\n[open(\"/d/\xff.QXV\")]\n", kRejected},
                    ParseCase{"TruncatedUtf8", "system\n[open(\"/d/\xc3\")]\n", kRejected},
                    ParseCase{"Empty", "", kRejected}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(ShellOpenRequest, FormatRoundTripsThroughParse) {
    // The second path holds a quote and the closing bracket sequence, so a round trip proves
    // Format needs no escaping for them.
    for (const QString& path : {QStringLiteral("/d/a.QXV"), QStringLiteral("/d/a b/\")] x.QXV"),
                                QString::fromUtf8("/d/\xe6\x97\xa5\xe6\x9c\xac.QXV")}) {
        const std::optional<QByteArray> request = CShellOpenRequest::Format(path);
        ASSERT_TRUE(request) << path.toStdString();
        EXPECT_EQ(CShellOpenRequest::Parse(*request), path);
    }
}

TEST(ShellOpenRequest, FormatRefusesWhatNoRequestCanCarry) {
    // The last path is a slash plus kMaxBytes letters, one byte over the bound.
    for (const QString& path :
         {QString(), QStringLiteral("relative.QXV"), QStringLiteral("/d/line\nbreak.QXV"),
          "/" + QString(CShellOpenRequest::kMaxBytes, QLatin1Char('x'))}) {
        EXPECT_FALSE(CShellOpenRequest::Format(path)) << path.left(40).toStdString();
    }
}

TEST(ShellOpenRequest, TooLongIsRejectedEvenWhenWellFormed) {
    // The path is kMaxBytes + 1 bytes inside otherwise correct framing, so only the length rule
    // can reject it.
    const QByteArray longPath = "/" + QByteArray(CShellOpenRequest::kMaxBytes, 'x');
    EXPECT_FALSE(CShellOpenRequest::Parse("system\n[open(\"" + longPath + "\")]\n"));
}

} // namespace
