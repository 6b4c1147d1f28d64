/*
 * Tests CMessageBox in two ways: by showing the real QMessageBox and pressing one of its buttons
 * from a timer while it is modal, and by installing a presenter scope that receives each request
 * instead of any box being shown. The table maps MB_ type flags to the icon, buttons and returned
 * ID. The presenter tests check that the real box comes back once the scope ends, and that a file
 * error reported through CFileErrorReporterScope arrives as a message with the program's caption.
 */
#include "CFileException.h"
#include "CMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// What the real box showed, read while it is open, and the button then pressed.
struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
};

int ShowAndPress(const QString& text, unsigned type, QMessageBox::StandardButton press,
                 ShownBox& shown) {
    // Show blocks in the box's own event loop, so this timer, started just before, is what finds
    // the box: every 10 ms it looks for the active modal widget, and once that is a QMessageBox it
    // copies what the box shows and clicks the asked-for button, which ends Show with that
    // button's answer.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        // Stopped before anything else so the box is read and pressed only once.
        poll.stop();
        shown = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                 box->textFormat()};
        // The pressed button must be one of the box's buttons, since QMessageBox::button returns
        // null for any other.
        box->button(press)->click();
    });
    poll.start(10);
    return CMessageBox::Show(text, type);
}

struct RealBoxCase {
    const char* name;
    unsigned type;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton press;
    int answer;
};

// Cases print as their names, which keeps test names stable and readable.
void PrintTo(const RealBoxCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageBoxReal : public testing::TestWithParam<RealBoxCase> {};

TEST_P(MessageBoxReal, ShowsCaptionIconButtonsAndAnswers) {
    ShownBox shown;
    // The "<b>" in the text checks the PlainText format: the markup must be shown as written, not
    // as bold.
    const QString text = "/d/<b>a</b>.QXV was not found.";
    EXPECT_EQ(ShowAndPress(text, GetParam().type, GetParam().press, shown), GetParam().answer);
    EXPECT_EQ(shown.caption, "QXV-Reader");
    EXPECT_EQ(shown.text, text);
    EXPECT_EQ(shown.format, Qt::PlainText) << "file names are shown as they are";
    EXPECT_EQ(shown.icon, GetParam().icon);
    EXPECT_EQ(shown.buttons, GetParam().buttons);
}

using CMB = CMessageBox;

// In these cases MB_OK and MB_OKCANCEL with no icon flag show the warning icon, MB_YESNO the
// question icon, and a given icon flag such as MB_ICONHAND is kept and shown as Critical.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageBoxReal,
    testing::Values(RealBoxCase{"OkGetsExclamation", CMB::MB_OK, QMessageBox::Warning,
                                QMessageBox::Ok, QMessageBox::Ok, CMB::IDOK},
                    RealBoxCase{"YesNoGetsQuestion", CMB::MB_YESNO, QMessageBox::Question,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No, CMB::IDNO},
                    RealBoxCase{"OkCancel", CMB::MB_OKCANCEL, QMessageBox::Warning,
                                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
                                CMB::IDCANCEL},
                    RealBoxCase{"IconGivenIsKept", CMB::MB_OK | CMB::MB_ICONHAND,
                                QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
                                CMB::IDOK}),
    [](const testing::TestParamInfo<RealBoxCase>& info) { return std::string(info.param.name); });

TEST(MessageBox, PresenterCapturesInsteadOfShowingAndIsPutBack) {
    std::vector<CMessageBox::Request> captured;
    {
        CMessageBoxPresenterScope scope([&](const CMessageBox::Request& request) {
            captured.push_back(request);
            return CMessageBox::IDCANCEL;
        });
        // AfxMessageBox with only a text reaches the presenter as MB_OK with MB_ICONEXCLAMATION
        // and the program caption; the presenter's IDCANCEL is what it returns.
        EXPECT_EQ(AfxMessageBox("first"), CMessageBox::IDCANCEL);
    }
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, "first");
    EXPECT_EQ(captured[0].caption, "QXV-Reader");
    EXPECT_EQ(captured[0].type, CMessageBox::MB_OK | CMessageBox::MB_ICONEXCLAMATION);

    // The scope is gone: the real box shows again.
    ShownBox shown;
    EXPECT_EQ(ShowAndPress("second", CMessageBox::MB_OK, QMessageBox::Ok, shown),
              CMessageBox::IDOK);
    EXPECT_EQ(shown.text, "second");
    EXPECT_EQ(captured.size(), 1u);
}

// The file error's reporter plugs straight in: a missing file reads as the user sees it.
TEST(MessageBox, ReportsFileErrors) {
    std::vector<CMessageBox::Request> captured;
    CMessageBoxPresenterScope scope([&](const CMessageBox::Request& request) {
        captured.push_back(request);
        return CMessageBox::IDOK;
    });
    // ReportError hands its message to ShowUtf8, which goes through the presenter scope above; the
    // text is the path followed by " was not found.".
    CFileErrorReporterScope reporter(&CMessageBox::ShowUtf8);

    CFileException(CFileException::fileNotFound, 2, "/d/\xc3\xa9t\xc3\xa9.QXV").ReportError();

    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, QString::fromUtf8("/d/\xc3\xa9t\xc3\xa9.QXV was not found."));
    EXPECT_EQ(captured[0].caption, "QXV-Reader");
    EXPECT_EQ(captured[0].type & CMessageBox::MB_ICONMASK, CMessageBox::MB_ICONEXCLAMATION);
}

} // namespace
