// Large real-sized files: series of 12-Mpx camera photographs (and a 24-Mpx one for the zoom),
// generated here at the start of the run, never committed. Every figure is a ratio against a
// baseline measured in the same run, beside the limit it must stay within (`limit`); run with
// --benchmark_counters_tabular=true. The viewer's windows draw what is held and repaint as
// decodes land, as on screen; `qxv thumbnail` runs in a fresh process.
//
// BM_BigFileLaunch* launch the real qxv-reader (offscreen) on each file, timed from the launch to
// its first complete layout paint as the program reports it on its test socket.
//
// QXV_BIG_BENCH_SCALE (default 1) divides the files' picture count, for a quick run.

#include "BenchFiles.h"
#include "CFileStatut.h"
#include "CViewHost.h"
#include "DecodeScheduler.h"
#include "Gdiplus.h"
#include "QxvRecords.h"
#include "QxvWriter.h"
#include "RIduzevoderOdorirOzuv.h"
#include "TileMessages.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using qxvtest::Bytes;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr std::uint64_t k292MB = 292'000'000;
constexpr std::uint64_t k1016MB = 1'016'000'000;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

qxvtest::TempDir& Dir() {
    static qxvtest::TempDir dir;
    return dir;
}

std::u16string U16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// A camera-like JPEG: noise over a gradient, so that it neither compresses to nothing nor
// takes long to make.
Bytes CameraJpeg(int width, int height, std::uint32_t seed, int quality) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 27);
            line[x] = qRgb((x * 255 / width + noise) & 0xFF, (y * 255 / height + noise) & 0xFF,
                           (128 + noise * 2) & 0xFF);
        }
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return Bytes(encoded.begin(), encoded.end());
}

int Scale() {
    const char* scale = std::getenv("QXV_BIG_BENCH_SCALE");
    return scale != nullptr ? std::max(1, std::atoi(scale)) : 1;
}

// That many tiles in a square grid, each with `perSlot` pictures taken in turn from `pictures`;
// without them (`withImages` false) the same layout with no image at all.
std::filesystem::path SaveGrid(const std::string& name, int tiles, int perSlot,
                               const std::vector<Bytes>& pictures, bool withImages,
                               int drawnOnlyFirst = 0, std::uint64_t maxBytes = 0) {
    const std::filesystem::path path = Dir() / (name + ".qxv");
    int columns = 1;
    while (columns * columns < tiles) {
        ++columns;
    }
    const int rows = (tiles + columns - 1) / columns;
    const std::string visible =
        tiles >= 64 ? "-1" : std::to_string((std::uint64_t{1} << tiles) - 1);
    qxvtest::QxvWriter writer{u"[FMS]", u"Visible=" + U16(visible)};
    std::uint64_t total = 0;
    std::size_t next = 0;
    std::vector<const Bytes*> payload; // appended to the file after the header, not copied
    for (int slot = 0; slot < tiles; ++slot) {
        const std::string i = std::to_string(slot);
        const int cx = 1000 / columns;
        const int cy = 1000 / rows;
        writer.Key(u"Pos" + U16(i), U16(std::to_string((slot % columns) * cx) + ";" +
                                        std::to_string((slot / columns) * cy) + ";" +
                                        std::to_string(cx) + ";" + std::to_string(cy)));
        writer.Key(u"Loc" + U16(i), U16(std::to_string(200 + slot % 5)));
        if (!withImages) {
            continue;
        }
        const int stored = drawnOnlyFirst > 0 ? 1 : perSlot;
        std::u16string sizes;
        for (int k = 0; k < stored; ++k) {
            const Bytes& picture = pictures[next % pictures.size()];
            // Retakes only while the file stays within its size; every tile shows a picture.
            if (k > 0 && maxBytes != 0 &&
                total + picture.size() + (tiles - slot - 1) * pictures[0].size() > maxBytes) {
                break;
            }
            ++next;
            total += picture.size();
            sizes += U16(std::to_string(picture.size())) + u";";
            payload.push_back(&picture);
        }
        writer.Key(u"ImgSize" + U16(i), sizes);
    }
    writer.Save(path);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (const Bytes* picture : payload) {
        out.write(reinterpret_cast<const char*>(picture->data()),
                  static_cast<std::streamsize>(picture->size()));
    }
    return path;
}

const std::vector<Bytes>& TwelveMegapixel() {
    static const std::vector<Bytes> pictures = [] {
        std::vector<Bytes> made;
        for (std::uint32_t k = 0; k < 3; ++k) {
            made.push_back(CameraJpeg(4000, 3000, k + 1, 90));
        }
        return made;
    }();
    return pictures;
}

struct BigFile {
    std::filesystem::path withImages;
    std::filesystem::path layoutOnly;
    std::filesystem::path drawnOnly; // the same, holding only the pictures drawn
};

// 16 tiles (292 MB) or 64 tiles (1016 MB) of up to 4 pictures each: the first picture of each
// tile is shown, the others are retakes.
const BigFile& Big(int tiles, std::uint64_t maxBytes) {
    static std::map<int, BigFile> made;
    if (const auto found = made.find(tiles); found != made.end()) {
        return found->second;
    }
    const int count = std::max(1, tiles / Scale());
    const std::string name = "big" + std::to_string(count);
    const std::uint64_t bytes = maxBytes / static_cast<std::uint64_t>(Scale());
    BigFile file{SaveGrid(name, count, 4, TwelveMegapixel(), true, 0, bytes),
                 SaveGrid(name + "-layout", count, 4, TwelveMegapixel(), false),
                 SaveGrid(name + "-drawn", count, 4, TwelveMegapixel(), true, 1)};
    return made.emplace(tiles, file).first->second;
}

struct HeldView {
    HeldView() {
        Gdiplus::Graphics::SetPendingPictures(Gdiplus::Graphics::PendingPictures::DrawHeld);
        host.Open(QString());
        host.SetViewSize(QSize(kWidth, kHeight));
    }
    ~HeldView() {
        Gdiplus::DecodeScheduler::Instance().WaitForIdle();
        Gdiplus::Graphics::SetPendingPictures(Gdiplus::Graphics::PendingPictures::Wait);
    }
    RIduzevoderOdorirOzuv& view() { return *host.View(); }
    CViewHost host;
};

// Lets events run until `done` holds; false after 30 s.
template <typename Done> bool RunEventsUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 30'000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// Lets events run until `done` holds, asleep in the event loop between them as the program's own
// loop is: a thread polling the event queue would take one of the two cores from the decoding
// workers whose landing it waits for. False after 30 s.
template <typename Done> bool SleepInEventsUntil(Done done) {
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.start(30'000);
    while (!done()) {
        if (!giveUp.isActive()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Every shown tile painted since `painted` was cleared (the layout drawn), or, with
// `pictures`, every one of them without a picture pending (the last picture drawn).
class TilePaints : public QObject {
public:
    explicit TilePaints(RIduzevoderOdorirOzuv& view) : m_view(view) {}
    void Arm() {
        m_painted.clear();
        for (CStatutImage& tile : m_view.m_aTiles) {
            tile.m_hWnd->removeEventFilter(this);
            tile.m_hWnd->installEventFilter(this);
        }
    }
    bool LayoutPainted() const {
        for (const CStatutImage& tile : m_view.m_aTiles) {
            if (tile.IsWindowVisible() && m_painted.count(tile.m_hWnd) == 0) {
                return false;
            }
        }
        return true;
    }
    bool EveryPictureDrawn() const {
        return LayoutPainted() && std::none_of(m_view.m_aTiles.begin(), m_view.m_aTiles.end(),
                                               [](const CStatutImage& tile) {
                                                   return tile.IsWindowVisible() &&
                                                          tile.IsPicturePending();
                                               });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            m_painted.insert(watched);
        }
        return false;
    }

private:
    RIduzevoderOdorirOzuv& m_view;
    std::set<QObject*> m_painted;
};

// The decode limit of a file: its shown pictures decoded at their drawn size on this thread,
// divided over the cores, plus reading the file's bytes.
double DecodeLimitSeconds(const std::filesystem::path& path, RIduzevoderOdorirOzuv& view) {
    const auto start = Clock::now();
    const Bytes file = qxvtest::ReadBytes(path);
    const auto read = Clock::now() - start;
    CFileStatut reader;
    const qxv::FileRecords records = qxv::ReadFileRecords(reader, path, file);
    Clock::duration decoding{};
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        const CStatutImage& tile = view.m_aTiles[static_cast<std::size_t>(slot)];
        const auto& spans = records.slotRecords[static_cast<std::size_t>(slot)].images;
        if (!tile.IsWindowVisible() || spans.empty()) {
            continue;
        }
        QByteArray bytes(reinterpret_cast<const char*>(file.data() + spans[0].offset),
                         static_cast<qsizetype>(spans[0].size));
        QBuffer buffer(&bytes);
        QImageReader decoder(&buffer);
        const QSize area = tile.m_hWnd->size() - QSize(2 * TILE_MARGIN, 2 * TILE_MARGIN);
        decoder.setScaledSize(decoder.size().scaled(area, Qt::KeepAspectRatio));
        const auto decodeStart = Clock::now();
        benchmark::DoNotOptimize(decoder.read());
        decoding += Clock::now() - decodeStart;
    }
    return Seconds(read) + Seconds(decoding) / std::max(1, QThread::idealThreadCount());
}

// Open to the first complete layout paint (every shown tile painted: frames, labels, badges)
// against the same for the layout without images; open to the last picture drawn against
// the decode limit.
void BigFileOpen(benchmark::State& state, int tiles, std::uint64_t maxBytes) {
    const BigFile& file = Big(tiles, maxBytes);
    HeldView held;
    TilePaints paints(held.view());
    const auto open = [&](const std::filesystem::path& path, bool toLastPicture) {
        Gdiplus::DecodeScheduler::Instance().WaitForIdle();
        Gdiplus::DecodeCache::Instance().Clear();
        paints.Arm();
        const auto start = Clock::now();
        held.host.Open(QString::fromStdString(path.string()));
        RunEventsUntil([&] { return paints.LayoutPainted(); });
        const double layout = Seconds(Clock::now() - start);
        if (toLastPicture) {
            RunEventsUntil([&] { return paints.EveryPictureDrawn(); });
        }
        return std::make_pair(layout, Seconds(Clock::now() - start));
    };
    double layoutSeconds = 0;
    double emptySeconds = 0;
    double lastSeconds = 0;
    double limitSeconds = 0;
    double drawnOnlySeconds = 0; // the same pictures shown, no retakes (no chooser buttons)
    // The first file a process opens pays for what every later one shares (fonts, the badge,
    // the loading dialog's class, and for the first JPEG the image plugin and the decoding
    // workers' threads): paid once here, not by the first side measured. The launch figure
    // (BM_BigFileLaunch*) keeps those costs.
    open(file.layoutOnly, false);
    open(file.drawnOnly, false);
    for (auto _ : state) {
        const auto [layout, last] = open(file.withImages, true);
        state.SetIterationTime(layout);
        layoutSeconds += layout;
        lastSeconds += last;
        emptySeconds += open(file.layoutOnly, false).first;
        drawnOnlySeconds += open(file.drawnOnly, false).first;
        open(file.withImages, false);
        limitSeconds += DecodeLimitSeconds(file.withImages, held.view());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(file.withImages)) / 1e6;
    state.counters["layout_ms"] = 1e3 * layoutSeconds / n;
    state.counters["layout_vs_no_images"] = layoutSeconds / emptySeconds;
    state.counters["drawn_only_layout_ms"] = 1e3 * drawnOnlySeconds / n;
    state.counters["last_picture_ms"] = 1e3 * lastSeconds / n;
    state.counters["last_vs_decode_limit"] = lastSeconds / limitSeconds;
}

// The real program launched on the file, offscreen, with its settings and runtime folder in a
// scratch folder: seconds from the launch to its first complete layout paint (every shown tile
// painted), which the program reports on its test socket with the steady clock's time (the
// same clock in both processes). Negative when it never reports.
double LaunchToLayoutPaint(const std::filesystem::path& file) {
    QTemporaryDir scratch;
    QDir(scratch.path()).mkdir("runtime");
    QFile::setPermissions(scratch.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socketPath = scratch.path() + "/runtime/layout";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", scratch.path() + "/runtime");
    environment.insert("XDG_CONFIG_HOME", scratch.path() + "/config");
    environment.insert("XDG_DATA_HOME", scratch.path() + "/data");
    environment.insert("QXV_TEST_WINDOW_QUERY_SOCKET", socketPath);
    QProcess reader;
    reader.setProcessEnvironment(environment);
    reader.setStandardOutputFile(QProcess::nullDevice());
    reader.setStandardErrorFile(QProcess::nullDevice());
    const auto launched = Clock::now();
    reader.start(QStringLiteral(QXV_READER), {QString::fromStdString(file.string())});
    QByteArray answer;
    QLocalSocket socket;
    // The socket listens once the program's application object exists; the request waits
    // in it until the program's event loop answers, after the layout's first paint.
    while (socket.state() != QLocalSocket::ConnectedState && Clock::now() - launched < 30s &&
           reader.state() != QProcess::NotRunning) {
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(100)) {
            socket.abort();
            QThread::msleep(5);
        }
    }
    if (socket.state() == QLocalSocket::ConnectedState) {
        socket.write("layout-painted\n");
        socket.flush();
        while (!answer.contains('\n') && socket.waitForReadyRead(30'000)) {
            answer += socket.readAll();
        }
    }
    reader.terminate();
    if (!reader.waitForFinished(10'000)) {
        reader.kill();
        reader.waitForFinished();
    }
    // "painted COUNT NS"
    const QList<QByteArray> fields = answer.trimmed().split(' ');
    if (fields.size() != 3 || fields[0] != "painted") {
        return -1;
    }
    const std::chrono::nanoseconds painted{fields[2].toLongLong()};
    return Seconds(Clock::time_point(painted) - launched);
}

// Launch to the first complete layout paint of each big file, against the same launch on the
// layout without images, in fresh processes.
void BigFileLaunch(benchmark::State& state, int tiles, std::uint64_t maxBytes) {
    const BigFile& file = Big(tiles, maxBytes);
    double seconds = 0;
    double emptySeconds = 0;
    LaunchToLayoutPaint(file.layoutOnly); // the program's files into the page cache
    for (auto _ : state) {
        const double launch = LaunchToLayoutPaint(file.withImages);
        const double empty = LaunchToLayoutPaint(file.layoutOnly);
        if (launch < 0 || empty < 0) {
            state.SkipWithError("qxv-reader never reported its layout painted");
            return;
        }
        state.SetIterationTime(launch);
        seconds += launch;
        emptySeconds += empty;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(file.withImages)) / 1e6;
    state.counters["launch_layout_ms"] = 1e3 * seconds / n;
    state.counters["no_images_ms"] = 1e3 * emptySeconds / n;
    state.counters["launch_vs_no_images"] = seconds / emptySeconds;
    state.counters["limit"] = 1.2;
}

void BM_BigFileLaunch292MB(benchmark::State& state) {
    BigFileLaunch(state, 16, k292MB);
}
BENCHMARK(BM_BigFileLaunch292MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BigFileLaunch1GB(benchmark::State& state) {
    BigFileLaunch(state, 64, k1016MB);
}
BENCHMARK(BM_BigFileLaunch1GB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BigFile292MB(benchmark::State& state) {
    BigFileOpen(state, 16, k292MB);
}
BENCHMARK(BM_BigFile292MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BigFile1GB(benchmark::State& state) {
    BigFileOpen(state, 64, k1016MB);
}
BENCHMARK(BM_BigFile1GB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A zoom of a tile showing a 24-Mpx picture: the first paint (the tile's decode scaled up), in
// milliseconds and against a repaint of the same tile unzoomed.
void BM_ZoomOf24Megapixels(benchmark::State& state) {
    static const std::filesystem::path path =
        SaveGrid("zoom", 4, 1, {CameraJpeg(6000, 4000, 7, 85)}, true);
    HeldView held;
    TilePaints paints(held.view());
    CStatutImage& tile = held.view().m_aTiles[0];
    double zoomSeconds = 0;
    double repaintSeconds = 0;
    for (auto _ : state) {
        Gdiplus::DecodeCache::Instance().Clear();
        held.host.Open(QString::fromStdString(path.string()));
        Gdiplus::DecodeScheduler::Instance().WaitForIdle();
        paints.Arm();
        RunEventsUntil([&] { return paints.EveryPictureDrawn(); });

        const auto repaintStart = Clock::now();
        tile.m_hWnd->repaint();
        repaintSeconds += Seconds(Clock::now() - repaintStart);

        const auto start = Clock::now();
        held.view().SendMessage(UWM_TILE_ZOOM, tile.GetDlgCtrlID(), 0);
        tile.m_hWnd->repaint();
        const auto zoomTime = Clock::now() - start;
        state.SetIterationTime(Seconds(zoomTime));
        zoomSeconds += Seconds(zoomTime);
        held.view().SendMessage(UWM_TILE_ZOOM, tile.GetDlgCtrlID(), 0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_paint_ms"] = 1e3 * zoomSeconds / n;
    state.counters["vs_unzoomed_repaint"] = zoomSeconds / repaintSeconds;
    state.counters["limit_ms"] = 50;
}
BENCHMARK(BM_ZoomOf24Megapixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The chooser of 50 12-Mpx pictures: opening to the first thumbnail drawn, in milliseconds
// and against decoding one thumbnail alone.
void BM_ChooserOfFifty12Megapixel(benchmark::State& state) {
    static const std::filesystem::path path = [] {
        std::vector<Bytes> smooth{CameraJpeg(4000, 3000, 3, 40)};
        return SaveGrid("chooser", 4, 50, smooth, true);
    }();
    HeldView held;
    held.host.Open(QString::fromStdString(path.string()));
    CStatutImage& tile = held.view().m_aTiles[0];
    CListeImages& list = held.view().m_wndChooser;
    double firstSeconds = 0;
    double aloneSeconds = 0;
    // The tile's shown picture stays decoded, as it is on screen when its button is pressed;
    // the other pictures' thumbnails are decoded again each time.
    const auto forgetThumbnails = [&tile] {
        for (int k = 1; k < TILE_MAX_IMAGES && tile.m_apImages[static_cast<std::size_t>(k)]; ++k) {
            Gdiplus::DecodeCache::Instance().Forget(
                tile.m_apImages[static_cast<std::size_t>(k)]->DecodeId());
        }
    };
    for (auto _ : state) {
        list.ShowWindow(SW_HIDE);
        Gdiplus::DecodeScheduler::Instance().WaitForIdle();
        SleepInEventsUntil([&tile] { return !tile.IsPicturePending(); });
        forgetThumbnails();
        const auto start = Clock::now();
        held.view().SendMessage(UWM_TILE_CHOOSE, tile.GetDlgCtrlID(),
                                reinterpret_cast<LPARAM>(&tile));
        const auto firstThumbnailKept = [&] {
            for (int k = 1; k < TILE_MAX_IMAGES && tile.m_apImages[static_cast<std::size_t>(k)];
                 ++k) {
                const auto id = tile.m_apImages[static_cast<std::size_t>(k)]->DecodeId();
                if (!Gdiplus::DecodeCache::Instance().FindLarger(id, QSize(1, 1)).isNull()) {
                    return true;
                }
            }
            return false;
        };
        SleepInEventsUntil(firstThumbnailKept);
        list.m_hWnd->repaint(); // the paint the landing asks for
        const auto firstTime = Clock::now() - start;
        state.SetIterationTime(Seconds(firstTime));
        firstSeconds += Seconds(firstTime);

        const Bytes file = qxvtest::ReadBytes(path);
        CFileStatut reader;
        const qxv::FileRecords records = qxv::ReadFileRecords(reader, path, file);
        const qxv::ImageSpan span = records.slotRecords[0].images[1];
        QByteArray bytes(reinterpret_cast<const char*>(file.data() + span.offset),
                         static_cast<qsizetype>(span.size));
        QBuffer buffer(&bytes);
        QImageReader decoder(&buffer);
        decoder.setScaledSize(QSize(140, 105));
        const auto aloneStart = Clock::now();
        benchmark::DoNotOptimize(decoder.read());
        aloneSeconds += Seconds(Clock::now() - aloneStart);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_thumbnail_ms"] = 1e3 * firstSeconds / n;
    state.counters["vs_one_thumbnail_alone"] = firstSeconds / aloneSeconds;
    state.counters["limit_ms"] = 100;
}
BENCHMARK(BM_ChooserOfFifty12Megapixel)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// `qxv thumbnail` of the 1 GB file in a fresh process, against the same thumbnail of a file
// holding only the pictures drawn; its resident peak.
void BM_ThumbnailOf1GB(benchmark::State& state) {
    const BigFile& file = Big(64, k1016MB);
    double seconds = 0;
    double drawnSeconds = 0;
    double peak = 0;
    for (auto _ : state) {
        const qxvbench::ChildRun run =
            qxvbench::RunChild(QXV_COMMAND, {"thumbnail", file.withImages.string(),
                                             (Dir() / "big.png").string(), "256"});
        const qxvbench::ChildRun drawn =
            qxvbench::RunChild(QXV_COMMAND, {"thumbnail", file.drawnOnly.string(),
                                             (Dir() / "drawn.png").string(), "256"});
        if (run.exitCode != 0 || drawn.exitCode != 0) {
            state.SkipWithError("qxv thumbnail failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        seconds += run.seconds;
        drawnSeconds += drawn.seconds;
        peak = std::max(peak, run.peakBytes);
    }
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(file.withImages)) / 1e6;
    state.counters["vs_drawn_only_file"] = seconds / drawnSeconds;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["limit"] = 1.5;
}
BENCHMARK(BM_ThumbnailOf1GB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
