#pragma once

// The drawing tests' window: the network drawing on its own (a DrawHarness) over a City of the
// test's own, and its frames saved to the artifacts folder. Needs an OpenGL window (xvfb-run); the
// tests skip without one.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <memory>

#include "city.h"
#include "draw_harness.h"

// Shows `view` at w x h pixels and waits until it is on the screen; false when it has no OpenGL
// context there.
bool showDrawing(DrawHarness& view, int w, int h);

// Saves `image` as <name>.png in the artifacts folder and returns it.
QImage saveArtifact(const QImage& image, const QString& name);

// A 200 x 200 window that shows the world square x, z in [0, 200] from above, one world unit a
// pixel: pixel (x, z) shows world point (x, 0, z). A suite sets the drawing's fields in prepare(),
// which runs before the window shows; the test is skipped without an OpenGL window.
class DrawFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // The window goes before the City it draws.
    void TearDown() override { view.reset(); }
    virtual void prepare() {}

    // One frame rendered and read back, saved as <name>.png.
    QImage render(const QString& name) { return saveArtifact(view->renderImage(), name); }

    City city;
    std::unique_ptr<DrawHarness> view;
};
