/*
 * Finds a folder only this user can reach: $XDG_RUNTIME_DIR when it passes IsPrivateToUser,
 * otherwise a per-user folder under the temporary folder, created on demand and put through the
 * same check.
 */
#include "CUserRuntimeDir.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool CUserRuntimeDir::IsPrivateToUser(const QString& path) {
    struct stat status {};
    // lstat judges a symbolic link itself, so a link to a folder fails S_ISDIR.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return false;
    }
    // No group or other bits at all: mode 0700 passes, 0750 fails.
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QString CUserRuntimeDir::Path(const QString& programName) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && IsPrivateToUser(runtime)) {
        return QDir::cleanPath(runtime);
    }
    const QString fallback = QStringLiteral("%1/%2-%3")
                                 .arg(QDir::tempPath(), programName)
                                 .arg(static_cast<qulonglong>(::geteuid()));
    // mkdir is atomic: if someone else created the name first, the check below refuses it.
    if (::mkdir(QFile::encodeName(fallback).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        // An existing folder is not an error here; the check below decides whether it may be used.
        return {};
    }
    // A folder that exists but is owned by someone else or is open wider is refused, not repaired.
    return IsPrivateToUser(fallback) ? fallback : QString();
}
