#pragma once

// Libraries bound at run time, by name, and their exports, by name. The libraries are the
// framework's own, compiled in; loading one can still fail, as a system library that is not
// installed would, and a test can make one unavailable to exercise its callers' fallbacks.
// Used from the user-interface thread only.

#include "WindowTypes.h"

#include <QString>

struct LibraryModule;
using HMODULE = const LibraryModule*;
using FARPROC = void (*)();

class DynamicLibraries {
public:
    // The library of that name (case-insensitive), or null when there is none or it is
    // unavailable.
    static HMODULE Load(const QString& name);
    // The export of that name, or null.
    static FARPROC Find(HMODULE hModule, const char* procName);
    // Test hook: an unavailable library fails to load until it is made available again.
    static void SetAvailable(const QString& name, bool available);
};

inline HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
    return lpLibFileName != nullptr ? DynamicLibraries::Load(QString::fromUtf16(lpLibFileName))
                                    : nullptr;
}

inline FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName) {
    return DynamicLibraries::Find(hModule, lpProcName);
}
