/*
 * Reads the location codes stored in a QXV list and derives from them an acquisition kind, a DICOM
 * modality and the teeth an image shows. Zero items are dropped when reading. AcquisitionOf takes
 * the first code of known kind, and ModalityOf maps that kind to a modality string. TeethOf turns
 * each two-digit quadrant-and-position code into a "T-" code with a readable name.
 */
#include "DicomLocation.h"

#include "QxvFormat.h"

#include <QString>

#include <algorithm>
#include <array>

namespace qxvdicom {

// A zero code is left out, so the result holds only nonzero codes, in list order.
std::vector<std::int32_t> ReadLocationCodes(std::u16string_view list) {
    std::vector<std::int32_t> codes;
    qxv::ForEachListItem(list, [&](std::u16string_view item) {
        if (const std::int32_t code = qxv::ReadInt32(item); code != 0) {
            codes.push_back(code);
        }
    });
    return codes;
}

namespace {

// Tens digit is the quadrant, units digit the position. 36 is a tooth (quadrant 3, position 6 ≤
// 8). 56 is not, since deciduous quadrants allow only 5 positions. 40 (position 0), 19 (position
// 9) and 86 (above 85) are not.
bool IsTooth(std::int32_t code) {
    const int quadrant = code / 10;
    const int position = code % 10;
    if (code < 11 || code > 85 || position == 0) {
        return false;
    }
    return quadrant <= 4 ? position <= 8 : position <= 5;
}

// Tests run in this order, so 9 and 99 are panoramic before any other range is tried. Codes such
// as 100 or 204 fall through to Unknown.
Acquisition KindOf(std::int32_t code) {
    if (code == 9 || code == 99) {
        return Acquisition::Panoramic;
    }
    if ((code >= 1 && code <= 8) || (code >= 91 && code <= 98) ||
        (code >= 10 && code <= 80 && code % 10 == 0) || IsTooth(code) ||
        (code >= 210 && code <= 213)) {
        return Acquisition::IntraOral;
    }
    if (code >= 200 && code <= 203) {
        return Acquisition::Photograph;
    }
    return Acquisition::Unknown;
}

} // namespace

// The first code with a known kind decides: {200, 36} gives Photograph, {150, 36} gives IntraOral.
Acquisition AcquisitionOf(const std::vector<std::int32_t>& codes) {
    for (const std::int32_t code : codes) {
        if (const Acquisition kind = KindOf(code); kind != Acquisition::Unknown) {
            return kind;
        }
    }
    return Acquisition::Unknown;
}

const char* ModalityOf(Acquisition acquisition) {
    switch (acquisition) {
    case Acquisition::IntraOral:
        return "IO";
    case Acquisition::Panoramic:
        return "PX";
    case Acquisition::Photograph:
        return "XC";
    case Acquisition::Unknown:
        break;
    }
    // Unknown, and any value outside the enumerators, gives "OT".
    return "OT";
}

std::vector<Tooth> TeethOf(const std::vector<std::int32_t>& codes) {
    // Quadrants 1-4 permanent, 5-8 deciduous, each: upper right, upper left, lower left, lower
    // right.
    static constexpr std::array<const char*, 4> kSides = {"Maxillary right", "Maxillary left",
                                                          "Mandibular left", "Mandibular right"};
    static constexpr std::array<const char*, 8> kPermanent = {
        "central incisor", "lateral incisor", "canine",       "first premolar",
        "second premolar", "first molar",     "second molar", "third molar"};
    static constexpr std::array<const char*, 5> kDeciduous = {
        "central incisor", "lateral incisor", "canine", "first molar", "second molar"};
    std::vector<Tooth> teeth;
    for (const std::int32_t code : codes) {
        if (!IsTooth(code)) {
            continue;
        }
        const int quadrant = code / 10;
        const int position = code % 10;
        const bool permanent = quadrant <= 4;
        // The SNOMED codes of the teeth run in the order of the universal numbering: permanent
        // teeth from the upper right third molar round to the lower right one; deciduous teeth
        // by quadrant from the central incisor, the lower left quadrant after the lower right.
        int snomed = 0;
        if (permanent) {
            // Universal number = base + sign × position: 18 gives 9 − 8 = 1 and T-54210; 21 gives
            // 8 + 1 = 9 and T-54290; 48 gives 24 + 8 = 32 and T-54520.
            static constexpr std::array<int, 4> kUniversalBase = {9, 8, 25, 24};
            static constexpr std::array<int, 4> kUniversalSign = {-1, 1, -1, 1};
            const int universal = kUniversalBase[static_cast<std::size_t>(quadrant - 1)] +
                                  kUniversalSign[static_cast<std::size_t>(quadrant - 1)] * position;
            snomed = 54200 + 10 * universal;
        } else {
            static constexpr std::array<int, 4> kQuadrantBase = {54610, 54660, 54760, 54710};
            // 51 gives 54610 and T-54610; 75 gives 54760 + 40 and T-54800.
            snomed = kQuadrantBase[static_cast<std::size_t>(quadrant - 5)] + 10 * (position - 1);
        }
        const std::string value = "T-" + std::to_string(snomed);
        // A repeated code yields only one tooth, and the first occurrence's code is kept.
        if (std::any_of(teeth.begin(), teeth.end(),
                        [&](const Tooth& tooth) { return tooth.code == value; })) {
            continue;
        }
        // (quadrant − 1) % 4 maps deciduous quadrants onto the same sides, so quadrant 7 gives
        // index 2, "Mandibular left". 75 is named "Deciduous mandibular left second molar tooth".
        const std::string side = kSides[static_cast<std::size_t>((quadrant - 1) % 4)];
        const std::string kind = permanent ? kPermanent[static_cast<std::size_t>(position - 1)]
                                           : kDeciduous[static_cast<std::size_t>(position - 1)];
        teeth.push_back({value,
                         permanent
                             ? side + " " + kind + " tooth"
                             : "Deciduous " + QString::fromStdString(side).toLower().toStdString() +
                                   " " + kind + " tooth",
                         code});
    }
    return teeth;
}

} // namespace qxvdicom
