// Shared entry point of the test programs: a Qt application object exists for every test, so that
// code using Qt's event loop, threads or widgets can run. Widget tests run on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "common/x_display.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The offscreen platform draws with OpenGL through the X display when there is one.
    reachXDisplay();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
