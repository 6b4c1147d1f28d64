#pragma once

#include "WindowStructs.h"

#include <QString>

// The window classes of the process. A window is created under a registered class name, or
// under the default class (empty name) which receives double-clicks. Names compare without
// regard to case. Used from the user-interface thread only.
class WindowClassRegistry {
public:
    // Registers the class; a name that is already registered keeps its first registration.
    // Returns FALSE for an empty name.
    static BOOL Register(const WNDCLASS& wndClass);
    // The class of that name, or null when none is registered; the empty name gives the
    // default class.
    static const WNDCLASS* Find(const QString& className);
};

inline BOOL AfxRegisterClass(const WNDCLASS* lpWndClass) {
    return lpWndClass != nullptr ? WindowClassRegistry::Register(*lpWndClass) : FALSE;
}
