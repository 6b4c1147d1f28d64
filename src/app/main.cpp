// qxv-reader: the viewer for QXV dental imaging files.

#include "CDuvedozovoReaderApp.h"
#include "CMessageBox.h"
#include "ProgramResources.h"
#include "TestWindowQuery.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {
// The one application object, made before main runs.
CDuvedozovoReaderApp theApp;

// Test hook, for tests that run the real program without anyone to answer its message boxes:
// with QXV_TEST_CLOSE_MESSAGE_BOXES_AFTER_MS set, each box is shown as usual, its text is
// written to standard error, and it closes itself after that many milliseconds.
void InstallMessageBoxTestHook() {
    bool ok = false;
    const int delayMs = qEnvironmentVariableIntValue("QXV_TEST_CLOSE_MESSAGE_BOXES_AFTER_MS", &ok);
    if (!ok) {
        return;
    }
    CMessageBox::SetPresenter([delayMs](const CMessageBox::Request& request) {
        std::fprintf(stderr, "message box [%s]: %s\n", qPrintable(request.caption),
                     qPrintable(request.text));
        QTimer::singleShot(delayMs, [] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->close();
            }
        });
        return CMessageBox::ShowModal(request);
    });
}
constexpr char kHelpText[] =
    "Usage: qxv-reader [SWITCHES] [FILE]\n"
    "Views a QXV dental imaging file: its slots laid out as the file describes them.\n"
    "\n"
    "  /p FILE               print a page for FILE to the default printer, then exit\n"
    "  /pt FILE PRINTER      print it to PRINTER (a name ending in .pdf writes that PDF)\n"
    "  /Register             register the QXV file type with the desktop, then exit\n"
    "  /Unregister           remove that registration, then exit\n"
    "  --help                show this text and exit\n"
    "  --version             show the version and exit\n"
    "  --                    end of switches: later arguments are file names\n"
    "\n"
    "Switches compare without regard to case. Qt's own options (-platform NAME, ...) are\n"
    "accepted too. A file that cannot be opened is reported in a message box.\n";

// --help and --version answer on standard output and end the program before anything starts
// (no window, no registration), as command-line programs do on Linux. Every other switch keeps
// the meaning the application gives it.
bool AnswerInformationSwitch(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kHelpText, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("qxv-reader %s\n", ProgramVersion());
            return true;
        }
    }
    return false;
}
} // namespace

int main(int argc, char** argv) {
    if (AnswerInformationSwitch(argc, argv)) {
        return 0;
    }
    InstallMessageBoxTestHook();
    InstallTestWindowQuery();
    return AfxWinMain(argc, argv);
}
