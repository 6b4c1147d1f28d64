#pragma once

#include "CRecentFileList.h"

#include <QString>

#include <memory>

// The program's per-user settings: QSettings under the organisation ("registry key") and the
// application name, i.e. $XDG_CONFIG_HOME/<registry key>/<profile name>.conf. It holds the
// standard settings that the application object loads at start and saves at exit: the
// recent-file list (group "Recent File List", entries "File1"...) and the number of print-preview
// pages (group "Settings", entry "PreviewPages").
class CAppProfile {
public:
    static constexpr int kMaxRecentFiles = 16;

    CAppProfile(QString registryKey, QString profileName);

    // Reads the standard settings. With nMaxMRU above 0 a recent-file list of that many entries
    // (at most kMaxRecentFiles) is created and filled; with 0 there is none. The preview page
    // count reads as 0 when absent or not a number.
    void LoadStdProfileSettings(int nMaxMRU);
    // Writes the recent-file list back (when there is one) and the preview page count when it is
    // not 0. Returns false when the settings file could not be written; the program goes on.
    bool SaveStdProfileSettings() const;

    // Puts an opened file at the head of the recent-file list; does nothing without a list.
    void AddToRecentFileList(const QString& pathName);
    // The list, or nullptr before LoadStdProfileSettings or when it was asked for none.
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

    const QString& GetRegistryKey() const { return m_strRegistryKey; }
    const QString& GetProfileName() const { return m_strProfileName; }
    // The file that holds the settings.
    QString GetProfileFilePath() const;

    int m_nNumPreviewPages = 0;

private:
    QString m_strRegistryKey;
    QString m_strProfileName;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
};
