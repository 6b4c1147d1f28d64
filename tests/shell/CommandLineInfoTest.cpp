/*
 * Runs ParseCommandLine over a table of argument lists and compares the shell command, file name
 * and printer name it leaves in CCommandLineInfo. Each case holds the arguments and the three
 * expected fields, and its name becomes the test name. A separate test checks the flags set by
 * switches that leave the command unchanged. A last test starts the shell probe program to show
 * that Qt's own options are gone before the program's parser sees the arguments.
 */
#include "CCommandLineInfo.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    const char* name;
    QStringList arguments;
    CCommandLineInfo::ShellCommand command;
    QString fileName;
    // Empty by default, so only the print-to cases need to give a printer.
    QString printerName = {};
};

// Cases print as their names, which keeps test names stable and readable.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ParseCommandLineTest, FindsCommandFileAndPrinter) {
    // A fresh CCommandLineInfo for each case, so the expected values are what parsing sets on top
    // of the defaults, with FileNew when nothing is given.
    CCommandLineInfo info;
    ParseCommandLine(GetParam().arguments, info);
    EXPECT_EQ(info.m_nShellCommand, GetParam().command);
    EXPECT_EQ(info.m_strFileName, GetParam().fileName);
    EXPECT_EQ(info.m_strPrinterName, GetParam().printerName);
}

using SC = CCommandLineInfo;

// In these cases switches begin with "/" or "-" and match in any case; an argument that names no
// known switch, such as "/pdf", is a file; the first file name wins; print-to takes the next
// argument as the printer and drops driver and port; and "--" makes every later argument a name,
// switches included.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    testing::Values(
        CommandLineCase{"NoArguments", {}, SC::FileNew, ""},
        CommandLineCase{"RelativeFile", {"a.QXV"}, SC::FileOpen, "a.QXV"},
        CommandLineCase{
            "AbsolutePathIsAFileNotASwitch", {"/home/u/a.QXV"}, SC::FileOpen, "/home/u/a.QXV"},
        CommandLineCase{"FirstNameWins", {"a.QXV", "b.QXV"}, SC::FileOpen, "a.QXV"},
        CommandLineCase{"SwitchesBeforeTheFile", {"-x", "/dde", "b.QXV"}, SC::FileOpen, "b.QXV"},
        CommandLineCase{"PrintDefault", {"/p", "a.QXV"}, SC::FilePrint, "a.QXV"},
        CommandLineCase{"PrintAfterTheFile", {"a.QXV", "-P"}, SC::FilePrint, "a.QXV"},
        CommandLineCase{
            "PrintTo", {"/pt", "a.QXV", "Office Laser"}, SC::FilePrintTo, "a.QXV", "Office Laser"},
        CommandLineCase{"PrintToPdfWithDriverAndPort",
                        {"/PT", "/d/a.QXV", "/tmp/out.pdf", "driver", "port"},
                        SC::FilePrintTo,
                        "/d/a.QXV",
                        "/tmp/out.pdf"},
        CommandLineCase{"Register", {"/Register"}, SC::AppRegister, ""},
        CommandLineCase{"RegisterDash", {"-Register"}, SC::AppRegister, ""},
        CommandLineCase{"RegserverAnyCase", {"/REGSERVER"}, SC::AppRegister, ""},
        CommandLineCase{"Unregister", {"/unregister"}, SC::AppUnregister, ""},
        CommandLineCase{"Unregserver", {"-UnRegServer"}, SC::AppUnregister, ""},
        CommandLineCase{"IgnoredSwitches",
                        {"/Automation", "/Embedding", "/RestartByRestartManager:ab12", "/dde"},
                        SC::FileNew,
                        ""},
        CommandLineCase{"UnknownDashSwitchIgnored", {"--verbose", "a.QXV"}, SC::FileOpen, "a.QXV"},
        CommandLineCase{
            "DoubleDashEndsSwitches", {"--", "-odd name.QXV", "/p"}, SC::FileOpen, "-odd name.QXV"},
        CommandLineCase{"RootFileNamedLikeNoSwitch", {"/pdf"}, SC::FileOpen, "/pdf"}),
    [](const testing::TestParamInfo<CommandLineCase>& info) {
        // The case name becomes the test name, so each must be a valid identifier and unique in
        // the table.
        return std::string(info.param.name);
    });

TEST(ParseCommandLine, RecordsTheSwitchesThatChangeNothing) {
    CCommandLineInfo info;
    // These switches leave the command at FileNew; the restart switch keeps only the text after
    // its colon, "ab12" here.
    ParseCommandLine({"/Automation", "-embedding", "/dde", "/RestartByRestartManager:ab12"}, info);
    EXPECT_TRUE(info.m_bRunAutomated);
    EXPECT_TRUE(info.m_bRunEmbedded);
    EXPECT_TRUE(info.m_bRunDde);
    EXPECT_EQ(info.m_strRestartIdentifier, "ab12");
}

// Qt's own arguments are gone before the program parses: "-style fusion" must not make
// "fusion" the file to open.
TEST(ParseCommandLine, QtArgumentsNeverReachTheProgram) {
    // With SHELL_PROBE_MODE=args the probe prints the command, file and printer it parsed; "-style
    // fusion" and "-platform offscreen" are taken by Qt, so only "/p" and "a.QXV" reach the parser
    // and give FilePrint.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SHELL_PROBE_MODE", "args");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const shelltest::ProcessOutput output = shelltest::RunProcess(
        QStringLiteral(QXV_SHELL_PROBE),
        {"-style", "fusion", "/p", "-platform", "offscreen", "a.QXV"}, environment);
    ASSERT_EQ(output.exitCode, 0) << output.err.toStdString();
    // The probe prints the command as its number, hence std::to_string of the enumerator.
    EXPECT_EQ(output.out.toStdString(),
              "command=" + std::to_string(SC::FilePrint) + "\nfile=a.QXV\nprinter=\n");
}

} // namespace
