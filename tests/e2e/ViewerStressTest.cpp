// The real qxv-reader under a window manager (openbox) on Xvfb, pushed the way a busy user and
// a busy desktop push it: open requests from another process while a load runs, resizes that
// grow and shrink during and after loads, the chooser opened and scrolled while its thumbnails
// decode, the window closed during a load. Nothing may be lost (the last file asked for is
// the one shown), nothing may crash, and the viewer's standard error carries no sanitizer
// report: the same test runs in the ThreadSanitizer and the ASan+UBSan builds.
//
// And the open request that arrives while the interface thread cannot read: it is answered
// and opened all the same.

#include "CShellOpenRequest.h"
#include "CShellOpenServer.h"
#include "QxvWriter.h"

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLocalSocket>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// The leak check of this driver, not of the viewer: at this driver's exit, after every test has
// passed, LeakSanitizer's stop-the-world tracer now and then crashes on its own ("Tracer caught
// signal 11", once in three runs here), a fault of the sanitizer's runtime and no leak. What
// this test checks is the viewer, a process of its own that keeps its leak check: a report in
// its standard error, or its exit code, fails the test.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace {

constexpr int kImagesInFirstSlot = 30;
// Each file shows its own colour in every tile, so the screen tells which file is shown.
struct ShownFile {
    const char* name;
    QColor colour;
};
const ShownFile kFiles[] = {{"a.qxv", QColor(200, 40, 40)},
                            {"b.qxv", QColor(40, 170, 60)},
                            {"c.qxv", QColor(50, 70, 210)},
                            {"d.qxv", QColor(220, 200, 30)}};

QString RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    if (exitCode != nullptr) {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

bool Xdotool(const QStringList& arguments) {
    int status = -1;
    RunTool(QStringLiteral("xdotool"), arguments, &status);
    return status == 0;
}

QByteArray Jpeg(int width, int height, const QColor& colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 90);
    return bytes;
}

// Four slots in a 2 x 2 grid, large pictures (decodes that take a while), the first slot with
// a long chooser list in shades of the file's colour.
void SaveFile(const std::filesystem::path& path, const QColor& colour) {
    std::u16string fms = u"Visible=15";
    qxvtest::Bytes payload;
    for (int slot = 0; slot < 4; ++slot) {
        const int count = slot == 0 ? kImagesInFirstSlot : 2;
        std::string sizes;
        for (int k = 0; k < count; ++k) {
            const QColor shade = k == 0 ? colour : colour.darker(100 + 5 * k);
            const QByteArray image = Jpeg(2400 + k, 1800, shade);
            sizes += std::to_string(image.size()) + ";";
            payload.insert(payload.end(), image.begin(), image.end());
        }
        const std::string place =
            std::to_string(slot % 2 * 500) + ";" + std::to_string(slot / 2 * 500) + ";500;500";
        fms += u"\r\nPos" + QString::number(slot).toStdU16String() + u"=" +
               QString::fromStdString(place).toStdU16String();
        fms += u"\r\nImgSize" + QString::number(slot).toStdU16String() + u"=" +
               QString::fromStdString(sizes).toStdU16String();
    }
    qxvtest::QxvWriter{u"[FMS]", fms}.Payload(payload).Save(path);
}

// The viewer under test, with its settings and runtime folder in a scratch folder; the test
// process talks to it through that runtime folder.
class Viewer {
public:
    explicit Viewer(const std::filesystem::path& home) : m_home(home) {
        const QString root = QString::fromStdString(home.string());
        std::filesystem::create_directories(home / "runtime");
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_CONFIG_HOME", root + "/config");
        environment.insert("XDG_DATA_HOME", root + "/data");
        // A file that cannot be read is reported in a box that closes itself.
        environment.insert("QXV_TEST_CLOSE_MESSAGE_BOXES_AFTER_MS", "300");
        m_process.setProcessEnvironment(environment);
    }
    ~Viewer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool Start(const std::filesystem::path& file) {
        m_process.start(QStringLiteral(QXV_READER_PATH), {QString::fromStdString(file.string())});
        return m_process.waitForStarted();
    }
    // The viewer's main window once it is mapped, empty if it never is. It is told by its
    // title, the program's name and the file's: the loading dialog, mapped while a load runs
    // and destroyed after it, carries the program's name alone, and so does a message box.
    QString Window() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            const QString found =
                RunTool("xdotool", {"search", "--onlyvisible", "--name", "^QXV-Reader - "});
            if (!found.isEmpty()) {
                return found.split('\n').first();
            }
            QThread::msleep(200);
        }
        return {};
    }
    // Waits until the window's title names that file.
    bool WaitForTitle(const QString& window, const QString& fileName, int timeoutMs = 60000) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            if (RunTool("xdotool", {"getwindowname", window}) == "QXV-Reader - " + fileName) {
                return true;
            }
            QThread::msleep(200);
        }
        return false;
    }
    // Sends an open request from another thread of this process, as a second process would,
    // waiting as long as the viewer takes to answer.
    std::future<QByteArray> SendRaw(QByteArray request, int waitBeforeSendingMs = 0) {
        return std::async(std::launch::async, [request, waitBeforeSendingMs] {
            QLocalSocket socket;
            socket.connectToServer(CShellOpenServer::SocketPath("qxv-reader"));
            if (!socket.waitForConnected(5000)) {
                return QByteArray("no connection");
            }
            QThread::msleep(static_cast<unsigned long>(waitBeforeSendingMs));
            socket.write(request);
            socket.waitForBytesWritten(5000);
            QByteArray answer;
            while (!answer.contains('\n') && socket.waitForReadyRead(30000)) {
                answer += socket.readAll();
            }
            return answer;
        });
    }
    QByteArray Open(const std::filesystem::path& file) {
        return SendRaw(*CShellOpenRequest::Format(QString::fromStdString(file.string()))).get();
    }
    // Waits until the viewer answers requests.
    bool WaitUntilAnswering(const std::filesystem::path& file) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            if (Open(file) == CShellOpenRequest::kAccepted) {
                return true;
            }
            QThread::msleep(200);
        }
        return false;
    }
    QProcess& Process() { return m_process; }
    QString Errors() {
        return m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    }

private:
    std::filesystem::path m_home;
    QProcess m_process;
    QString m_errors;
};

bool HasSanitizerReport(const QString& errors) {
    return errors.contains("Sanitizer") || errors.contains("runtime error:");
}

class ViewerStressOnXvfb : public testing::Test {
protected:
    void SetUp() override {
        m_windowManager.start("openbox", {"--sm-disable"});
        ASSERT_TRUE(m_windowManager.waitForStarted()) << "openbox is not installed";
        int status = -1;
        QElapsedTimer waited;
        waited.start();
        while (status != 0) {
            ASSERT_LT(waited.elapsed(), 20000) << "openbox did not take the display";
            QThread::msleep(100);
            RunTool("wmctrl", {"-m"}, &status);
        }
        for (const ShownFile& file : kFiles) {
            SaveFile(m_home / file.name, file.colour);
        }
    }
    void TearDown() override {
        m_windowManager.terminate();
        m_windowManager.waitForFinished(5000);
    }

    std::filesystem::path File(int index) const { return m_home / kFiles[index].name; }

    // The colour at the middle of the first slot, a quarter into the window's client area.
    static QColor FirstSlotColour(const QString& window) {
        const QString shell = RunTool("xdotool", {"getwindowgeometry", "--shell", window});
        int x = 0, y = 0, width = 0, height = 0;
        for (const QString& line : shell.split('\n')) {
            const QStringList pair = line.split('=');
            if (pair.size() != 2) {
                continue;
            }
            const int value = pair[1].toInt();
            if (pair[0] == "X")
                x = value;
            if (pair[0] == "Y")
                y = value;
            if (pair[0] == "WIDTH")
                width = value;
            if (pair[0] == "HEIGHT")
                height = value;
        }
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return shot.pixelColor(x + width / 4, y + height / 4 + 10);
    }
    static bool Near(const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16 &&
               std::abs(a.blue() - b.blue()) <= 16;
    }
    static QPoint ChooserButtonOfFirstSlot(const QString& window) {
        const QString shell = RunTool("xdotool", {"getwindowgeometry", "--shell", window});
        QMap<QString, int> values;
        for (const QString& line : shell.split('\n')) {
            const QStringList pair = line.split('=');
            if (pair.size() == 2) {
                values[pair[0]] = pair[1].toInt();
            }
        }
        // The view is the client area less its 2-pixel sunken edge; the first slot fills its
        // left half's top; the button is a 19-pixel square at the slot's top-right corner.
        const int viewWidth = values["WIDTH"] - 4;
        return QPoint(values["X"] + 2 + viewWidth / 2 - 10, values["Y"] + 2 + 9);
    }

    qxvtest::TempDir m_home;
    QProcess m_windowManager;
};

TEST_F(ViewerStressOnXvfb, AnOpenRequestThatArrivesWhileTheInterfaceIsBlockedIsAnsweredAndOpened) {
    Viewer viewer(m_home.path());
    ASSERT_TRUE(viewer.Start(File(0)));
    const QString window = viewer.Window();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(viewer.WaitUntilAnswering(File(0)));

    // A terminal whose reading waits until the test writes or hangs up: opening it keeps the
    // viewer's interface thread in its load for as long as the test wants.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::filesystem::path stalling = ::ptsname(terminal);

    // The second request's connection is taken while the viewer is free; its bytes come
    // while the interface thread is held for 5 s, longer than the idle timeout.
    constexpr int kBlockedMs = 5000;
    std::future<QByteArray> inFlight =
        viewer.SendRaw(*CShellOpenRequest::Format(QString::fromStdString(File(1).string())), 1500);
    QThread::msleep(300);
    ASSERT_EQ(viewer.Open(stalling), CShellOpenRequest::kAccepted);
    QThread::msleep(kBlockedMs);
    ::close(terminal); // the read fails, the load ends with its message, the loop runs again

    EXPECT_EQ(inFlight.get(), CShellOpenRequest::kAccepted);
    EXPECT_TRUE(viewer.WaitForTitle(window, kFiles[1].name));
    EXPECT_FALSE(HasSanitizerReport(viewer.Errors())) << viewer.Errors().toStdString();
}

TEST_F(ViewerStressOnXvfb, ResizesRequestsAndTheChooserDuringLoadsLoseNothing) {
    Viewer viewer(m_home.path());
    ASSERT_TRUE(viewer.Start(File(0)));
    const QString window = viewer.Window();
    ASSERT_FALSE(window.isEmpty());
    // Resizable: not maximised any more.
    RunTool("wmctrl", {"-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz"});

    // Requests while the first load and its decodes run, the window growing and shrinking:
    // each is answered before its file loads, so the next one arrives during that load.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(viewer.Open(File(1 + round)), CShellOpenRequest::kAccepted) << round;
        Xdotool({"windowsize", window, QString::number(500 + 250 * round), "400"});
        Xdotool({"windowsize", window, "1100", QString::number(700 - 100 * round)});
    }
    ASSERT_TRUE(viewer.WaitForTitle(window, kFiles[3].name))
        << RunTool("xdotool", {"getwindowname", window}).toStdString() << "\n"
        << viewer.Errors().toStdString();

    // Resizes after the load, each one before the decodes of the last have finished.
    for (int k = 0; k < 8; ++k) {
        Xdotool({"windowsize", window, QString::number(k % 2 ? 1200 : 600),
                 QString::number(k % 2 ? 760 : 380)});
        QThread::msleep(60);
    }
    // The chooser of the first slot, scrolled while its thumbnails decode, and a resize.
    Xdotool({"windowsize", window, "1200", "760"});
    QThread::msleep(1500);
    const QPoint button = ChooserButtonOfFirstSlot(window);
    Xdotool({"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"});
    QThread::msleep(300);
    Xdotool({"mousemove_relative", "--", "-150", "150"});
    Xdotool({"click", "--repeat", "12", "--delay", "40", "5"});
    Xdotool({"windowsize", window, "900", "600"});
    Xdotool({"click", "--repeat", "6", "--delay", "40", "4"});
    Xdotool({"key", "Escape"});

    // One more file asked for while the last decodes run: that one is shown.
    ASSERT_EQ(viewer.Open(File(1)), CShellOpenRequest::kAccepted);
    ASSERT_TRUE(viewer.WaitForTitle(window, kFiles[1].name));
    Xdotool({"windowsize", window, "1000", "700"});
    QColor shown;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000 && !Near(shown = FirstSlotColour(window), kFiles[1].colour)) {
        QThread::msleep(200);
    }
    EXPECT_TRUE(Near(shown, kFiles[1].colour)) << shown.name().toStdString();

    // Closed while a load and its decodes run: a clean exit.
    std::future<QByteArray> last =
        viewer.SendRaw(*CShellOpenRequest::Format(QString::fromStdString(File(2).string())));
    EXPECT_EQ(last.get(), CShellOpenRequest::kAccepted);
    RunTool("wmctrl", {"-i", "-c", window});
    ASSERT_TRUE(viewer.Process().waitForFinished(60000));
    EXPECT_EQ(viewer.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.Process().exitCode(), 0);
    EXPECT_FALSE(HasSanitizerReport(viewer.Errors())) << viewer.Errors().toStdString();
}

} // namespace
