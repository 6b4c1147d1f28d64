#pragma once

#include "CFile.h"

// The archive a document serializes through: a file and the direction of the transfer. The
// program's documents read nothing from it, so it offers only what tells them which way it goes
// and which file is behind it.
class CArchive {
public:
    enum Mode { load = 0x1, store = 0x0 };

    CArchive(CFile* pFile, Mode nMode) : m_pFile(pFile), m_nMode(nMode) {}
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_nMode == load; }
    bool IsStoring() const { return m_nMode == store; }
    CFile* GetFile() const { return m_pFile; }

private:
    CFile* m_pFile;
    Mode m_nMode;
};
