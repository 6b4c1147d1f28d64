#pragma once

#include <QString>

// A folder that only the current user can enter, for sockets and locks that other users must
// not reach: $XDG_RUNTIME_DIR when it is a real folder of this user with no access for anyone
// else, otherwise "<temp>/<program>-<uid>", created with mode 0700 and checked the same way
// (not a symbolic link, owned by this user, no group or other access). Empty when neither
// can be had; callers then go without whatever needed it.
class CUserRuntimeDir {
public:
    static QString Path(const QString& programName);

    // Whether the folder is a directory (not a link to one) owned by this user that nobody
    // else can read, write or enter.
    static bool IsPrivateToUser(const QString& path);
};
