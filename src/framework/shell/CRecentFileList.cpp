/*
 * Keeps recent-file paths in m_arrNames, which Add and Remove edit in memory. ReadList and
 * WriteList copy them to and from one QSettings group. Both name their keys through EntryName, so
 * what is written is read back under the same keys.
 */
#include "CRecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

CRecentFileList::CRecentFileList(QString sectionName, QString entryFormat, int nSize)
    : m_strSectionName(std::move(sectionName)), m_strEntryFormat(std::move(entryFormat)),
      m_nSize(std::max(nSize, 0)) {}

void CRecentFileList::Add(const QString& pathName) {
    if (pathName.isEmpty() || m_nSize == 0) {
        return;
    }
    // Relative paths resolve against the current directory, and cleaning makes "d/../a.qxv" and
    // "a.qxv" one entry.
    const QString path = QDir::cleanPath(QFileInfo(pathName).absoluteFilePath());
    m_arrNames.removeAll(path);
    m_arrNames.prepend(path);
    while (m_arrNames.size() > m_nSize) {
        m_arrNames.removeLast();
    }
}

void CRecentFileList::Remove(int nIndex) {
    if (nIndex >= 0 && nIndex < m_arrNames.size()) {
        m_arrNames.removeAt(nIndex);
    }
}

QString CRecentFileList::EntryName(int nIndex) const {
    QString name = m_strEntryFormat;
    // The index is 0-based and the name 1-based: index 0 with "File%d" gives "File1".
    return name.replace(QStringLiteral("%d"), QString::number(nIndex + 1));
}

void CRecentFileList::ReadList(QSettings& settings) {
    m_arrNames.clear();
    settings.beginGroup(m_strSectionName);
    // Reading stops at GetSize(), so entries beyond a smaller size are not loaded.
    for (int i = 0; i < m_nSize; ++i) {
        const QString path = settings.value(EntryName(i)).toString();
        if (!path.isEmpty() && !m_arrNames.contains(path)) {
            m_arrNames.append(path);
        }
    }
    settings.endGroup();
}

void CRecentFileList::WriteList(QSettings& settings) const {
    settings.beginGroup(m_strSectionName);
    // Entries beyond the current list (from a longer list or a hand edit) must not survive and
    // reappear at the next start.
    settings.remove(QString());
    for (int i = 0; i < m_arrNames.size(); ++i) {
        settings.setValue(EntryName(i), m_arrNames[i]);
    }
    settings.endGroup();
}
