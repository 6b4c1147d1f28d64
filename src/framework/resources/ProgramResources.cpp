#include "ProgramResources.h"

#include "CAppIcon.h"
#include "DialogTemplates.h"
#include "ResourceIds.h"
#include "ResourceModule.h"
#include "WindowConstants.h"

#include <QtGlobal>

// Outside any namespace, as the resource initialiser it names is declared there.
static void LinkFrameworkResources() {
    Q_INIT_RESOURCE(framework_resources);
}

namespace {
// The about box: the icon, the version, the notice of rights and OK.
DialogTemplate AboutBox() {
    DialogTemplate about;
    about.style = DS_SETFONT | DS_MODALFRAME | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    about.cx = 235;
    about.cy = 55;
    about.caption = QStringLiteral("\u00C0 propos de QXV-Reader");
    about.fontName = QStringLiteral("MS Shell Dlg");
    about.pointSize = 8;
    about.items = {
        {QStringLiteral("Static"), IDC_STATIC, SS_ICON, 0, 11, 17, 20, 20,
         QStringLiteral("#%1").arg(IDR_MAINFRAME)},
        {QStringLiteral("Static"), IDC_STATIC, SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, 40, 10, 119, 8,
         QStringLiteral("QXV-Reader Version %1").arg(QLatin1String(ProgramVersion()))},
        {QStringLiteral("Static"), IDC_STATIC, SS_LEFT | WS_GROUP, 0, 40, 25, 119, 8,
         QStringLiteral("Copyright (C) Quelm / Orvane Group. Tous droits r\u00E9serv\u00E9s.")},
        {QStringLiteral("Button"), 1, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0, 178, 7, 50, 16,
         QStringLiteral("OK")},
    };
    for (auto& item : about.items) {
        item.style |= WS_VISIBLE;
    }
    return about;
}

// The loading dialog: one progress bar, no close box, created hidden.
DialogTemplate LoadingDialog() {
    DialogTemplate loading;
    loading.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    loading.cx = 331;
    loading.cy = 40;
    loading.caption = QStringLiteral("Bo\u00EEte de dialogue");
    loading.fontName = QStringLiteral("MS Sans Serif");
    loading.pointSize = 8;
    loading.items = {{QStringLiteral("msctls_progress32"), IDC_PROGRESS, WS_VISIBLE, 0, 7, 18, 317,
                      15, QString()}};
    return loading;
}

void RegisterApplicationResources() {
    ResourceModule::AddString(AFX_IDS_APP_TITLE, QStringLiteral("QXV-Reader"));
    // Window title, document name, new-file type name, filter name, filter extension, type id,
    // type name.
    ResourceModule::AddString(
        IDR_MAINFRAME, QStringLiteral("QXV-Reader\n\nQXV-Read\nQXV-Reader Files (*.QXV)\n.QXV\n"
                                      "QXV-Reader.Document\nQXV-Reader.Document"));
    ResourceModule::AddResource(
        QStringLiteral("ICON"), IDR_MAINFRAME,
        CAppIcon::ThemeFolder() + QStringLiteral("/256x256/apps/%1.png").arg(CAppIcon::IconName()));
    DialogTemplates::Add(IDD_ABOUTBOX, AboutBox());
    DialogTemplates::Add(IDD_LOADING, LoadingDialog());
}
} // namespace

const char* ProgramVersion() {
    return QXV_VERSION;
}

void RegisterProgramResources() {
    // The resources are compiled into a static library: naming their initialiser links them
    // in and registers them with Qt.
    LinkFrameworkResources();
    ResourceModule::AddResource(QStringLiteral("PNG"), IDB_ALERT,
                                QStringLiteral(":/qxv/alert.png"));
    RegisterApplicationResources();
}
