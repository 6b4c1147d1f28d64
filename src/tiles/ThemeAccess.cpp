/*
 * Binds the visual-styles functions lazily through one process-wide Bindings record. Each
 * ThemeAccess call checks its own bound flag, binds through Bind on the first call, and from then
 * on calls through the stored pointer, which afterwards always holds the export or its substitute.
 * Bind goes through Library, which makes the load attempt on first use and records it, so later
 * binds reuse the handle or the recorded failure. ResetForTesting puts back a default record, so
 * the next call of each function loads and binds again.
 */
#include "ThemeAccess.h"

#include "DynamicLibraries.h"

namespace {
// bLibraryLoaded is kept apart from hLibrary because a failed load also leaves the handle null;
// without the flag, every later bind would try the load again.
struct Bindings {
    HMODULE hLibrary = nullptr;
    bool bLibraryLoaded = false;
    PFNISAPPTHEMED pfnIsAppThemed = nullptr;
    bool bIsAppThemedBound = false;
    PFNOPENTHEMEDATA pfnOpenThemeData = nullptr;
    bool bOpenThemeDataBound = false;
    PFNCLOSETHEMEDATA pfnCloseThemeData = nullptr;
    bool bCloseThemeDataBound = false;
    PFNDRAWTHEMEBACKGROUND pfnDrawThemeBackground = nullptr;
    bool bDrawThemeBackgroundBound = false;
};

// A function-local static is built on first use, so the record exists before any binding reads it,
// whatever the order of static initialisation.
Bindings& TheBindings() {
    static Bindings bindings;
    return bindings;
}

// Substitutes for a missing library: never themed, nothing to open or draw.
BOOL SubstituteIsAppThemed() {
    return FALSE;
}
HTHEME SubstituteOpenThemeData(HWND, LPCWSTR) {
    return nullptr;
}
HRESULT SubstituteCloseThemeData(HTHEME) {
    return E_FAIL;
}
HRESULT SubstituteDrawThemeBackground(HTHEME, HDC, int, int, const RECT*, const RECT*) {
    return E_FAIL;
}

HMODULE Library() {
    Bindings& bindings = TheBindings();
    if (!bindings.bLibraryLoaded) {
        // A failed load is not tried again.
        bindings.hLibrary = LoadLibraryW(u"UxTheme.dll");
        bindings.bLibraryLoaded = true;
    }
    return bindings.hLibrary;
}

// The export of that name, or the substitute when the library or the export is missing.
template <typename Function> Function Bind(const char* name, Function substitute) {
    const HMODULE library = Library();
    const FARPROC proc = library != nullptr ? GetProcAddress(library, name) : nullptr;
    // The cast assumes the export has the signature of Function; the substitutes are written with
    // the same signatures.
    return proc != nullptr ? reinterpret_cast<Function>(proc) : substitute;
}
} // namespace

BOOL ThemeAccess::IsAppThemed() {
    Bindings& bindings = TheBindings();
    if (!bindings.bIsAppThemedBound) {
        bindings.pfnIsAppThemed = Bind("IsAppThemed", &SubstituteIsAppThemed);
        bindings.bIsAppThemedBound = true;
    }
    return bindings.pfnIsAppThemed();
}

HTHEME ThemeAccess::OpenThemeData(HWND hwnd, LPCWSTR pszClassList) {
    Bindings& bindings = TheBindings();
    if (!bindings.bOpenThemeDataBound) {
        bindings.pfnOpenThemeData = Bind("OpenThemeData", &SubstituteOpenThemeData);
        bindings.bOpenThemeDataBound = true;
    }
    return bindings.pfnOpenThemeData(hwnd, pszClassList);
}

HRESULT ThemeAccess::CloseThemeData(HTHEME hTheme) {
    Bindings& bindings = TheBindings();
    if (!bindings.bCloseThemeDataBound) {
        bindings.pfnCloseThemeData = Bind("CloseThemeData", &SubstituteCloseThemeData);
        bindings.bCloseThemeDataBound = true;
    }
    return bindings.pfnCloseThemeData(hTheme);
}

HRESULT ThemeAccess::DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId,
                                         const RECT* pRect, const RECT* pClipRect) {
    Bindings& bindings = TheBindings();
    if (!bindings.bDrawThemeBackgroundBound) {
        bindings.pfnDrawThemeBackground =
            Bind("DrawThemeBackground", &SubstituteDrawThemeBackground);
        bindings.bDrawThemeBackgroundBound = true;
    }
    return bindings.pfnDrawThemeBackground(hTheme, hdc, iPartId, iStateId, pRect, pClipRect);
}

void ThemeAccess::ResetForTesting() {
    TheBindings() = Bindings{};
}
