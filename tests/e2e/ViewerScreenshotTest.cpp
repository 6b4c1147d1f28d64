// End to end: the real qxv-reader on the bundled sample, on a real X display (Xvfb). The
// screenshot must show the tiles, the labels, the text box and the background where the
// file's header puts them; the expected places come from `qxv info --json`, so the viewer and
// the command-line reader are held against each other.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// The sunken edge between the main window's border and the view.
constexpr int kClientEdge = 2;
// The tile draws its picture inside this margin.
constexpr int kTileMargin = 8;

int MulDiv(int number, int numerator, int denominator) {
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const double quotient = static_cast<double>(product) / denominator;
    return static_cast<int>(std::lround(quotient));
}

QColor FromColorRef(qint64 colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

struct Slot {
    int index = 0;
    QRect rect; // on the screen
    bool textBox = false;
    int images = 0;
    QString label;
};

struct Layout {
    QColor background;
    QRect view;
    std::vector<Slot> shown;
};

Layout ExpectedLayout(const QJsonObject& info, const QRect& view) {
    Layout layout;
    layout.view = view;
    layout.background = FromColorRef(info.value("back").toInteger());
    const quint64 visible = static_cast<quint64>(info.value("visible").toInteger());
    const quint64 text = static_cast<quint64>(info.value("ttext").toInteger());
    for (const QJsonValue& value : info.value("slots").toArray()) {
        const QJsonObject slot = value.toObject();
        const int i = slot.value("slot").toInt();
        if ((visible >> i & 1u) == 0) {
            continue;
        }
        const QJsonArray r = slot.value("rect").toArray();
        Slot s;
        s.index = i;
        s.rect = QRect(view.x() + MulDiv(r[0].toInt(), view.width(), 1000),
                       view.y() + MulDiv(r[1].toInt(), view.height(), 1000),
                       MulDiv(r[2].toInt(), view.width(), 1000),
                       MulDiv(r[3].toInt(), view.height(), 1000));
        s.textBox = (text >> i & 1u) != 0;
        s.images = static_cast<int>(slot.value("images").toArray().size());
        s.label = slot.value("label").toString();
        layout.shown.push_back(s);
    }
    return layout;
}

double ShareOf(const QImage& shot, const QRect& area, const std::function<bool(QRgb)>& test) {
    int hits = 0;
    int total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++total;
            hits += test(shot.pixel(x, y)) ? 1 : 0;
        }
    }
    return total == 0 ? 0.0 : static_cast<double>(hits) / total;
}

QJsonObject ReadInfo() {
    QProcess qxv;
    qxv.start(QStringLiteral(QXV_TOOL_PATH), {"info", "--json", QStringLiteral(QXV_SAMPLE_PATH)});
    EXPECT_TRUE(qxv.waitForFinished(30000));
    return QJsonDocument::fromJson(qxv.readAllStandardOutput()).object();
}

// Screenshots until two in a row are alike and show the view's background: the program has
// loaded the file and painted. An empty image when that does not happen in time.
QImage SettledScreenshot(QScreen* screen, const QPoint& backgroundPoint, const QColor& back) {
    QImage previous;
    for (int attempt = 0; attempt < 120; ++attempt) {
        QThread::msleep(250);
        const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        if (shot.pixelColor(backgroundPoint) == back && shot == previous) {
            return shot;
        }
        previous = shot;
    }
    return {};
}

TEST(ViewerOnXvfb, ShowsTilesLabelsTextAndBackgroundWhereTheHeaderPutsThem) {
    const QJsonObject info = ReadInfo();
    ASSERT_TRUE(info.contains("slots"));
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // No window manager runs: the maximised window covers the screen without decoration.
    const QRect view =
        screen->geometry().adjusted(kClientEdge, kClientEdge, -kClientEdge, -kClientEdge);
    const Layout layout = ExpectedLayout(info, view);
    ASSERT_FALSE(layout.shown.empty());

    QTemporaryDir home;
    QDir(home.path()).mkpath("runtime");
    QFile::setPermissions(home.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    environment.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
    reader.setProcessEnvironment(environment);
    reader.start(QStringLiteral(QXV_READER_PATH), {QStringLiteral(QXV_SAMPLE_PATH)});
    ASSERT_TRUE(reader.waitForStarted());

    // The bottom-right corner of the view: no slot of the sample covers it.
    const QPoint corner = view.bottomRight() - QPoint(3, 3);
    const QImage shot = SettledScreenshot(screen, corner, layout.background);
    reader.terminate();
    if (!reader.waitForFinished(5000)) {
        reader.kill();
        reader.waitForFinished();
    }
    ASSERT_FALSE(shot.isNull()) << "the viewer never showed its background";
    shot.save(QStringLiteral(QXV_E2E_ARTIFACTS) + "/viewer-sample.png");

    const QRgb back = layout.background.rgb();
    auto isBack = [back](QRgb pixel) {
        return (pixel & 0xFFFFFF) == (back & 0xFFFFFF);
    };
    auto isWhite = [](QRgb pixel) {
        return (pixel & 0xFFFFFF) == 0xFFFFFF;
    };

    // Everywhere between the slots: the header's background colour.
    for (int y = view.top() + 1; y < view.bottom(); y += 7) {
        for (int x = view.left() + 1; x < view.right(); x += 7) {
            bool covered = false;
            for (const Slot& s : layout.shown) {
                covered = covered || s.rect.adjusted(-1, -1, 1, 1).contains(x, y);
            }
            if (!covered) {
                ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFF, back & 0xFFFFFF) << "at " << x << "," << y;
            }
        }
    }

    for (const Slot& s : layout.shown) {
        SCOPED_TRACE("slot " + std::to_string(s.index));
        const QRect picture = s.rect.adjusted(kTileMargin, kTileMargin, -kTileMargin, -kTileMargin);
        if (s.textBox) {
            // A light edit box with a little dark text.
            EXPECT_GT(
                ShareOf(shot, s.rect.adjusted(3, 3, -3, -3), [](QRgb p) { return qGray(p) > 220; }),
                0.7);
            EXPECT_GT(
                ShareOf(shot, s.rect.adjusted(3, 3, -3, -3), [](QRgb p) { return qGray(p) < 100; }),
                0.002);
            continue;
        }
        // The tile's own margin is painted with the background colour (left of the chooser
        // button, which sits in the top-right corner).
        EXPECT_GT(ShareOf(shot, QRect(s.rect.left(), s.rect.top(), s.rect.width() - 30, 3), isBack),
                  0.9);
        if (s.images == 0) {
            EXPECT_GT(ShareOf(shot, picture, isBack), 0.95) << "an empty tile shows nothing";
            continue;
        }
        EXPECT_GT(ShareOf(shot, picture, [isBack](QRgb p) { return !isBack(p); }), 0.3)
            << "no picture in the tile";
        // The label: a white box in the upper right quarter, at the picture's top edge.
        const QRect labelBand(picture.center().x(), picture.top(), picture.width() / 2,
                              picture.height() / 2);
        // At least half the area of a short bold label ("13-12", about 40 x 14 pixels).
        const double whitePixels =
            ShareOf(shot, labelBand, isWhite) * labelBand.width() * labelBand.height();
        EXPECT_GT(whitePixels, 150.0) << "no label box";
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
