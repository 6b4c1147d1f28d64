#pragma once

#include <QString>

#include <functional>
#include <string>

// The program's message box: captioned with the application name, an OK button and, unless the
// caller asks for another icon, the exclamation icon. Every message the program shows goes
// through here, so tests can capture them (CMessageBoxPresenterScope) instead of blocking on a
// modal window. Used from the user-interface thread only.
class CMessageBox {
public:
    // Button sets and icons, with the class library's values, so reporters that pass them on
    // (the file error's ReportError) keep their meaning.
    static constexpr unsigned MB_OK = 0x00000000;
    static constexpr unsigned MB_OKCANCEL = 0x00000001;
    static constexpr unsigned MB_YESNOCANCEL = 0x00000003;
    static constexpr unsigned MB_YESNO = 0x00000004;
    static constexpr unsigned MB_TYPEMASK = 0x0000000F;
    static constexpr unsigned MB_ICONHAND = 0x00000010;
    static constexpr unsigned MB_ICONQUESTION = 0x00000020;
    static constexpr unsigned MB_ICONEXCLAMATION = 0x00000030;
    static constexpr unsigned MB_ICONASTERISK = 0x00000040;
    static constexpr unsigned MB_ICONMASK = 0x000000F0;
    // Answers.
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr int IDYES = 6;
    static constexpr int IDNO = 7;

    // The caption of every box.
    static constexpr const char* kCaption = "QXV-Reader";

    struct Request {
        QString text;
        QString caption;
        unsigned type; // buttons and icon, the icon filled in when the caller gave none
    };
    // Shows a request and returns the answer (IDOK, ...).
    using Presenter = std::function<int(const Request&)>;

    // Shows the text and returns the button pressed. With no icon in nType, OK and OK/Cancel
    // boxes get the exclamation icon, Yes/No boxes the question icon.
    static int Show(const QString& text, unsigned nType = MB_OK);
    // The same for UTF-8 text; its signature fits the file error's reporter, so
    // CFileException::SetReporter(&CMessageBox::ShowUtf8) routes file errors here.
    static int ShowUtf8(const std::string& text, unsigned nType);

    // Replaces how requests are shown (an empty presenter restores the real message box);
    // returns the presenter that was in place.
    static Presenter SetPresenter(Presenter presenter);

    // The real, modal box on Qt Widgets, parented to the active window when there is one. In a
    // process without a QApplication the text goes to standard error instead.
    static int ShowModal(const Request& request);
};

// Shows a message in the program's message box; returns the button pressed.
inline int AfxMessageBox(const QString& text, unsigned nType = CMessageBox::MB_OK) {
    return CMessageBox::Show(text, nType);
}

// Replaces the presenter for its lifetime, then puts the previous one back.
class CMessageBoxPresenterScope {
public:
    explicit CMessageBoxPresenterScope(CMessageBox::Presenter presenter)
        : m_previous(CMessageBox::SetPresenter(std::move(presenter))) {}
    ~CMessageBoxPresenterScope() { CMessageBox::SetPresenter(std::move(m_previous)); }
    CMessageBoxPresenterScope(const CMessageBoxPresenterScope&) = delete;
    CMessageBoxPresenterScope& operator=(const CMessageBoxPresenterScope&) = delete;

private:
    CMessageBox::Presenter m_previous;
};
