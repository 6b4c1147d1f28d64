// qxv-reader: the viewer for QXV dental imaging files.

#include "CDuvedozovoReaderApp.h"
#include "CMessageBox.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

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
} // namespace

int main(int argc, char** argv) {
    InstallMessageBoxTestHook();
    return AfxWinMain(argc, argv);
}
