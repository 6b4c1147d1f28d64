// A tile's first paint of a large JPEG at the size shown, against decoding the same bytes
// with Qt alone (scaled, and at full size), and a repaint at the same size. Every figure is a
// ratio against a baseline measured in the same run; run with --benchmark_counters_tabular.

#include "CStatutImage.h"
#include "Gdiplus.h"
#include "QxvWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// The thread's own CPU time: other processes on a shared machine do not inflate it, so the
// ratios between paths measured in one run stay meaningful. Decoding and painting run on this
// thread only.
struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static time_point now() {
        timespec cpuTime{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuTime);
        return time_point(std::chrono::seconds(cpuTime.tv_sec) +
                          std::chrono::nanoseconds(cpuTime.tv_nsec));
    }
};
using Clock = ThreadCpuClock;

const QSize kStoredSize(3000, 2000);
const QSize kShownSize(300, 200);
// The tile whose picture area (inside its 8-pixel margin) is the size shown.
const QSize kTileSize = kShownSize + QSize(2 * TILE_MARGIN, 2 * TILE_MARGIN);

// A grey radiograph-like picture (teeth over bone, film grain), as sensors store them.
QByteArray RadiographJpeg() {
    const qxvtest::Bytes bytes =
        qxvtest::MakeRadiographJpeg(kStoredSize.width(), kStoredSize.height(), 1124, 8, true);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// A colour photograph-like picture: smooth shading with a little noise (an intra-oral camera
// shot rather than a radiograph).
QByteArray ColourJpeg() {
    QImage image(kStoredSize, QImage::Format_RGB32);
    QRandomGenerator random(1125);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = static_cast<int>(random.bounded(6));
            line[x] =
                qRgb(120 + x * 100 / image.width() + noise, 60 + y * 120 / image.height() + noise,
                     90 + (x + y) * 60 / (image.width() + image.height()) + noise);
        }
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return data;
}

enum Picture { kRadiograph = 0, kColour = 1 };

QByteArray PictureJpeg(std::int64_t picture) {
    return picture == kColour ? ColourJpeg() : RadiographJpeg();
}

SharedBytes Shared(const QByteArray& data) {
    return SharedBytes(std::make_shared<SharedBytes::Buffer>(data.begin(), data.end()));
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Qt alone: decode the bytes, at a reduced size when one is given.
QImage BareDecode(const QByteArray& bytes, QSize scaledSize = QSize()) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    if (scaledSize.isValid()) {
        reader.setScaledSize(scaledSize);
    }
    return reader.read();
}

// A tile as the view has it, painted off screen.
class TileBench {
public:
    TileBench() {
        m_parent.CreateEx(0, QString(), QString(), 0, CRect(0, 0, 400, 300), nullptr, 0);
        m_tile.Create(QString(), QString(), 0x54000000,
                      CRect(0, 0, kTileSize.width(), kTileSize.height()), &m_parent, 1000);
        m_tile.m_btnChooser.ShowWindow(SW_HIDE);
        m_tile.m_strLabel = QStringLiteral("Quadrant 3");
        m_target.fill(Qt::black);
    }

    void Show(std::shared_ptr<Gdiplus::Image> image) { m_tile.m_apImages[0] = std::move(image); }
    void Paint() {
        m_tile.m_hWnd->render(&m_target);
        benchmark::DoNotOptimize(m_target.constBits());
    }

private:
    CWnd m_parent;
    CStatutImage m_tile;
    QImage m_target{kTileSize, QImage::Format_ARGB32_Premultiplied};
};

Gdiplus::DecodeCache& Cache() {
    return Gdiplus::DecodeCache::Instance();
}

void BM_TileFirstPaint(benchmark::State& state) {
    const QByteArray jpeg = PictureJpeg(state.range(0));
    const SharedBytes bytes = Shared(jpeg);
    TileBench bench;
    double tileSeconds = 0;
    double scaledSeconds = 0;
    double fullSeconds = 0;
    std::uint64_t decodes = 0;
    std::size_t keptBytes = 0;
    std::size_t fullBytes = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(BareDecode(jpeg, kShownSize).constBits());
        scaledSeconds += Seconds(Clock::now() - start);

        start = Clock::now();
        const QImage full = BareDecode(jpeg);
        fullSeconds += Seconds(Clock::now() - start);
        fullBytes = static_cast<std::size_t>(full.sizeInBytes());

        // A new image each time: nothing decoded is kept from the last round.
        const std::uint64_t before = Cache().GetCounters().decodes;
        start = Clock::now();
        bench.Show(std::make_shared<Gdiplus::Image>(bytes));
        bench.Paint();
        const double seconds = Seconds(Clock::now() - start);
        tileSeconds += seconds;
        state.SetIterationTime(seconds);
        decodes += Cache().GetCounters().decodes - before;
        keptBytes = Cache().BytesInUse();
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["vs_scaled_decode"] = tileSeconds / scaledSeconds;  // target <= 1.3
    state.counters["full_decode_vs_tile"] = fullSeconds / tileSeconds; // target >= 2
    state.counters["decodes_per_paint"] = static_cast<double>(decodes) / rounds;
    state.counters["kept_vs_full_bytes"] =
        static_cast<double>(keptBytes) / static_cast<double>(fullBytes);
}
BENCHMARK(BM_TileFirstPaint)
    ->ArgName("colour")
    ->Arg(kRadiograph)
    ->Arg(kColour)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_TileRepaintSameSize(benchmark::State& state) {
    const QByteArray jpeg = RadiographJpeg();
    TileBench bench;
    bench.Show(std::make_shared<Gdiplus::Image>(Shared(jpeg)));
    bench.Paint();

    // The baseline: the cheapest decode Qt offers for this size.
    constexpr int kBaselineRounds = 5;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kBaselineRounds; ++i) {
        benchmark::DoNotOptimize(BareDecode(jpeg, kShownSize).constBits());
    }
    const double scaledSeconds = Seconds(Clock::now() - start) / kBaselineRounds;

    const std::uint64_t before = Cache().GetCounters().decodes;
    double repaintSeconds = 0;
    for (auto _ : state) {
        start = Clock::now();
        bench.Paint();
        const double seconds = Seconds(Clock::now() - start);
        repaintSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["decodes_per_repaint"] =
        static_cast<double>(Cache().GetCounters().decodes - before) / rounds; // target 0
    state.counters["vs_scaled_decode"] = repaintSeconds / rounds / scaledSeconds;
}
BENCHMARK(BM_TileRepaintSameSize)->UseManualTime()->Unit(benchmark::kMillisecond);

// Thumbnails of pictures already shown in their tiles, as the chooser list draws them.
void BM_ThumbnailsOfShownPictures(benchmark::State& state) {
    constexpr int kPictures = 8;
    const QSize thumbnail(60, 40);
    const QByteArray jpeg = RadiographJpeg();
    const SharedBytes bytes = Shared(jpeg);
    QImage target(thumbnail, QImage::Format_ARGB32_Premultiplied);
    double thumbnailSeconds = 0;
    double scaledSeconds = 0;
    std::uint64_t decodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<Gdiplus::Image>> pictures;
        TileBench bench;
        for (int i = 0; i < kPictures; ++i) {
            pictures.push_back(std::make_shared<Gdiplus::Image>(bytes));
            bench.Show(pictures.back());
            bench.Paint();
        }
        state.ResumeTiming();

        const std::uint64_t before = Cache().GetCounters().decodes;
        Clock::time_point start = Clock::now();
        QPainter painter(&target);
        for (const auto& picture : pictures) {
            Gdiplus::Graphics graphics(&painter);
            graphics.DrawImage(picture.get(), Gdiplus::RectF(0, 0, 60, 40));
        }
        painter.end();
        const double seconds = Seconds(Clock::now() - start);
        thumbnailSeconds += seconds;
        state.SetIterationTime(seconds);
        decodes += Cache().GetCounters().decodes - before;

        start = Clock::now();
        for (int i = 0; i < kPictures; ++i) {
            benchmark::DoNotOptimize(BareDecode(jpeg, thumbnail).constBits());
        }
        scaledSeconds += Seconds(Clock::now() - start);
    }
    state.counters["vs_scaled_decodes"] = thumbnailSeconds / scaledSeconds;
    state.counters["decodes_per_thumbnail"] =
        static_cast<double>(decodes) / static_cast<double>(state.iterations() * kPictures);
}
BENCHMARK(BM_ThumbnailsOfShownPictures)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
