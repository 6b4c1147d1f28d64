#include "DicomLogging.h"

#include "dcmtk/config/osconfig.h" // first of DCMTK's headers

#include "dcmtk/oflog/oflog.h"

#include <mutex>

namespace qxvdicom {

void SilenceToolkitLog() {
    static std::once_flag once;
    std::call_once(once, [] { OFLog::configure(OFLogger::OFF_LOG_LEVEL); });
}

} // namespace qxvdicom
