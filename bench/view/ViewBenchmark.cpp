// Opening files in the view and opening the chooser, each against the least work that shows
// the same pictures on one core: decoding only the images shown, at the size shown, one
// after the other, with Qt alone. Every figure is a ratio against that baseline, measured in
// the same run, beside the limit it must stay within (`limit`, with `cores` the machine's
// core count); run with --benchmark_counters_tabular. The peak memory of an open is measured
// in a fresh process (the real `qxv render`), not in this one, which holds its fixtures.

#include "BenchFiles.h"
#include "CFileStatut.h"
#include "CViewHost.h"
#include "DecodeScheduler.h"
#include "Gdiplus.h"
#include "QxvRecords.h"
#include "QxvWriter.h"
#include "RIduzevoderOdorirOzuv.h"
#include "TileMessages.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QThread>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::filesystem::path SamplePath() {
    return std::filesystem::path(QXV_SAMPLE);
}

using qxvbench::StressPath;

// The view as the program makes it (its document template), its client area kWidth x kHeight.
struct OpenView {
    OpenView() {
        host.Open(QString());
        host.SetViewSize(QSize(kWidth, kHeight));
    }
    void Open(const std::filesystem::path& path) {
        host.Open(QString::fromStdString(path.string()));
        QCoreApplication::sendPostedEvents();
    }
    RIduzevoderOdorirOzuv& view() { return *host.View(); }

    CViewHost host;
};

// Counts the paints of the shown tiles' windows, to tell when the first paint that follows an
// open (the window system's, as on screen) has drawn every one of them.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(RIduzevoderOdorirOzuv& view) {
        for (CStatutImage& tile : view.m_aTiles) {
            if (tile.IsWindowVisible()) {
                m_painted[tile.m_hWnd] = false;
                tile.m_hWnd->installEventFilter(this);
            }
        }
    }
    void Reset() {
        for (auto& [window, painted] : m_painted) {
            painted = false;
        }
    }
    // Lets the events through until every shown tile has painted; false after 10 s.
    bool WaitForEveryTile() {
        QElapsedTimer waited;
        waited.start();
        while (!AllPainted()) {
            if (waited.elapsed() > 10'000) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            m_painted[watched] = true;
        }
        return false;
    }

private:
    bool AllPainted() const {
        return std::all_of(m_painted.begin(), m_painted.end(),
                           [](const auto& entry) { return entry.second; });
    }
    std::map<QObject*, bool> m_painted;
};

// The shown images' bytes, cut from the file with the loader's own walk, and their sizes.
struct ShownImage {
    QByteArray bytes;
    QSize shown;
};

std::vector<ShownImage> ShownImages(const std::filesystem::path& path,
                                    RIduzevoderOdorirOzuv& view) {
    const qxvtest::Bytes file = qxvtest::ReadBytes(path);
    CFileStatut reader;
    const qxv::FileRecords records = qxv::ReadFileRecords(reader, path, file);
    std::vector<ShownImage> shown;
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        const CStatutImage& tile = view.m_aTiles[static_cast<std::size_t>(slot)];
        const auto& spans = records.slotRecords[static_cast<std::size_t>(slot)].images;
        if (!tile.IsWindowVisible() || spans.empty()) {
            continue;
        }
        const qxv::ImageSpan span = spans[static_cast<std::size_t>(tile.m_nCurrent)];
        const auto& image = tile.m_apImages[static_cast<std::size_t>(tile.m_nCurrent)];
        const QSize area = tile.m_hWnd->size() - QSize(2 * TILE_MARGIN, 2 * TILE_MARGIN);
        const QSize stored(static_cast<int>(image->GetWidth()),
                           static_cast<int>(image->GetHeight()));
        shown.push_back({QByteArray(reinterpret_cast<const char*>(file.data() + span.offset),
                                    static_cast<qsizetype>(span.size)),
                         stored.scaled(area, Qt::KeepAspectRatio)});
    }
    return shown;
}

Clock::duration DecodeAlone(const std::vector<ShownImage>& images) {
    const auto start = Clock::now();
    for (const ShownImage& image : images) {
        QByteArray bytes = image.bytes;
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setScaledSize(image.shown);
        benchmark::DoNotOptimize(reader.read());
    }
    return Clock::now() - start;
}

// Resident peak of a fresh process that opens and paints the stress file (`qxv render`, the
// view as the program hosts it), against 1.3 x the file's size + 150 MB. The file is made
// first, by this process; the child only opens it.
void BM_StressPeakMemory(benchmark::State& state) {
    const std::filesystem::path& path = StressPath();
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
    const qxvtest::TempDir dir;
    double peak = 0;
    for (auto _ : state) {
        const qxvbench::ChildRun run = qxvbench::RunChild(
            QXV_COMMAND, {"render", path.string(), (dir / "stress.png").string()});
        if (run.exitCode != 0) {
            state.SkipWithError("qxv render failed");
            return;
        }
        peak = std::max(peak, run.peakBytes);
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_vs_budget"] = peak / (1.3 * fileBytes + 150e6);
    state.counters["limit"] = 1.0;
}
BENCHMARK(BM_StressPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Open and first paint, cold (nothing decoded yet), against the serial baseline: decoding
// the shown images one after the other on this thread at their shown size, after reading the
// file when withFileRead (the baseline of a file whose reading is a large share of the open).
// The open ends when the paint the window system asks for once the file is shown has drawn
// every shown tile; a second paint (a grab) would count the drawing twice.
void OpenAndPaint(benchmark::State& state, const std::filesystem::path& path, bool withFileRead,
                  double limit) {
    OpenView open;
    open.Open(path);
    const std::vector<ShownImage> shown = ShownImages(path, open.view());
    FirstPaintWatch firstPaint(open.view());
    double viewSeconds = 0;
    double baselineSeconds = 0;
    double decodes = 0;
    for (auto _ : state) {
        Gdiplus::DecodeScheduler::Instance().WaitForIdle();
        Gdiplus::DecodeCache::Instance().Clear();
        const auto decodesBefore = Gdiplus::DecodeCache::Instance().GetCounters().decodes;
        firstPaint.Reset();
        const auto start = Clock::now();
        open.Open(path);
        if (!firstPaint.WaitForEveryTile()) {
            state.SkipWithError("the open was not followed by a paint of every shown tile");
            return;
        }
        const auto viewTime = Clock::now() - start;
        Gdiplus::DecodeScheduler::Instance().WaitForIdle();
        decodes += static_cast<double>(Gdiplus::DecodeCache::Instance().GetCounters().decodes -
                                       decodesBefore);
        state.SetIterationTime(Seconds(viewTime));
        viewSeconds += Seconds(viewTime);

        const auto baselineStart = Clock::now();
        if (withFileRead) {
            benchmark::DoNotOptimize(qxvtest::ReadBytes(path));
        }
        DecodeAlone(shown);
        baselineSeconds += Seconds(Clock::now() - baselineStart);
    }
    state.counters["shown_images"] = static_cast<double>(shown.size());
    state.counters["decodes_per_open"] = decodes / static_cast<double>(state.iterations());
    state.counters["cores"] = QThread::idealThreadCount();
    state.counters["vs_serial_baseline"] = viewSeconds / baselineSeconds;
    state.counters["limit"] = limit;
}

// The bundled full-mouth series: faster than a perfect one-core decoder.
void BM_OpenAndPaintSample(benchmark::State& state) {
    OpenAndPaint(state, SamplePath(), false, 0.75);
}
BENCHMARK(BM_OpenAndPaintSample)->UseManualTime()->Unit(benchmark::kMillisecond);

// The stress file: reading 100 MB is part of the work, on both sides.
void BM_OpenAndPaintStress(benchmark::State& state) {
    OpenAndPaint(state, StressPath(), true, 1.5);
}
BENCHMARK(BM_OpenAndPaintStress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The chooser of a 50-image tile, cold, against decoding the thumbnails it shows alone at
// their size; then a reopening, which decodes nothing.
void BM_ChooserOfFiftyImages(benchmark::State& state) {
    OpenView open;
    const std::filesystem::path& path = StressPath();
    open.Open(path);
    CStatutImage& tile = open.view().m_aTiles[0];
    CListeImages& list = open.view().m_wndChooser;
    const qxvtest::Bytes file = qxvtest::ReadBytes(path);
    CFileStatut reader;
    const qxv::FileRecords records = qxv::ReadFileRecords(reader, path, file);
    double viewSeconds = 0;
    double aloneSeconds = 0;
    double reopenDecodes = 0;
    int visibleItems = 0;
    for (auto _ : state) {
        list.ShowWindow(SW_HIDE);
        Gdiplus::DecodeScheduler::Instance().WaitForIdle();
        Gdiplus::DecodeCache::Instance().Clear();
        const auto start = Clock::now();
        open.view().SendMessage(UWM_TILE_CHOOSE, tile.GetDlgCtrlID(),
                                reinterpret_cast<LPARAM>(&tile));
        benchmark::DoNotOptimize(list.m_hWnd->grab());
        const auto viewTime = Clock::now() - start;
        state.SetIterationTime(Seconds(viewTime));
        viewSeconds += Seconds(viewTime);

        // The thumbnails on screen, decoded alone at the thumbnail size.
        const auto* area = static_cast<QAbstractScrollArea*>(list.m_hWnd);
        const int item = std::max(1, list.GetItemHeight(0));
        visibleItems = std::min(list.GetCount(), (area->viewport()->height() + item - 1) / item);
        std::vector<ShownImage> thumbnails;
        for (int k = 0; k < visibleItems; ++k) {
            const qxv::ImageSpan span = records.slotRecords[0].images[static_cast<std::size_t>(k)];
            const QSize stored(
                static_cast<int>(tile.m_apImages[static_cast<std::size_t>(k)]->GetWidth()),
                static_cast<int>(tile.m_apImages[static_cast<std::size_t>(k)]->GetHeight()));
            thumbnails.push_back(
                {QByteArray(reinterpret_cast<const char*>(file.data() + span.offset),
                            static_cast<qsizetype>(span.size)),
                 stored.scaled(QSize(item - 6, item - 6), Qt::KeepAspectRatio)});
        }
        aloneSeconds += Seconds(DecodeAlone(thumbnails));

        // Closing and reopening the same list decodes nothing again.
        open.view().SendMessage(UWM_TILE_CHOOSE, tile.GetDlgCtrlID(),
                                reinterpret_cast<LPARAM>(&tile));
        const auto before = Gdiplus::DecodeCache::Instance().GetCounters().decodes;
        open.view().SendMessage(UWM_TILE_CHOOSE, tile.GetDlgCtrlID(),
                                reinterpret_cast<LPARAM>(&tile));
        benchmark::DoNotOptimize(list.m_hWnd->grab());
        reopenDecodes +=
            static_cast<double>(Gdiplus::DecodeCache::Instance().GetCounters().decodes - before);
    }
    state.counters["visible_thumbnails"] = visibleItems;
    state.counters["vs_decode_thumbnails_alone"] = viewSeconds / aloneSeconds;
    state.counters["decodes_on_reopen"] = reopenDecodes / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChooserOfFiftyImages)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
