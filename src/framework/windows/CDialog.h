#pragma once

// CDialog: a dialog box built from one of the program's dialog templates (DialogTemplates.h),
// over QDialog. Create makes it modeless; DoModal runs it modally until EndDialog.
//
// Building the window: the template's size and positions are in dialog units, turned into
// pixels with the template font's metrics (MapDialogRect); the dialog is hidden unless its
// template says WS_VISIBLE, centred on its owner (or the screen) with DS_CENTER, and has a
// close box only with WS_SYSMENU. Without a parent the application's main window owns it. Each
// template control is created as a window object of its class ("Button", "Static",
// "msctls_progress32"), owned by the dialog; then OnInitDialog runs, whose data exchange
// (DDX_Control) lets a member object take a control over.
//
// The OK and Cancel buttons (ids 1 and 2), Enter (the default button), Escape and the close box
// come to OnOK and OnCancel, which end the dialog.

#include "CWnd.h"

#include <QFont>

#include <memory>
#include <vector>

class CDataExchange;
struct DialogItemTemplate;
struct DialogTemplate;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)

public:
    CDialog();
    // For DoModal, or for Create without arguments.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    using CWnd::Create; // the window's own form stays available beside the dialog's
    // Creates the modeless dialog from template nIDTemplate. FALSE when the template is
    // unknown or the window cannot be made.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Runs the dialog modally; answers the EndDialog result, or -1 when it cannot be made.
    virtual int DoModal();
    // Ends a modal dialog with that result; hides a modeless one.
    void EndDialog(int nResult);

    // Moves data between the controls and the members (DoDataExchange).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // Dialog units to pixels, with the dialog font's average character width and height.
    void MapDialogRect(LPRECT lpRect) const;

    // Replaces the dialog's own window for template control nID by rControl, created in its
    // place; FALSE when the template has no such control or it cannot be made.
    BOOL BindDlgItem(UINT nID, CWnd& rControl);

    UINT GetTemplateID() const { return m_nIDTemplate; }

protected:
    // Called once the controls exist; the base exchanges data to the controls and answers
    // TRUE.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    // The base OnOK takes the data from the controls and ends the dialog with IDOK; the base
    // OnCancel ends it with IDCANCEL.
    virtual void OnOK();
    virtual void OnCancel();

    QWidget* CreateWidget(QWidget* pParentWidget, const CREATESTRUCT& cs) override;
    bool OnWidgetEvent(QEvent* event) override;

    void OnOKCommand() { OnOK(); }
    void OnCancelCommand() { OnCancel(); }

    DECLARE_MESSAGE_MAP()

private:
    // The dialog units of a font: an average letter's width and the font's height.
    struct BaseUnits {
        int x;
        int y;
    };
    static BaseUnits BaseUnitsOf(const QFont& font);

    BOOL CreateFromTemplate(CWnd* pParentWnd);
    void ChooseFont(const DialogTemplate& dialogTemplate);
    RECT ItemRect(const DialogItemTemplate& item) const;
    void CreateControls();
    std::unique_ptr<CWnd> CreateControl(const DialogItemTemplate& item);

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    const DialogTemplate* m_pTemplate = nullptr;
    QFont m_font;
    int m_nBaseUnitX = 6;
    int m_nBaseUnitY = 13;
    bool m_bModal = false;
    bool m_bEnded = false;
    int m_nModalResult = -1;
    std::vector<std::unique_ptr<CWnd>> m_controls;
};
