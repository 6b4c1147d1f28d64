#pragma once

#include <QString>
#include <QStringList>

// Reads and edits the "[Default Applications]" group of a freedesktop mimeapps.list, the file
// in which desktops keep which application opens which file type. Edits touch only the one
// entry concerned and keep every other line (comments, other groups, other entries) as it was,
// since the file belongs to the user and to other programs.
class CMimeAppsList {
public:
    static constexpr const char* kDefaultGroup = "Default Applications";

    // The desktop file ids that the text names as defaults for the type, in order.
    static QStringList DefaultsFor(const QString& text, const QString& mimeType);
    // The text with the type's default set to the one desktop file id (a group is added when
    // missing; an existing entry for the type is replaced).
    static QString WithDefault(const QString& text, const QString& mimeType,
                               const QString& desktopId);
    // The text without the desktop file id among the type's defaults; the entry goes when it
    // names nothing else. Unchanged when the id is not there.
    static QString WithoutDefault(const QString& text, const QString& mimeType,
                                  const QString& desktopId);
};
