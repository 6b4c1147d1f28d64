#pragma once

// The document: the path and the title of the QXV file shown. It reads nothing (the view reads
// the file itself) and is never modified, so it is never saved and never asks to be.

#include "CDocument.h"

class CDuvedozovoReaderDoc : public CDocument {
    DECLARE_DYNCREATE(CDuvedozovoReaderDoc)

public:
    CDuvedozovoReaderDoc() = default;

    BOOL OnNewDocument() override;
    void Serialize(CArchive& ar) override;
};
