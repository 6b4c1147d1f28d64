// Writes the desktop entry and the MIME package that get installed, from the same code that
// the viewer uses to register itself for the user at start, so both always say the same.
//
//   write-shell-files PROGRAM DESKTOP_ENTRY MIME_PACKAGE
//
// PROGRAM is the absolute path the viewer is installed at.

#include "CShellFileTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <optional>

namespace {

bool Write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.commit();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: write-shell-files PROGRAM DESKTOP_ENTRY MIME_PACKAGE\n");
        return 2;
    }
    const CShellFileTypes::DocumentType type =
        CShellFileTypes::QxvDocumentType(QString::fromLocal8Bit(argv[1]));
    const std::optional<QString> entry = CShellFileTypes::DesktopEntry(type);
    if (!entry) {
        std::fprintf(stderr, "write-shell-files: %s cannot stand in a desktop entry\n", argv[1]);
        return 1;
    }
    if (!Write(QString::fromLocal8Bit(argv[2]), entry->toUtf8()) ||
        !Write(QString::fromLocal8Bit(argv[3]), CShellFileTypes::MimePackage(type))) {
        std::fprintf(stderr, "write-shell-files: cannot write %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    return 0;
}
