#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Registers the program's document type with the desktop, the freedesktop way, in the user's
// own folders only:
//
//   $XDG_DATA_HOME/applications/<id>.desktop   how to start the program on a file (hidden from
//                                              menus: without a file it has nothing to show)
//   $XDG_DATA_HOME/mime/packages/<id>.xml      the file type: name, glob, magic bytes
//   $XDG_DATA_HOME/icons/hicolor/...           the program's icon
//   $XDG_CONFIG_HOME/mimeapps.list             the program as the type's default application,
//                                              only while no other application is
//
// Registration runs at every start, so it writes only what differs from what is there, and
// asks update-mime-database and update-desktop-database (when installed, each for a bounded
// time) to refresh their caches only after a change. Whatever cannot be written is skipped
// without a message: the program works without it.
class CShellFileTypes {
public:
    struct DocumentType {
        QString applicationId;   // names the desktop entry, the MIME package and nothing else
        QString applicationName; // shown by "Open with" lists
        QString comment;
        QString executable; // absolute path of the program
        QString mimeType;
        QString typeComment; // the type's description
        QString globPattern; // matched without regard to case
        QByteArray magic;    // the bytes every file of the type starts with
        QString iconName;
        QString iconThemeFolder; // a folder laid out like an icon theme; empty for none
    };

    // The user's folders and the lists searched for an existing default application.
    struct Folders {
        QString dataHome;
        QString configHome;
        QStringList configDirs;
        QStringList dataDirs;
        QStringList desktops; // $XDG_CURRENT_DESKTOP, lower case
        static Folders FromEnvironment();
    };

    // Longest a database refresh may keep the program waiting.
    static constexpr int kToolTimeoutMs = 3000;

    // The QXV document type, opened by the program at that path.
    static DocumentType QxvDocumentType(const QString& executable);

    // Writes what differs and refreshes the caches after a change. Returns whether anything on
    // disk changed.
    static bool RegisterShellFileTypes(const DocumentType& type,
                                       const Folders& folders = Folders::FromEnvironment());
    // Removes what RegisterShellFileTypes wrote, and the program from the type's defaults.
    // Returns whether anything on disk changed.
    static bool UnregisterShellFileTypes(const DocumentType& type,
                                         const Folders& folders = Folders::FromEnvironment());

    // The desktop entry; nullopt when the program's path cannot be written in one (relative,
    // with control characters, or not decoded from valid UTF-8).
    static std::optional<QString> DesktopEntry(const DocumentType& type);
    // The shared-mime-info package declaring the type.
    static QByteArray MimePackage(const DocumentType& type);
    // One argument of a desktop entry's Exec key, quoted and escaped so that launchers pass it
    // on unchanged.
    static QString QuoteExecArgument(const QString& argument);

    static QString DesktopEntryPath(const DocumentType& type, const Folders& folders);
    static QString MimePackagePath(const DocumentType& type, const Folders& folders);
    static QString MimeAppsListPath(const Folders& folders);
};
