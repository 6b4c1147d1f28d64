// Helper process for the shell tests. SHELL_PROBE_MODE picks what it prints:
//   args: the command line as CCommandLineInfo parses it, after QApplication took Qt's own
//   mime:  the MIME type of each argument, by name and by content
#include "CCommandLineInfo.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QTextStream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QByteArray mode = qgetenv("SHELL_PROBE_MODE");
    if (mode == "args") {
        CCommandLineInfo info;
        ParseCommandLine(info);
        out << "command=" << info.m_nShellCommand << "\nfile=" << info.m_strFileName
            << "\nprinter=" << info.m_strPrinterName << "\n";
        return 0;
    }
    if (mode == "mime") {
        const QMimeDatabase database;
        for (const QString& path : app.arguments().mid(1)) {
            out << database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name() << ' '
                << database.mimeTypeForFile(path, QMimeDatabase::MatchContent).name() << '\n';
        }
        return 0;
    }
    return 2;
}
