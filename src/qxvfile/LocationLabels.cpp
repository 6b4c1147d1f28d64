#include "LocationLabels.h"

#include "QxvFormat.h"

namespace qxv {

std::u16string LocationName(std::int32_t code) {
    switch (code) {
    case 1:
    case 91:
        return u"Maxilla";
    case 2:
    case 92:
        return u"Mandible";
    case 3:
    case 93:
        return u"Sextant 1";
    case 4:
    case 94:
        return u"Sextant 2";
    case 5:
    case 95:
        return u"Sextant 3";
    case 6:
    case 96:
        return u"Sextant 4";
    case 7:
    case 97:
        return u"Sextant 5";
    case 8:
    case 98:
        return u"Sextant 6";
    case 9:
    case 99:
        return u"Panoramic";
    case 10:
        return u"Quadrant 1";
    case 20:
        return u"Quadrant 2";
    case 30:
        return u"Quadrant 3";
    case 40:
        return u"Quadrant 4";
    case 50:
        return u"Quadrant 5";
    case 60:
        return u"Quadrant 6";
    case 70:
        return u"Quadrant 7";
    case 80:
        return u"Quadrant 8";
    case 200:
        return u"Portrait";
    case 201:
        return u"Right profile";
    case 202:
        return u"Left profile";
    case 203:
        return u"Smile";
    case 204:
        return u"DUVEDOzovo";
    case 210:
        return u"Bitewing 1";
    case 211:
        return u"Bitewing 2";
    case 212:
        return u"Bitewing 3";
    case 213:
        return u"Bitewing 4";
    default:
        return DecimalText(code);
    }
}

std::u16string BuildLocationLabel(std::u16string_view codes) {
    std::u16string label;
    bool added = false;
    ForEachListItem(codes, [&](std::u16string_view item) {
        const std::u16string name = LocationName(ReadInt32(item));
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
