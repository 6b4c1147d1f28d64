#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <future>

namespace shelltest {

struct ProcessOutput {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (at most 60 s) and returns what it printed.
ProcessOutput
RunProcess(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

void ProcessEventsBriefly();

// Spins this thread's event loop until the future is ready, so that a blocking call made on
// another thread can talk to objects that this thread serves. The blocking calls under test
// carry their own time limits, so the wait ends.
template <typename Result> Result ServeUntil(std::future<Result> future) {
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        ProcessEventsBriefly();
    }
    return future.get();
}

// Writes a file, creating its folder.
void WriteFile(const QString& path, const QByteArray& content);
QByteArray ReadFile(const QString& path);

} // namespace shelltest
