#pragma once

// UIDs under the "2.25" root: a UUID written as one decimal number. A UID made from a name is
// the same every time for that name, so converting a file twice gives the same study, series
// and instances and a PACS keeps one copy.

#include <QByteArray>

#include <string>

namespace qxvdicom {

// The name-based (SHA-1) UUID of `name` as a "2.25." UID.
std::string UidFromName(const QByteArray& name);
// 16 random bytes from the system's generator, for a study that must not match any other.
QByteArray RandomSalt();

} // namespace qxvdicom
