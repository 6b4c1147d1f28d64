/*
 * Show fills in a default icon and hands the request to the presenter set by SetPresenter, or to
 * ShowModal when none is set. ShowModal maps the type bits to a QMessageBox icon and buttons, and
 * maps the pressed button back to an ID answer. Without a QApplication it prints the message
 * instead. Show and SetPresenter share one presenter, kept in a function-local static.
 */
#include "CMessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

CMessageBox::Presenter& CurrentPresenter() {
    static CMessageBox::Presenter presenter;
    return presenter;
}

// An icon given by the caller wins. Otherwise MB_YESNO (0x4) becomes 0x24 with the question icon,
// and MB_OKCANCEL (0x1) becomes 0x31 with the exclamation icon.
unsigned WithDefaultIcon(unsigned nType) {
    if ((nType & CMessageBox::MB_ICONMASK) != 0) {
        return nType;
    }
    switch (nType & CMessageBox::MB_TYPEMASK) {
    case CMessageBox::MB_YESNO:
    case CMessageBox::MB_YESNOCANCEL:
        return nType | CMessageBox::MB_ICONQUESTION;
    default:
        return nType | CMessageBox::MB_ICONEXCLAMATION;
    }
}

// MB_ICONEXCLAMATION, and any icon value not listed, fall to Warning.
QMessageBox::Icon IconFor(unsigned nType) {
    switch (nType & CMessageBox::MB_ICONMASK) {
    case CMessageBox::MB_ICONHAND:
        return QMessageBox::Critical;
    case CMessageBox::MB_ICONQUESTION:
        return QMessageBox::Question;
    case CMessageBox::MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::Warning;
    }
}

QMessageBox::StandardButtons ButtonsFor(unsigned nType) {
    switch (nType & CMessageBox::MB_TYPEMASK) {
    case CMessageBox::MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case CMessageBox::MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case CMessageBox::MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

// Maps Qt's button codes back to the class library's answer values that callers compare against.
int AnswerFor(int button, unsigned nType) {
    switch (button) {
    case QMessageBox::Ok:
        return CMessageBox::IDOK;
    case QMessageBox::Yes:
        return CMessageBox::IDYES;
    case QMessageBox::No:
        return CMessageBox::IDNO;
    case QMessageBox::Cancel:
        return CMessageBox::IDCANCEL;
    default:
        // Closed by the window manager: the answer that a box of this kind gives to Escape.
        return (nType & CMessageBox::MB_TYPEMASK) == CMessageBox::MB_OK ? CMessageBox::IDOK
                                                                        : CMessageBox::IDCANCEL;
    }
}

} // namespace

int CMessageBox::Show(const QString& text, unsigned nType) {
    // The caption is always kCaption; callers cannot choose it.
    const Request request{text, QString::fromLatin1(kCaption), WithDefaultIcon(nType)};
    // A copy: a presenter may replace itself while it runs.
    const Presenter presenter = CurrentPresenter();
    return presenter ? presenter(request) : ShowModal(request);
}

int CMessageBox::ShowUtf8(const std::string& text, unsigned nType) {
    return Show(QString::fromStdString(text), nType);
}

CMessageBox::Presenter CMessageBox::SetPresenter(Presenter presenter) {
    Presenter previous = std::move(CurrentPresenter());
    CurrentPresenter() = std::move(presenter);
    return previous;
}

int CMessageBox::ShowModal(const Request& request) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // No widgets in this process (a command-line tool): the message goes to standard error.
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(request.caption),
                     qUtf8Printable(request.text));
        // With no one to press a button, OK-only boxes answer IDOK and every other kind answers
        // IDCANCEL, the same as AnswerFor gives for a closed box.
        return (request.type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
    // The active window, when there is one, becomes the parent, which keeps the box with it; with
    // no active window the box has no parent.
    QMessageBox box(IconFor(request.type), request.caption, request.text, ButtonsFor(request.type),
                    QApplication::activeWindow());
    // Plain text: a file name may contain "<" and must be shown as it is.
    box.setTextFormat(Qt::PlainText);
    // exec blocks in a local event loop until the box closes.
    return AnswerFor(box.exec(), request.type);
}
