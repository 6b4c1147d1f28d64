#include "DicomUid.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstdint>

namespace qxvdicom {

namespace {

// The 128-bit number, most significant byte first, in decimal.
std::string Decimal(std::array<std::uint8_t, 16> number) {
    std::string digits;
    while (std::any_of(number.begin(), number.end(), [](std::uint8_t b) { return b != 0; })) {
        unsigned remainder = 0;
        for (std::uint8_t& byte : number) {
            const unsigned value = remainder * 256 + byte;
            byte = static_cast<std::uint8_t>(value / 10);
            remainder = value % 10;
        }
        digits.push_back(static_cast<char>('0' + remainder));
    }
    if (digits.empty()) {
        digits = "0";
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

} // namespace

std::string UidFromName(const QByteArray& name) {
    const QByteArray hash = QCryptographicHash::hash(name, QCryptographicHash::Sha1);
    std::array<std::uint8_t, 16> uuid{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(hash.constData()), uuid.size(), uuid.begin());
    // Version 5 (name-based, SHA-1) and the variant of RFC 4122, as a UUID made from a name
    // carries them.
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x50);
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
    return "2.25." + Decimal(uuid);
}

QByteArray RandomSalt() {
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt;
}

} // namespace qxvdicom
