#include "SystemMetrics.h"

#include "WindowConstants.h"

namespace {
// The width and height of a menu-bar button.
constexpr int kMenuButtonSize = 19;
} // namespace

int GetSystemMetrics(int nIndex) {
    switch (nIndex) {
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
        return kMenuButtonSize;
    default:
        return 0;
    }
}
