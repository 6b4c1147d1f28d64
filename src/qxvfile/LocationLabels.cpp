/*
 * Turns anatomical location codes into display names. A fixed table maps known codes, several of
 * them to the same name, and any other code falls back to its decimal text. BuildLocationLabel
 * runs each item of a ";" list through LocationName and joins the results with ",".
 */
#include "LocationLabels.h"

#include "QxvFormat.h"

namespace qxv {

namespace {

struct LocationEntry {
    std::int32_t code;
    std::u16string_view name;
};

// clang-format off
constexpr LocationEntry kLocations[] = {
    {1, u"Maxilla"},    {91, u"Maxilla"},
    {2, u"Mandible"},   {92, u"Mandible"},
    {3, u"Sextant 1"},  {93, u"Sextant 1"},
    {4, u"Sextant 2"},  {94, u"Sextant 2"},
    {5, u"Sextant 3"},  {95, u"Sextant 3"},
    {6, u"Sextant 4"},  {96, u"Sextant 4"},
    {7, u"Sextant 5"},  {97, u"Sextant 5"},
    {8, u"Sextant 6"},  {98, u"Sextant 6"},
    {9, u"Panoramic"},  {99, u"Panoramic"},
    {10, u"Quadrant 1"}, {20, u"Quadrant 2"}, {30, u"Quadrant 3"}, {40, u"Quadrant 4"},
    {50, u"Quadrant 5"}, {60, u"Quadrant 6"}, {70, u"Quadrant 7"}, {80, u"Quadrant 8"},
    {200, u"Portrait"}, {201, u"Right profile"}, {202, u"Left profile"}, {203, u"Smile"},
    {204, u"DUVEDOzovo"},
    {210, u"Bitewing 1"}, {211, u"Bitewing 2"}, {212, u"Bitewing 3"}, {213, u"Bitewing 4"},
};
// clang-format on

} // namespace

// Linear scan of the table where the first entry with the code wins. Unknown codes, negatives
// included, come back as DecimalText, so -5 gives "-5".
std::u16string LocationName(std::int32_t code) {
    for (const LocationEntry& entry : kLocations) {
        if (entry.code == code) {
            return std::u16string(entry.name);
        }
    }
    return DecimalText(code);
}

std::u16string BuildLocationLabel(std::u16string_view codes) {
    std::u16string label;
    bool added = false;
    ForEachListItem(codes, [&](std::u16string_view item) {
        const std::u16string name = LocationName(ReadInt32(item));
        // Code 0 has no entry and so names itself "0". An item with no digits also reads as 0, so
        // "x;30;0" gives just "Quadrant 3".
        if (name == u"0") {
            return;
        }
        if (added) {
            label += u',';
        }
        label += name;
        added = true;
    });
    return label;
}

} // namespace qxv
