// Deliberately racy, built only with QXV_TSAN_SELFTEST: a count written by a worker thread and,
// unsynchronised, by a handler that Qt's event loop calls on the main thread, so the report's
// stacks pass through Qt's own libraries. The suppressions must let it through; the test that
// runs it expects ThreadSanitizer to report it and the run to fail.

#include <QCoreApplication>
#include <QTimer>

#include <thread>

namespace {

int g_unguardedCount = 0;

void BumpFromTheEventLoop() {
    ++g_unguardedCount;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::thread worker([] { ++g_unguardedCount; });
    QTimer::singleShot(0, &app, [&app] {
        BumpFromTheEventLoop();
        app.quit();
    });
    const int status = app.exec();
    worker.join();
    return status == 0 && g_unguardedCount == 2 ? 0 : 1;
}
