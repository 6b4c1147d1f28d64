/*
 * Runs CShellOpenServer, CShellOpenClient and raw local sockets against each other to check the
 * single-instance open protocol. A request is answered with "ACK\n" or "NACK\n", and only accepted
 * paths reach the open handler. Silent clients are dropped after the request timeout, and a second
 * or crashed instance leaves the service working. The server lives on the test thread, so each
 * blocking client call runs on a worker thread while ServeUntil keeps this thread's event loop
 * turning. Socket naming and CUserRuntimeDir's choice of folder are driven through environment
 * variables that the tests restore.
 */
#include "CShellOpenClient.h"
#include "CShellOpenRequest.h"
#include "CShellOpenServer.h"
#include "CUserRuntimeDir.h"
#include "ShellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using shelltest::ServeUntil;
using Result = CShellOpenClient::Result;

// Each test has its own program name, so sockets of one test never meet another's; a short one,
// since socket paths are limited to about a hundred bytes.
class ShellOpenServerTest : public testing::Test {
protected:
    // The test name's qHash, written in hex, gives each test its own short program name and so its
    // own socket path.
    QString Program() const {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        return QStringLiteral("qxv-%1").arg(qHash(QByteArray(test->name())), 0, 16);
    }

    // SendOpen blocks until it has an answer, so it runs on a worker thread while ServeUntil lets
    // the server on this thread accept and reply.
    Result Send(const QString& path) {
        return ServeUntil(std::async(std::launch::async, [program = Program(), path] {
            return CShellOpenClient::SendOpen(program, path);
        }));
    }

    // Writes raw bytes and returns what the server answered before it hung up.
    QByteArray Exchange(const QByteArray& bytes) {
        // Reading ends when the server hangs up or stays silent for 3 s, which is when
        // waitForReadyRead returns false. A last readAll then picks up bytes that arrived with the
        // disconnect, so an empty result means the server closed without answering.
        return ServeUntil(
            std::async(std::launch::async, [path = CShellOpenServer::SocketPath(Program()), bytes] {
                QLocalSocket socket;
                socket.connectToServer(path);
                if (!socket.waitForConnected(3000)) {
                    return QByteArray("no connection");
                }
                socket.write(bytes);
                socket.waitForBytesWritten(3000);
                QByteArray answer;
                while (socket.waitForReadyRead(3000)) {
                    answer += socket.readAll();
                }
                return answer + socket.readAll();
            }));
    }

    // Twenty short rounds of event processing let events still pending on this thread run before a
    // test checks m_opened.
    void DrainEvents() {
        for (int i = 0; i < 20; ++i) {
            shelltest::ProcessEventsBriefly();
        }
    }

    // Holds the paths handed to the open handler, in arrival order. The Recorder lambda captures
    // this, so a server using it must be destroyed before the fixture; the servers here are locals
    // of each test body.
    QStringList m_opened;
    CShellOpenServer::OpenHandler Recorder() {
        return [this](const QString& path) {
            m_opened.append(path);
        };
    }
};

TEST_F(ShellOpenServerTest, RunningInstanceOpensTheRequestedFile) {
    CShellOpenServer server(Program(), Recorder());
    ASSERT_TRUE(server.EnableShellOpen());
    const QString path = QString::fromUtf8("/d/x y \"z\"/\xc3\xa9t\xc3\xa9.QXV");

    // The path has spaces, quotes and UTF-8 bytes, and all of them must arrive unchanged.
    EXPECT_EQ(Send(path), Result::Accepted);
    DrainEvents();
    EXPECT_EQ(m_opened, QStringList{path});
}

TEST_F(ShellOpenServerTest, ClientSendsRelativePathsAsAbsolute) {
    CShellOpenServer server(Program(), Recorder());
    ASSERT_TRUE(server.EnableShellOpen());

    EXPECT_EQ(Send("sub/a.QXV"), Result::Accepted);
    DrainEvents();
    // The client is expected to resolve the relative path against its own current folder before
    // sending.
    EXPECT_EQ(m_opened, QStringList{QDir::currentPath() + "/sub/a.QXV"});
}

TEST_F(ShellOpenServerTest, MalformedOrOversizedRequestsAreRefusedAndOpenNothing) {
    CShellOpenServer server(Program(), Recorder());
    ASSERT_TRUE(server.EnableShellOpen());

    // Each malformed request gets "NACK\n" and then a hang-up, since Exchange reads until the
    // connection closes.
    EXPECT_EQ(Exchange("system\n[open(\"relative.QXV\")]\n"), "NACK\n");
    EXPECT_EQ(Exchange("other\n[open(\"/d/a.QXV\")]\n"), "NACK\n");
    // No line break ever comes: refused as soon as the bound is passed.
    EXPECT_EQ(Exchange(QByteArray(CShellOpenRequest::kMaxBytes + 100, 'x')), "NACK\n");
    DrainEvents();
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(ShellOpenServerTest, SilentClientIsDroppedAfterTheTimeout) {
    CShellOpenServer server(Program(), Recorder());
    server.SetRequestTimeout(100);
    ASSERT_TRUE(server.EnableShellOpen());

    // Half a request, then nothing: the server hangs up without an answer.
    EXPECT_EQ(Exchange("system\n[open(\"/d/a"), "");
    // And still serves the next one.
    EXPECT_EQ(Send("/d/b.QXV"), Result::Accepted);
    DrainEvents();
    EXPECT_EQ(m_opened, QStringList{"/d/b.QXV"});
}

TEST_F(ShellOpenServerTest, ARequestThatArrivedWhileTheInterfaceThreadWasBusyIsAnswered) {
    // The connection is taken while the loop runs; then this thread (the interface thread)
    // is busy well past the timeout while the whole request arrives, and only then runs
    // events again. Time in which it could not read is not the sender's silence; a sender
    // that then sends nothing at all is still dropped.
    CShellOpenServer server(Program(), Recorder());
    server.SetRequestTimeout(100);
    ASSERT_TRUE(server.EnableShellOpen());
    // The first pass sends the full request and expects "ACK\n". The second pass connects, sends
    // nothing and expects a hang-up with no answer.
    for (const bool sendsTheRequest : {true, false}) {
        // connected tells this thread that the worker has tried to connect. busy holds the worker
        // back until this thread is about to block.
        std::promise<void> connected;
        std::promise<void> busy;
        auto exchange = std::async(std::launch::async,
                                   [path = CShellOpenServer::SocketPath(Program()), sendsTheRequest,
                                    &connected, busyNow = busy.get_future()]() mutable {
                                       QLocalSocket socket;
                                       socket.connectToServer(path);
                                       const bool up = socket.waitForConnected(3000);
                                       // This is set even when connecting failed, so ServeUntil on
                                       // its future always ends.
                                       connected.set_value();
                                       if (!up) {
                                           return QByteArray("no connection");
                                       }
                                       busyNow.wait();
                                       if (sendsTheRequest) {
                                           socket.write("system\n[open(\"/d/busy.QXV\")]\n");
                                           socket.waitForBytesWritten(3000);
                                       }
                                       QByteArray answer;
                                       while (socket.waitForReadyRead(3000)) {
                                           answer += socket.readAll();
                                       }
                                       return answer + socket.readAll();
                                   });
        ServeUntil(connected.get_future());
        DrainEvents(); // the connection is accepted, its idle clock runs
        busy.set_value();
        // This waits six times the timeout without running events. The request lands in the socket
        // buffer, but the server cannot read it yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // Only now does the loop run again. The server must read the buffered request rather than
        // count the elapsed time as silence.
        EXPECT_EQ(ServeUntil(std::move(exchange)), sendsTheRequest ? "ACK\n" : "")
            << sendsTheRequest;
    }
    DrainEvents();
    // Only the first pass sent a request, so exactly one path is expected.
    EXPECT_EQ(m_opened, QStringList{"/d/busy.QXV"});
}

TEST_F(ShellOpenServerTest, NobodyListening) {
    EXPECT_EQ(Send("/d/a.QXV"), Result::NoInstance);
}

TEST_F(ShellOpenServerTest, SecondInstanceLeavesTheFirstAnswering) {
    CShellOpenServer first(Program(), Recorder());
    ASSERT_TRUE(first.EnableShellOpen());
    QStringList openedBySecond;
    CShellOpenServer second(Program(), [&](const QString& path) { openedBySecond.append(path); });

    // The second server must not take over the socket the first one serves, and the request must
    // reach only the first handler.
    EXPECT_FALSE(second.EnableShellOpen());
    EXPECT_EQ(Send("/d/a.QXV"), Result::Accepted);
    DrainEvents();
    EXPECT_EQ(m_opened, QStringList{"/d/a.QXV"});
    EXPECT_TRUE(openedBySecond.isEmpty());
}

TEST_F(ShellOpenServerTest, SocketLeftByACrashedInstanceIsReplaced) {
    // A bound socket whose owner is gone, as a killed process leaves it.
    const QByteArray path = QFile::encodeName(CShellOpenServer::SocketPath(Program()));
    // bind creates the socket file. Closing without unlink leaves that file behind with nothing
    // listening on it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero, which the zero-initialized address
    // already supplies.
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(path)));

    CShellOpenServer server(Program(), Recorder());
    ASSERT_TRUE(server.EnableShellOpen());
    EXPECT_EQ(Send("/d/a.QXV"), Result::Accepted);
}

TEST_F(ShellOpenServerTest, SocketIsPrivateToTheUser) {
    CShellOpenServer server(Program(), Recorder());
    ASSERT_TRUE(server.EnableShellOpen());
    const QString socketPath = CShellOpenServer::SocketPath(Program());
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(socketPath).path()).constData(), &folder), 0);
    // The folder holding the socket must grant nothing to group or others and must belong to this
    // user.
    EXPECT_EQ(folder.st_mode & (S_IRWXG | S_IRWXO), 0u);
    EXPECT_EQ(folder.st_uid, ::geteuid());

    if (::geteuid() != 0) {
        GTEST_SKIP() << "connecting as another user needs root";
    }
    // Another user tries to connect: the kernel refuses at the folder. Everything the child
    // needs is prepared before the fork, since it may not allocate.
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    // Only the child drops privileges. The parent stays as it was and reads the outcome from the
    // exit code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 2 marks a failed user switch, so the parent can tell it apart from a refused
        // connection (0) or an accepted one (1).
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        // _exit ends the child without running exit handlers or flushing stdio buffers copied from
        // the parent.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::_exit(connected ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another user connected; 2: could not switch user";
}

TEST(ShellOpenSocket, NameMustStayInsideThePrivateFolder) {
    // Names that are empty, climb out with "..", contain a slash or start with a dot must all give
    // an empty path.
    for (const char* name : {"", "../qxv-reader", "a/b", ".hidden"}) {
        EXPECT_EQ(CShellOpenServer::SocketPath(name), QString()) << name;
    }
}

// One socket a display, named so that it stays one file name of bounded length.
TEST(ShellOpenSocket, NameCarriesTheDisplay) {
    struct Case {
        const char* wayland; // null: not set
        const char* x11;
        QString name;
    };
    const std::string longName(200, 'h');
    // With both displays set, the names are joined by "+". Slashes and spaces become underscores,
    // and the 200-character display is cut to 48 characters.
    const Case cases[] = {
        {nullptr, nullptr, "qxv-reader.socket"},
        {nullptr, ":1", "qxv-reader.:1.socket"},
        {nullptr, "localhost:10.0", "qxv-reader.localhost:10.0.socket"},
        {"wayland-0", nullptr, "qxv-reader.wayland-0.socket"},
        {"wayland-0", ":0", "qxv-reader.wayland-0+:0.socket"},
        {"/run/user/1000/wayland-1", nullptr, "qxv-reader._run_user_1000_wayland-1.socket"},
        {nullptr, "../x y", "qxv-reader..._x_y.socket"},
        {nullptr, longName.c_str(), "qxv-reader." + QString(48, u'h') + ".socket"},
    };
    // qgetenv gives a null array for an unset variable, and the restoring loop uses that to unset
    // the variable rather than set it empty.
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray savedX11 = qgetenv("DISPLAY");
    for (const Case& c : cases) {
        for (const auto& [variable, value] :
             {std::pair{"WAYLAND_DISPLAY", c.wayland}, std::pair{"DISPLAY", c.x11}}) {
            if (value != nullptr) {
                qputenv(variable, value);
            } else {
                qunsetenv(variable);
            }
        }
        EXPECT_EQ(CShellOpenServer::SocketPath("qxv-reader"),
                  qEnvironmentVariable("XDG_RUNTIME_DIR") + "/" + c.name)
            << c.name.toStdString();
    }
    for (const auto& [variable, value] :
         {std::pair{"WAYLAND_DISPLAY", savedWayland}, std::pair{"DISPLAY", savedX11}}) {
        if (!value.isNull()) {
            qputenv(variable, value);
        } else {
            qunsetenv(variable);
        }
    }
}

TEST(UserRuntimeDir, SharedRuntimeFolderIsNotUsed) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir shared;
    // Others get full access, so the folder is open to every user.
    QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther);
    qputenv("XDG_RUNTIME_DIR", shared.path().toLocal8Bit());

    const QString folder = CUserRuntimeDir::Path("qxv-runtime-test");
    qputenv("XDG_RUNTIME_DIR", saved);

    EXPECT_FALSE(folder.startsWith(shared.path()));
    // Path must have picked another folder and made it private to this user. The folder is removed
    // so that later runs start fresh.
    EXPECT_TRUE(CUserRuntimeDir::IsPrivateToUser(folder)) << folder.toStdString();
    QDir(folder).removeRecursively();
}

TEST(UserRuntimeDir, FolderPlantedByAnotherIsRefused) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR unset, the test expects the fallback folder in the temporary directory,
    // named after the program and the effective user id.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString expected =
        QStringLiteral("%1/qxv-planted-%2").arg(QDir::tempPath()).arg(::geteuid());
    // Someone made the fallback folder first, open to all.
    ASSERT_TRUE(QDir().mkpath(expected));
    // Others may write into and enter this folder, so it must not be used.
    QFile::setPermissions(expected, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::WriteOther |
                                        QFileDevice::ExeOther);

    const QString folder = CUserRuntimeDir::Path("qxv-planted");
    qputenv("XDG_RUNTIME_DIR", saved);
    QDir(expected).removeRecursively();

    // An empty result means Path refused the planted folder.
    EXPECT_TRUE(folder.isEmpty()) << folder.toStdString();
}

} // namespace
