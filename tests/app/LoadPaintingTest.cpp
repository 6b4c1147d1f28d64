// What the user sees while a file loads, through the program's own start-up and opening. The
// load lets no message through, yet the loading dialog is on screen with its bar moving step
// by step, and the main window, once shown, is painted, never an unpainted (black) box. The
// pixels are read back from the window system from inside each step of the bar: the offscreen
// platform's backing stores in-process, the X server's screen when this runs on Xvfb. A load
// quicker than the screen's refresh draws the bar at the screen's pace, not at every step.

#include "AppTestSupport.h"
#include "CDlgLoading.h"
#include "CFrameWnd.h"
#include "CView.h"
#include "MulDiv.h"
#include "QxvWriter.h"
#include "WindowSystemPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QColor kBackground(40, 90, 150);

// Share of the pixels of the image, outside `except`, that are black: what an unpainted window
// shows.
double BlackShare(const QImage& image, const QRect& except = QRect()) {
    qint64 black = 0;
    qint64 counted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (except.contains(x, y)) {
                continue;
            }
            ++counted;
            black += (image.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
        }
    }
    return counted == 0 ? 1.0 : static_cast<double>(black) / static_cast<double>(counted);
}

bool IsLoadingDialog(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget != nullptr && widget->isWindow() &&
           dynamic_cast<CDlgLoading*>(CWnd::FromHandle(widget)) != nullptr;
}

// Calls back from inside every step of every loading dialog's bar, with the dialog's window
// and the bar's new value: the screen then still shows the previous step. Each step then
// takes longer than a refresh of the screen, as in a load slow enough for the bar to matter,
// so every step is drawn.
class StepWatch : public QObject {
public:
    using Callback = std::function<void(QWidget* dialog, QProgressBar* bar, int value)>;
    explicit StepWatch(Callback callback) : m_callback(std::move(callback)) {
        qApp->installEventFilter(this);
    }
    ~StepWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !IsLoadingDialog(watched)) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (auto* bar = widget->findChild<QProgressBar*>()) {
            QObject::connect(bar, &QProgressBar::valueChanged, this,
                             [this, widget, bar](int value) {
                                 m_callback(widget, bar, value);
                                 QThread::msleep(WindowSystemPump::kRefreshIntervalMs + 2);
                             });
        }
        return false;
    }

private:
    Callback m_callback;
};

// How often the loading dialogs' bars are drawn, and how long the dialogs are shown.
class BarPaintCount : public QObject {
public:
    BarPaintCount() { qApp->installEventFilter(this); }
    ~BarPaintCount() override { qApp->removeEventFilter(this); }
    int paints = 0;
    qint64 shownMs = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<QProgressBar*>(watched) != nullptr &&
            IsLoadingDialog(static_cast<QWidget*>(watched)->window())) {
            ++paints;
        } else if (event->type() == QEvent::Show && IsLoadingDialog(watched)) {
            m_shown.start();
        } else if (event->type() == QEvent::Hide && IsLoadingDialog(watched) && m_shown.isValid()) {
            shownMs += m_shown.elapsed();
        }
        return false;
    }

private:
    QElapsedTimer m_shown;
};

// The bar as the screen shows it, by step: how many columns of its middle row differ from the
// empty bar the first step found on screen.
struct BarOnScreen {
    std::vector<QRgb> emptyRow;
    std::vector<int> filledColumns; // by the value the screen shows
    std::vector<double> dialogBlackShare;
    std::vector<double> mainWindowBlackShare;
    int width = 0;

    void Record(QWidget* dialog, QProgressBar* bar, int value, QWidget* mainWindow) {
        const QImage shown = OnScreen(dialog);
        dialogBlackShare.push_back(BlackShare(shown));
        if (mainWindow != nullptr && mainWindow->isVisible()) {
            // The dialog covers part of the main window; the rest must show the view.
            const QRect dialogThere(mainWindow->mapFromGlobal(dialog->frameGeometry().topLeft()),
                                    dialog->frameGeometry().size());
            mainWindowBlackShare.push_back(BlackShare(OnScreen(mainWindow), dialogThere));
        }
        if (shown.isNull() || value < 1) {
            return;
        }
        const QRect area = bar->geometry();
        width = area.width();
        std::vector<QRgb> row;
        for (int x = area.left(); x <= area.right(); ++x) {
            row.push_back(shown.pixel(x, area.center().y()));
        }
        if (value == 1) {
            emptyRow = row;
        }
        int filled = 0;
        for (std::size_t i = 0; i < row.size() && i < emptyRow.size(); ++i) {
            filled += row[i] != emptyRow[i] ? 1 : 0;
        }
        filledColumns.resize(static_cast<std::size_t>(value));
        filledColumns[static_cast<std::size_t>(value - 1)] = filled;
    }
};

class LoadPainting : public testing::Test {
protected:
    void SetUp() override {
        std::vector<PlacedTile> tiles;
        for (int slot = 0; slot < 8; ++slot) {
            tiles.push_back({slot, 20 + slot * 120, 100, 100, 300, {QColor(200, 30 * slot, 60)}});
        }
        WriteTileLayout(first, tiles, -1, kBackground);
        WriteTileLayout(second, tiles, -1, kBackground);
    }
    void TearDown() override {
        if (app && app->m_pMainWnd != nullptr) {
            CloseAndRun(*app);
        }
        app.reset();
    }
    QWidget* MainWindow() const {
        return app && app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
    }

    static void ExpectTheBarAdvancedOnScreen(const BarOnScreen& bar) {
        ASSERT_EQ(bar.dialogBlackShare.size(), 64u) << "one step per slot";
        for (std::size_t step = 0; step < bar.dialogBlackShare.size(); ++step) {
            ASSERT_LT(bar.dialogBlackShare[step], 0.05)
                << "the dialog is not painted on screen at step " << step + 1;
        }
        ASSERT_EQ(bar.filledColumns.size(), 63u);
        ASSERT_GT(bar.width, 100);
        // Shown while stepping: 0, then a quarter, half and nearly all of the 0 to 63 range.
        EXPECT_EQ(bar.filledColumns[0], 0);
        EXPECT_NEAR(bar.filledColumns[16], bar.width / 4, bar.width / 10);
        EXPECT_NEAR(bar.filledColumns[32], bar.width / 2, bar.width / 10);
        EXPECT_GT(bar.filledColumns[62], bar.width * 9 / 10);
        for (std::size_t value = 1; value < bar.filledColumns.size(); ++value) {
            EXPECT_GE(bar.filledColumns[value], bar.filledColumns[value - 1])
                << "the bar went back at " << value;
        }
    }

    qxvtest::TempDir dir;
    std::filesystem::path first = dir / "first.QXV";
    std::filesystem::path second = dir / "second.QXV";
    MessageCapture messages;
    std::unique_ptr<TestApp> app;
};

TEST_F(LoadPainting, AtStartTheDialogShowsTheBarMovingAndTheMainWindowIsPaintedOnceShown) {
    BarOnScreen bar;
    StepWatch watch([&](QWidget* dialog, QProgressBar* progress, int value) {
        bar.Record(dialog, progress, value, MainWindow());
    });
    app = std::make_unique<TestApp>(QStringList{QString::fromStdString(first.string())});
    ASSERT_TRUE(app->InitInstance());
    ExpectTheBarAdvancedOnScreen(bar);
    EXPECT_TRUE(bar.mainWindowBlackShare.empty()) << "the main window was shown before the load";

    // Start-up is over and no event has run yet: the main window is on screen, painted.
    const QImage shown = OnScreen(MainWindow());
    ASSERT_FALSE(shown.isNull()) << "the main window was never painted";
    EXPECT_LT(BlackShare(shown), 0.05);
    const QPoint background = MainWindow()->rect().center() + QPoint(0, shown.height() / 3);
    EXPECT_EQ(QColor(shown.pixel(background)).name(), kBackground.name());
}

TEST_F(LoadPainting, InARunningViewerTheDialogShowsTheBarMovingOverThePaintedMainWindow) {
    app = std::make_unique<TestApp>(QStringList{QString::fromStdString(first.string())});
    ASSERT_TRUE(app->InitInstance());
    QCoreApplication::processEvents();

    BarOnScreen bar;
    StepWatch watch([&](QWidget* dialog, QProgressBar* progress, int value) {
        bar.Record(dialog, progress, value, MainWindow());
    });
    ASSERT_NE(app->OpenDocumentFile(QString::fromStdString(second.string())), nullptr);
    ExpectTheBarAdvancedOnScreen(bar);
    ASSERT_EQ(bar.mainWindowBlackShare.size(), 64u);
    for (std::size_t step = 0; step < bar.mainWindowBlackShare.size(); ++step) {
        ASSERT_LT(bar.mainWindowBlackShare[step], 0.05)
            << "the main window shows unpainted areas at step " << step + 1;
    }
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(LoadPainting, AQuickLoadDrawsTheBarAtTheScreensPaceNotAtEveryStep) {
    app = std::make_unique<TestApp>(QStringList{QString::fromStdString(first.string())});
    ASSERT_TRUE(app->InitInstance());
    QCoreApplication::processEvents();

    BarPaintCount bar;
    ASSERT_NE(app->OpenDocumentFile(QString::fromStdString(second.string())), nullptr);
    // The dialog's first paint, then one drawing per refresh interval at most, and the end;
    // a pending paint may run once more. Drawing the bar whenever its
    // look changed painted it 35 times for these 64 steps.
    const qint64 refreshes = bar.shownMs / WindowSystemPump::kRefreshIntervalMs;
    EXPECT_GE(bar.paints, 2);
    EXPECT_LE(bar.paints, refreshes + 4) << "shown for " << bar.shownMs << " ms";
    EXPECT_LT(bar.paints, 32);
}

// While a load runs only the loading dialog paints: the main window, resized meanwhile by the
// window system (twice here), keeps its size and what it shows until the load is over, then
// takes its last size once, laid out for it.
class MainWindowEvents : public QObject {
public:
    explicit MainWindowEvents(QWidget* mainWindow) : m_main(mainWindow) {
        qApp->installEventFilter(this);
    }
    ~MainWindowEvents() override { qApp->removeEventFilter(this); }
    bool loading = false;
    int paintsWhileLoading = 0;
    int resizesWhileLoading = 0;
    int resizesAfter = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != m_main) {
            return false;
        }
        if (event->type() == QEvent::Paint && loading) {
            ++paintsWhileLoading;
        } else if (event->type() == QEvent::Resize && widget == m_main) {
            ++(loading ? resizesWhileLoading : resizesAfter);
        }
        return false;
    }

private:
    QWidget* m_main;
};

TEST_F(LoadPainting, AMainWindowResizedDuringALoadWaitsAndTakesItsLastSizeOnceAfterIt) {
    app = std::make_unique<TestApp>(QStringList{QString::fromStdString(first.string())});
    ASSERT_TRUE(app->InitInstance());
    QCoreApplication::processEvents();
    QWidget* main = MainWindow();
    main->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    const QSize last = main->size() - QSize(120, 90);

    MainWindowEvents events(main);
    StepWatch watch([&](QWidget*, QProgressBar*, int value) {
        events.loading = true;
        // The window system's resizes arrive while the load lets it run (between steps).
        if (value == 10 || value == 20) {
            const QSize size = value == 10 ? last + QSize(60, 40) : last;
            QMetaObject::invokeMethod(
                main, [main, size] { main->resize(size); }, Qt::QueuedConnection);
        }
        if (value == 63) {
            events.loading = false;
        }
    });
    ASSERT_NE(app->OpenDocumentFile(QString::fromStdString(second.string())), nullptr);
    events.loading = false;
    EXPECT_EQ(events.paintsWhileLoading, 0);
    EXPECT_EQ(events.resizesWhileLoading, 0);

    QElapsedTimer waited;
    waited.start();
    while (main->size() != last && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(main->size(), last);
    EXPECT_GE(events.resizesAfter, 1);
    // The view, laid out for the last size: its first tile's rectangle follows the new width.
    CWnd* view = static_cast<CFrameWnd*>(app->m_pMainWnd)->GetActiveView();
    ASSERT_NE(view, nullptr);
    const CWnd* tile = view->GetDlgItem(1000);
    ASSERT_NE(tile, nullptr);
    CRect rcView;
    view->GetClientRect(&rcView);
    CRect rcTile;
    tile->GetWindowRect(&rcTile);
    EXPECT_EQ(rcTile.Width(), MulDiv(100, rcView.Width(), 1000));
}

} // namespace
