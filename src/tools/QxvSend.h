#pragma once

// `qxv send [options] FILE|DIR --to AET@HOST:PORT`: stores the instances of a QXV file
// (converted as `qxv dicom` does, in memory) or the DICOM files under a folder written by
// `qxv dicom`, in a PACS by C-STORE. One line per instance: stored, or the peer's status.
//
// Exit status: 0 every instance stored, 1 FILE cannot be read, or the peer cannot be reached
// or refuses the association (the reason in one line), 3 some instances not stored (listed),
// 2 usage. Sending again stores nothing twice: the UIDs come from the file's content.

#include "DicomSend.h"
#include "QxvDicom.h"

#include <QStringList>

#include <functional>

namespace qxvtool {

struct SendFileResult {
    int status = kDone;
    QStringList lines; // one per instance
    QString error;     // nothing could be sent
};
SendFileResult SendFileOrFolder(const QString& source, const qxvdicom::Peer& peer,
                                const qxvdicom::SendOptions& sendOptions,
                                const qxvdicom::ConvertOptions& options, bool layout,
                                const std::function<void(const QString&)>& onLine = {});

int RunSend(const ToolCommand& command, const QStringList& arguments);

} // namespace qxvtool
