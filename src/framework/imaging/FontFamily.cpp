#include "FontFamily.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>

namespace Gdiplus {

namespace {
// Asking the font matcher is slow and every paint asks for the same family: remember.
bool FamilyIsInstalled(const QString& name) {
    static QHash<QString, bool> known;
    const auto found = known.constFind(name);
    if (found != known.constEnd()) {
        return found.value();
    }
    bool installed = QFontDatabase::hasFamily(name);
    if (!installed) {
        // The matcher falls back to one default family for every unknown name; a name that
        // matches another family has a declared substitute.
        const QString matched = QFontInfo(QFont(name)).family();
        const QString fallback = QFontInfo(QFont(QStringLiteral("qxv-no-such-family"))).family();
        installed = matched.compare(fallback, Qt::CaseInsensitive) != 0;
    }
    known.insert(name, installed);
    return installed;
}
} // namespace

FontFamily::FontFamily(const WCHAR* name, const FontCollection*) : m_bGeneric(false) {
    if (name == nullptr || *name == u'\0') {
        m_lastResult = InvalidParameter;
        return;
    }
    m_name = QString::fromUtf16(name);
    m_lastResult = FamilyIsInstalled(m_name) ? Ok : FontFamilyNotFound;
}

const FontFamily* FontFamily::GenericSansSerif() {
    static const FontFamily generic;
    return &generic;
}

} // namespace Gdiplus
