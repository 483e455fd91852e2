// Entry of the application test: one App per process (it is the QApplication), started like the
// program starts it, in a fresh working directory that holds a copy of the default var/ files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "app.h"
#include "common/x_display.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // Without an X display there is no OpenGL window to test; the tests then skip.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    reachXDisplay();

    QTemporaryDir work;
    if (!work.isValid()) return 1;
    QDir().mkpath(work.filePath(QStringLiteral("var")));
    const QDir defaults(QStringLiteral(ORLAQUIN_SOURCE_DIR "/var"));
    for (const QString& name : defaults.entryList(QDir::Files))
        QFile::copy(defaults.filePath(name), work.filePath(QStringLiteral("var/") + name));
    QDir::setCurrent(work.path());

    Q_INIT_RESOURCE(resources);
    App app(argc, argv);
    return RUN_ALL_TESTS();
}
