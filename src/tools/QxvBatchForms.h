#pragma once

// The batch forms of the commands that run over whole archives.

#include "QxvBatch.h"

namespace qxvtool {

extern const BatchForm kCheckBatchForm;
extern const BatchForm kExtractBatchForm;
extern const BatchForm kExportBatchForm;
extern const BatchForm kThumbnailBatchForm;
extern const BatchForm kDicomBatchForm;
extern const BatchForm kSendBatchForm;

} // namespace qxvtool
