#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The most-recently-used file list: the newest path first, each path at most once, at most
// GetSize() entries. It lives in memory while the program runs; ReadList and WriteList move it
// to and from one settings group, whose entries are named by the entry format with the
// 1-based position in place of "%d" ("File1", "File2", ...).
class CRecentFileList {
public:
    CRecentFileList(QString sectionName, QString entryFormat, int nSize);

    // Puts the path at the head of the list, made absolute and clean; an entry for the same path
    // moves up instead of being repeated, and the oldest entry falls off a full list. Paths
    // compare exactly, since Linux file names are case-sensitive.
    void Add(const QString& pathName);
    // Removes the entry at that position; does nothing for a position outside the list.
    void Remove(int nIndex);

    int GetSize() const { return m_nSize; }
    // The paths, newest first (never more than GetSize()).
    const QStringList& GetEntries() const { return m_arrNames; }

    // Replaces the list with the group's entries 1 to GetSize(), in order. Empty entries and
    // repeats are skipped, so a list edited by hand still loads as a valid list.
    void ReadList(QSettings& settings);
    // Replaces the group with the list: entries 1 to n, nothing else left in the group.
    void WriteList(QSettings& settings) const;

    QString EntryName(int nIndex) const;

private:
    QString m_strSectionName;
    QString m_strEntryFormat;
    int m_nSize;
    QStringList m_arrNames;
};
