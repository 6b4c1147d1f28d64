#include "CDuvedozovoReaderDoc.h"

#include "CArchive.h"

IMPLEMENT_DYNCREATE(CDuvedozovoReaderDoc, CDocument)

BOOL CDuvedozovoReaderDoc::OnNewDocument() {
    return CDocument::OnNewDocument();
}

// The view loads the file from the path name; nothing is read or written here.
void CDuvedozovoReaderDoc::Serialize(CArchive&) {}
