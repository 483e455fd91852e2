// A test program started while its X server cannot be reached yet waits for it at start-up instead
// of ending there. Needs an X display (xvfb-run) and Xvfb; skipped without them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>

#include "app/app_test_util.h"
#include "app/own_x_server.h"

namespace {

// What the program started below runs: it is on the X server of its DISPLAY.
TEST(XDisplayGlTest, TheProgramRunsOnItsXServer) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (run under xvfb-run)";
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

TEST(XDisplayGlTest, AProgramStartedBeforeItsXServerWaitsForIt) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
    const int number = freeDisplayNumber();
    ASSERT_GE(number, 0);
    const QString display = QStringLiteral(":%1").arg(number);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("XAUTHORITY"));  // the server below has no access control
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=XDisplayGlTest.TheProgramRunsOnItsXServer")});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray errors;
    // The program tries its display, which no server serves yet.
    EXPECT_TRUE(waitFor([&] {
        errors += program.readAllStandardError();
        return errors.contains("not reached") || program.state() != QProcess::Running;
    }));
    ASSERT_EQ(program.state(), QProcess::Running) << errors.constData();

    QProcess server;
    server.start(xvfb, {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    const bool finished = waitFor([&] { return program.state() == QProcess::NotRunning; });
    if (!finished) program.kill();
    program.waitForFinished();
    server.terminate();
    if (!server.waitForFinished(10000)) server.kill();
    const QByteArray output = program.readAllStandardOutput();
    errors += program.readAllStandardError();
    ASSERT_TRUE(finished);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.constData();
    EXPECT_EQ(program.exitCode(), 0) << output.constData() << errors.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    EXPECT_TRUE(errors.contains("reached at attempt")) << errors.constData();
}

}  // namespace
