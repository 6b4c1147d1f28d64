/*
 * Keeps the process's registered window classes in one static list that Register appends to and
 * Find searches in order, comparing names without regard to case.
 */
#include "WindowClassRegistry.h"

#include "WindowConstants.h"

#include <deque>

namespace {
std::deque<WNDCLASS>& Classes() {
    // A deque keeps the addresses handed out by Find valid as classes are added.
    static std::deque<WNDCLASS> classes;
    return classes;
}
} // namespace

BOOL WindowClassRegistry::Register(const WNDCLASS& wndClass) {
    if (wndClass.lpszClassName.isEmpty()) {
        return FALSE;
    }
    // A name already present in any letter case is not added, yet the call still returns TRUE.
    if (Find(wndClass.lpszClassName) == nullptr) {
        Classes().push_back(wndClass);
    }
    return TRUE;
}

const WNDCLASS* WindowClassRegistry::Find(const QString& className) {
    static const WNDCLASS defaultClass{CS_DBLCLKS, QString()};
    // Register refuses empty names, so none is ever in the list and this is the only way to reach
    // the default class.
    if (className.isEmpty()) {
        return &defaultClass;
    }
    for (const WNDCLASS& wndClass : Classes()) {
        if (wndClass.lpszClassName.compare(className, Qt::CaseInsensitive) == 0) {
            return &wndClass;
        }
    }
    return nullptr;
}
