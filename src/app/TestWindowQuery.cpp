/*
 * Serves the test socket the header describes. InstallTestWindowQuery runs before the application
 * object exists: it registers StartTestWindowQuery as a pre-routine, so the server starts when the
 * QApplication is made, and it installs the view's layout-painted and load-step probes. Each
 * connection is answered by Answer, once when it is accepted and again on each readyRead, and is
 * closed after one reply. A "layout-painted" client is instead parked in the shared LayoutPaints
 * until the view calls NoteLayoutPainted.
 */
#include "TestWindowQuery.h"

#include "DecodeScheduler.h"
#include "RIduzevoderOdorirOzuv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr char kSocketVariable[] = "QXV_TEST_WINDOW_QUERY_SOCKET";
constexpr char kHoldDecodesVariable[] = "QXV_TEST_HOLD_DECODES";
constexpr char kSlowLoadVariable[] = "QXV_TEST_SLOW_LOAD_MS";

// findChildren walks every descendant, not only direct children. isVisible is false under any
// hidden ancestor, so a whole hidden subtree adds no text. A label or button with empty text adds
// nothing either.
QJsonArray VisibleTexts(const QWidget* window) {
    QJsonArray texts;
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisible()) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(child); label != nullptr) {
            if (!label->text().isEmpty()) {
                texts.append(label->text());
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(child);
                   button != nullptr && !button->text().isEmpty()) {
            texts.append(button->text());
        }
    }
    return texts;
}

QByteArray DescribeTopLevelWindows() {
    QJsonArray windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Only windows that exist on the window system have an id to match.
        if (!window->testAttribute(Qt::WA_WState_Created)) {
            continue;
        }
        windows.append(QJsonObject{
            {"window", QString::number(window->winId())},
            {"visible", window->isVisible()},
            {"title", window->windowTitle()},
            {"class", QString::fromLatin1(window->metaObject()->className())},
            {"texts", VisibleTexts(window)},
        });
    }
    // Compact JSON plus a newline makes each answer one line. With no created window the answer is
    // "[]\n".
    return QJsonDocument(windows).toJson(QJsonDocument::Compact) + '\n';
}

// The layouts painted so far and when the last one was, on the steady clock (CLOCK_MONOTONIC,
// the same in every process of the machine); the clients waiting for the first.
struct LayoutPaints {
    int count = 0;
    std::int64_t lastNs = 0;
    std::vector<QPointer<QLocalSocket>> waiting;
};

// A function-local static, made on first call and kept for the whole process. The probe and every
// connection share this one record.
LayoutPaints& Paints() {
    static LayoutPaints paints;
    return paints;
}

QByteArray DescribeLayoutPaints() {
    return "painted " + QByteArray::number(Paints().count) + " " +
           QByteArray::number(static_cast<qlonglong>(Paints().lastNs)) + "\n";
}

void NoteLayoutPainted() {
    LayoutPaints& paints = Paints();
    ++paints.count;
    paints.lastNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // A waiting socket that disconnected has been deleted by deleteLater, so its QPointer reads
    // null and it is skipped. The list is cleared afterwards, so each waiter gets exactly one
    // answer; later paints only update the count and the time.
    for (const QPointer<QLocalSocket>& client : paints.waiting) {
        if (client != nullptr) {
            client->write(DescribeLayoutPaints());
            client->disconnectFromServer();
        }
    }
    paints.waiting.clear();
}

void Answer(QLocalSocket* client) {
    // Answer runs on accept and on each readyRead; until a full line has arrived it returns and
    // waits for the next readyRead.
    if (!client->canReadLine()) {
        return;
    }
    const QByteArray request = client->readLine().trimmed();
    if (request == "layout-painted") {
        // Answered once a load's layout has been painted, at once when one has been.
        if (Paints().count == 0) {
            // The socket stays open with no reply; NoteLayoutPainted writes to it and closes it
            // later.
            Paints().waiting.emplace_back(client);
            return;
        }
        client->write(DescribeLayoutPaints());
    } else if (request == "release-decodes") {
        Gdiplus::DecodeScheduler::Instance().SetPaused(false);
        client->write("released\n");
    } else {
        // Any other line, an empty one included, gets an empty array.
        client->write(request == "windows" ? DescribeTopLevelWindows() : QByteArray("[]\n"));
    }
    client->disconnectFromServer();
}

void StartTestWindowQuery() {
    const QString path = qEnvironmentVariable(kSocketVariable);
    // Widgets are needed to describe windows, so nothing listens under a plain QCoreApplication.
    if (path.isEmpty() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    auto* server = new QLocalServer(QCoreApplication::instance());
    // UserAccessOption limits connections to the same user. removeServer clears a socket left at
    // the path by an earlier run, which would otherwise make listen fail.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qWarning("test window query: cannot listen on %s", qPrintable(path));
        return;
    }
    // The server is parented to the application object, so it lives as long as that object. The
    // loop takes every pending connection. Calling Answer at once handles a line that arrived
    // before readyRead was connected.
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* client = server->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::readyRead, client,
                             [client] { Answer(client); });
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            Answer(client);
        }
    });
}

} // namespace

void InstallTestWindowQuery() {
    if (qEnvironmentVariableIsSet(kSocketVariable)) {
        qAddPreRoutine(&StartTestWindowQuery);
        RIduzevoderOdorirOzuv::SetLayoutPaintedProbe(&NoteLayoutPainted);
        bool ok = false;
        // ok is false when the variable is unset or not a number; 0 or a negative value adds no
        // delay. For example, 20 with 64 slots keeps the interface thread asleep 1280 ms in all.
        const int stepMs = qEnvironmentVariableIntValue(kSlowLoadVariable, &ok);
        if (ok && stepMs > 0) {
            RIduzevoderOdorirOzuv::SetLoadStepProbe(
                [stepMs] { std::this_thread::sleep_for(std::chrono::milliseconds(stepMs)); });
        }
        // Held before any window asks for a picture; only the socket above releases them.
        if (qEnvironmentVariableIsSet(kHoldDecodesVariable)) {
            // This runs before the application object exists, so the pause is already in place
            // when the first window is made.
            Gdiplus::DecodeScheduler::Instance().SetPaused(true);
        }
    }
}
