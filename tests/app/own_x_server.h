#pragma once
// An X server of a test's own (Xvfb) on a display number that no other server uses, and this test
// program run once more on it: for what must hold on a screen of another size than the one the tests
// run on.

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "app/app_test_util.h"

// A display number that no X server uses now.
inline int freeDisplayNumber() {
    for (int n = 400 + int(QCoreApplication::applicationPid() % 500); n < 1400; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return n;
    return -1;
}

// What a run of this program on an X server of its own printed, and how it ended.
struct OwnXServerRun {
    bool started = false;  // false: no Xvfb, or no free display
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Starts Xvfb with one screen of `size` ("1280x800"), runs this test program on it with the GoogleTest
// filter `filter`, waits for it to end and stops the server.
inline OwnXServerRun runOnOwnXServer(const QString& size, const QString& filter) {
    OwnXServerRun run;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const int number = freeDisplayNumber();
    if (xvfb.isEmpty() || number < 0) return run;
    const QString display = QStringLiteral(":%1").arg(number);
    QProcess server;
    server.start(xvfb, {display, QStringLiteral("-screen"), QStringLiteral("0"), size + QStringLiteral("x24"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted()) return run;
    run.started = true;

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("XAUTHORITY"));  // the server above has no access control
    program.setProcessEnvironment(env);
    // The program waits for its display at start-up (tests/common/x_display.h).
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    if (program.waitForStarted()) {
        run.finished = waitFor([&] {
            run.output += program.readAllStandardOutput();
            run.errors += program.readAllStandardError();
            return program.state() == QProcess::NotRunning;
        });
        if (!run.finished) program.kill();
        program.waitForFinished();
        run.output += program.readAllStandardOutput();
        run.errors += program.readAllStandardError();
        run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }
    server.terminate();
    if (!server.waitForFinished(10000)) server.kill();
    return run;
}
