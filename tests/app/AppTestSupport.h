#pragma once

// Shared pieces of the application tests: an application object fed with given arguments, a
// capture of the message boxes, and a watch on the loading dialogs shown.

#include "CDuvedozovoReaderApp.h"
#include "CFileException.h"
#include "CMessageBox.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <ostream>
#include <vector>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

class CCommandLineInfo;
class QWidget;

// A QXV file of image tiles: each placed in thousandths of the view, holding PNGs of one
// colour each, over a background colour; the viewer slot as given.
struct PlacedTile {
    int slot;
    int x, y, cx, cy;
    std::vector<QColor> images;
};
void WriteTileLayout(const std::filesystem::path& path, const std::vector<PlacedTile>& tiles,
                     int viewerSlot, QColor background);

// What a top-level window shows on screen now, as the window system has it (the offscreen
// platform's backing store, or the X server's pixels): a null image when nothing of it has
// been painted.
QImage OnScreen(QWidget* window);

// The program's application object with the command line given here instead of the test
// process's own.
class TestApp : public CDuvedozovoReaderApp {
public:
    explicit TestApp(QStringList arguments = {}) : m_arguments(std::move(arguments)) {}
    void ParseCommandLine(CCommandLineInfo& rCmdInfo) override;

private:
    QStringList m_arguments;
};

// Every message box shown while it lives, answered with OK; file errors are routed to the
// message box as the program routes them.
class MessageCapture {
public:
    MessageCapture();
    std::vector<CMessageBox::Request> requests;

private:
    CMessageBoxPresenterScope m_presenter;
    CFileErrorReporterScope m_reporter;
};

// The loading dialogs shown while it lives: their caption, whether they had a close box, and
// how often their bar moved.
class LoadingDialogWatch : public QObject {
public:
    struct Shown {
        QString caption;
        bool closeButton = false;
        int barMoves = 0;
        int lastValue = -1;
    };
    LoadingDialogWatch();
    ~LoadingDialogWatch() override;
    std::vector<Shown> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Closes the main window from the event loop and runs the application to its end, as the
// program does when the user closes it; answers the exit code.
int CloseAndRun(CWinApp& app);
