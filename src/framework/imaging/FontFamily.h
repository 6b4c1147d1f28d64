#pragma once

#include "GdiplusTypes.h"

#include <QString>

namespace Gdiplus {

// A font family of the system's fonts. A family is found when the system has it, either by
// that name or through a substitute it declares for the name (as fontconfig maps "Arial" to a
// metric-compatible family); otherwise its status is FontFamilyNotFound.
class FontFamily {
public:
    FontFamily(const WCHAR* name, const FontCollection* fontCollection = nullptr);
    FontFamily(const FontFamily&) = delete;
    FontFamily& operator=(const FontFamily&) = delete;

    // The generic sans-serif family, always available.
    static const FontFamily* GenericSansSerif();

    Status GetLastStatus() const { return m_lastResult; }
    BOOL IsAvailable() const { return m_lastResult == Ok ? TRUE : FALSE; }
    // The name asked for (empty for the generic family).
    const QString& Name() const { return m_name; }
    bool IsGeneric() const { return m_bGeneric; }

private:
    FontFamily() = default; // the generic family

    QString m_name;
    bool m_bGeneric = true;
    Status m_lastResult = Ok;
};

} // namespace Gdiplus
