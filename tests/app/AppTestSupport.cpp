#include "AppTestSupport.h"

#include "CCommandLineInfo.h"
#include "CDlgLoading.h"
#include "CFrameWnd.h"

#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

void TestApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    ::ParseCommandLine(m_arguments, rCmdInfo);
}

MessageCapture::MessageCapture()
    : m_presenter([this](const CMessageBox::Request& request) {
          requests.push_back(request);
          return CMessageBox::IDOK;
      }),
      m_reporter(&CMessageBox::ShowUtf8) {}

LoadingDialogWatch::LoadingDialogWatch() {
    qApp->installEventFilter(this);
}

LoadingDialogWatch::~LoadingDialogWatch() {
    qApp->removeEventFilter(this);
}

bool LoadingDialogWatch::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::Show || widget == nullptr || !widget->isWindow() ||
        dynamic_cast<CDlgLoading*>(CWnd::FromHandle(widget)) == nullptr) {
        return false;
    }
    shown.push_back(Shown{widget->windowTitle(),
                          widget->windowFlags().testFlag(Qt::WindowCloseButtonHint), 0, -1});
    const std::size_t index = shown.size() - 1;
    if (auto* bar = widget->findChild<QProgressBar*>()) {
        QObject::connect(bar, &QProgressBar::valueChanged, this, [this, index](int value) {
            ++shown[index].barMoves;
            shown[index].lastValue = value;
        });
    }
    return false;
}

int CloseAndRun(CWinApp& app) {
    QTimer::singleShot(0, [&app] {
        if (app.m_pMainWnd != nullptr && app.m_pMainWnd->GetSafeHwnd() != nullptr) {
            app.m_pMainWnd->GetSafeHwnd()->close();
        } else {
            QCoreApplication::quit();
        }
    });
    return app.Run();
}
