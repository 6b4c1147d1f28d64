/*
 * Provides helpers shared by the shell tests. They run a child process with a time limit, give the
 * event loop a short turn, and write or read whole files under GoogleTest checks.
 */
#include "ShellTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace shelltest {

ProcessOutput RunProcess(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessOutput output;
    // After 60 s the child is killed and reaped, the test is marked failed without being stopped,
    // and the default exit code -1 is returned.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "did not finish: " << program.toStdString();
        return output;
    }
    // A crash also yields -1, so the exit code alone does not tell a crash from a timeout.
    output.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    output.out = process.readAllStandardOutput();
    output.err = process.readAllStandardError();
    return output;
}

void ProcessEventsBriefly() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// ASSERT in a void function only returns from that function, and the caller keeps running.
void WriteFile(const QString& path, const QByteArray& content) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace shelltest
