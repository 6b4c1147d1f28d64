// The real qxv-reader under openbox on Xvfb, closed by the window manager while it loads a
// file of large pictures: the file comes as an open request (as from the desktop), the
// load is made to last (QXV_TEST_SLOW_LOAD_MS) and its pictures are never decoded
// (QXV_TEST_HOLD_DECODES). The close goes to the main window while the loading dialog is on
// the screen; the program must finish the load, then exit with status 0 at once, without
// waiting for any picture and without a crash.

#include "CShellOpenClient.h"
#include "ManagedScreen.h"
#include "QxvWriter.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each of the 64 slots a load fills takes this long more: a load of about 3 s.
constexpr int kSlowLoadStepMs = 50;
// How soon after the load ends the program must be gone.
constexpr int kExitAfterLoadMs = 3000;
constexpr char kLoadingTitle[] = "^QXV-Reader$";

std::u16string U16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

qxvtest::Bytes LargeJpeg(int seed) {
    QImage image(3000, 2000, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 90) % 360, 200, 220));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 60));
    painter.drawLine(0, 0, 3000, 2000);
    painter.end();
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return qxvtest::Bytes(encoded.begin(), encoded.end());
}

// Four tiles of one large picture each in a 2 x 2 grid.
std::filesystem::path SaveLargePictureFile(const std::filesystem::path& dir) {
    qxvtest::QxvWriter writer{u"[FMS]", u"Visible=15"};
    const char* positions[] = {"0;0;500;500", "500;0;500;500", "0;500;500;500", "500;500;500;500"};
    std::vector<qxvtest::Bytes> pictures;
    for (int slot = 0; slot < 4; ++slot) {
        const std::u16string i = U16(std::to_string(slot));
        pictures.push_back(LargeJpeg(slot));
        writer.Key(u"Pos" + i, U16(positions[slot]));
        writer.Key(u"ImgSize" + i, U16(std::to_string(pictures.back().size())));
    }
    for (const qxvtest::Bytes& picture : pictures) {
        writer.Payload(picture);
    }
    const std::filesystem::path path = dir / "large.qxv";
    writer.Save(path);
    return path;
}

// The loading dialog's window on the screen, empty when none is shown.
QString ShownLoadingDialog() {
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", kLoadingTitle});
    search.waitForFinished(5000);
    return QString::fromLatin1(search.readAllStandardOutput()).trimmed().section('\n', 0, 0);
}

TEST(CloseDuringLoad, TheProgramExitsAsSoonAsTheLoadEndsWithoutWaitingForPictures) {
    const qxvtest::TempDir dir;
    const std::filesystem::path file = SaveLargePictureFile(dir.path());
    WindowManager windowManager;
    ASSERT_TRUE(windowManager.Running()) << "openbox did not start";
    ManagedViewer viewer(
        {}, {},
        {"QXV_TEST_HOLD_DECODES=1", "QXV_TEST_SLOW_LOAD_MS=" + QString::number(kSlowLoadStepMs)});
    ASSERT_TRUE(viewer.Started());
    const std::optional<QJsonObject> main =
        viewer.WaitForShownWindow([](const QJsonObject& window) {
            return window["title"].toString().startsWith("QXV-Reader - ");
        });
    ASSERT_TRUE(main.has_value()) << "the viewer never showed its main window";
    const QString mainWindow =
        "0x" + QString::number((*main)["window"].toString().toULongLong(), 16);

    // The file handed to the running viewer over its open-request socket, as the desktop's
    // "open with" does.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(viewer.RuntimeDir()));
    ASSERT_EQ(CShellOpenClient::SendOpen("qxv-reader", QString::fromStdString(file.string())),
              CShellOpenClient::Result::Accepted);

    QString dialog;
    for (QElapsedTimer waited; dialog.isEmpty(); QThread::msleep(20)) {
        if (!waited.isValid()) {
            waited.start();
        }
        ASSERT_LT(waited.elapsed(), 20000) << "the loading dialog never showed";
        dialog = ShownLoadingDialog();
    }

    // Closed through the window manager, as its title bar's button does, during the load.
    ASSERT_TRUE(screen::Xdotool({"getwindowname", mainWindow}));
    QProcess close;
    close.start("wmctrl", {"-i", "-c", mainWindow});
    ASSERT_TRUE(close.waitForFinished(5000));
    ASSERT_EQ(close.exitCode(), 0);
    ASSERT_TRUE(screen::IsViewable(dialog)) << "the load ended before the close was asked for";
    EXPECT_EQ(viewer.Process().state(), QProcess::Running) << "the load was cut short";

    // The load ends when its dialog leaves the screen (or the program, with it).
    QElapsedTimer loading;
    loading.start();
    while (viewer.Process().state() == QProcess::Running && screen::IsViewable(dialog)) {
        ASSERT_LT(loading.elapsed(), 60000) << "the load never ended";
        viewer.Process().waitForFinished(20);
    }
    QElapsedTimer sinceLoadEnd;
    sinceLoadEnd.start();
    ASSERT_TRUE(viewer.Process().waitForFinished(kExitAfterLoadMs + 10000));
    const qint64 exitMs = sinceLoadEnd.elapsed();
    EXPECT_EQ(viewer.Process().exitStatus(), QProcess::NormalExit) << "the viewer crashed";
    EXPECT_EQ(viewer.Process().exitCode(), 0);
    EXPECT_LT(exitMs, kExitAfterLoadMs) << "the close waited " << exitMs << " ms after the load";
}

} // namespace
