#pragma once

// `qxv get FILE SECTION KEY`: the raw value of KEY (with its "=") in SECTION, as UTF-8.

#include "QxvToolSupport.h"

#include <QStringList>

namespace qxvtool {

int RunGet(const ToolCommand& command, const QStringList& arguments);

} // namespace qxvtool
