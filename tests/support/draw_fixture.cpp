/*
 * Shows the harness window, writes rendered frames to PNG files, and sets up each drawing test in
 * a fixed order: build the harness, set its frame, run prepare(), then show the window.
 */
#include "draw_fixture.h"

#include <QDir>
#include <QTest>

bool showDrawing(DrawHarness& view, int w, int h) {
    view.resize(w, h);
    view.show();
    return QTest::qWaitForWindowExposed(&view) && view.isValid();
}

QImage saveArtifact(const QImage& image, const QString& name) {
    // mkpath also succeeds when the folder already exists.
    QDir().mkpath(ORLAQUIN_ARTIFACTS_DIR);
    image.save(QString(ORLAQUIN_ARTIFACTS_DIR) + "/" + name + ".png");
    return image;
}

void DrawFixture::SetUp() {
    view = std::make_unique<DrawHarness>(&city);
    view->setFrame(gmtl::AABoxd(Point3d(0, -1, 0), Point3d(200, 1, 200)));
    prepare();
    if (!showDrawing(*view, 200, 200)) GTEST_SKIP() << "no OpenGL window (run under xvfb-run)";
}
