/*
 * Creates the QLabel behind a static control and shows its window text in it. The text is shown as
 * plain text, top-left aligned. When the low five style bits equal SS_ICON, the text is instead
 * read as a "#id" reference to an icon resource, and that icon is shown scaled to the label.
 */
#include "CStatic.h"

#include "DialogTemplates.h"
#include "ResourceModule.h"

#include <QLabel>
#include <QPixmap>

IMPLEMENT_DYNAMIC(CStatic, CWnd)

namespace {
// The icon a resource reference ("#128") names, scaled to the control; null when there is none.
QPixmap IconPixmap(const QString& reference, const QSize& size) {
    bool ok = false;
    // Text that does not start with '#', or whose digits do not parse, leaves ok false, so no
    // resource is looked up.
    const UINT id = reference.startsWith(u'#') ? reference.mid(1).toUInt(&ok) : 0;
    const SharedBytes bytes =
        ok ? ResourceModule::LoadResource(ResourceModule::FindResource(id, QStringLiteral("ICON")))
           : SharedBytes();
    QPixmap pixmap;
    // An empty resource, or bytes Qt cannot decode, yields a null pixmap.
    if (bytes.size() == 0 || !pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                                  static_cast<uint>(bytes.size()))) {
        return {};
    }
    return pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

BOOL CStatic::Create(const QString& text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                     UINT nID) {
    return CWnd::Create(QString(), text, dwStyle, rect, pParentWnd, nID);
}

QWidget* CStatic::CreateWidget(QWidget* pParentWidget, const CREATESTRUCT&) {
    auto* label = new QLabel(pParentWidget);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}

bool CStatic::IsIcon() const {
    // Masking the low five bits keeps other style flags from hiding SS_ICON.
    return (GetStyle() & 0x1F) == SS_ICON;
}

void CStatic::ApplyWindowText(const QString& text) {
    auto* label = qobject_cast<QLabel*>(m_hWnd);
    if (label == nullptr) {
        return;
    }
    if (IsIcon()) {
        // The icon is scaled to the label's size when the text is applied, so a later resize does
        // not rescale it.
        label->setPixmap(IconPixmap(text, label->size()));
    } else {
        label->setText(text);
    }
}
