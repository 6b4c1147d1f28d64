#pragma once

namespace qxvdicom {

// DCMTK logs to the console by default; a command's output carries only its own messages, so
// the toolkit's log is switched off before it is used (once per process).
void SilenceToolkitLog();

} // namespace qxvdicom
