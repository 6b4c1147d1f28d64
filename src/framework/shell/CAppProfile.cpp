/*
 * Reads and writes the per-user settings through a QSettings opened afresh in each call with the
 * same format, scope and names, so loading, saving and the path lookup address one file.
 * LoadStdProfileSettings must run first: it creates the recent-file list that saving and
 * AddToRecentFileList act on.
 */
#include "CAppProfile.h"

#include <QSettings>

#include <algorithm>

namespace {

const QString kRecentFileSection = QStringLiteral("Recent File List");
const QString kRecentFileEntry = QStringLiteral("File%d");
const QString kPreviewPagesKey = QStringLiteral("Settings/PreviewPages");

} // namespace

CAppProfile::CAppProfile(QString registryKey, QString profileName)
    : m_strRegistryKey(std::move(registryKey)), m_strProfileName(std::move(profileName)) {}

QString CAppProfile::GetProfileFilePath() const {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, m_strRegistryKey,
                     m_strProfileName)
        .fileName();
}

void CAppProfile::LoadStdProfileSettings(int nMaxMRU) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_strRegistryKey,
                       m_strProfileName);
    // Dropped first, so reloading with 0 leaves no list.
    m_pRecentFileList.reset();
    // Asking for 20 gives 16; 0 or less creates no list.
    const int size = std::min(nMaxMRU, kMaxRecentFiles);
    if (size > 0) {
        m_pRecentFileList =
            std::make_unique<CRecentFileList>(kRecentFileSection, kRecentFileEntry, size);
        m_pRecentFileList->ReadList(settings);
    }
    bool isNumber = false;
    const int pages = settings.value(kPreviewPagesKey).toInt(&isNumber);
    // A missing or non-numeric value reads as 0, which saving then leaves unwritten.
    m_nNumPreviewPages = isNumber ? pages : 0;
}

bool CAppProfile::SaveStdProfileSettings() const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_strRegistryKey,
                       m_strProfileName);
    if (m_pRecentFileList) {
        m_pRecentFileList->WriteList(settings);
    }
    if (m_nNumPreviewPages != 0) {
        settings.setValue(kPreviewPagesKey, m_nNumPreviewPages);
    }
    // Flushed before the status is read, so a failed write shows in the result.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void CAppProfile::AddToRecentFileList(const QString& pathName) {
    if (m_pRecentFileList) {
        m_pRecentFileList->Add(pathName);
    }
}
