// Camera::apply against a real OpenGL context (runs under xvfb-run; skipped where no context exists).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <cmath>
#include <memory>

#include "camera.h"

namespace {

// Each test gets an offscreen Qt surface and a current OpenGL context. Where either cannot be
// made, the test is skipped rather than failed.
class CameraGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface = std::make_unique<QOffscreenSurface>();
        surface->create();
        context = std::make_unique<QOpenGLContext>();
        // Short-circuiting creates the context only for a valid surface and makes it current only
        // once it is created.
        if (!surface->isValid() || !context->create() || !context->makeCurrent(surface.get()))
            GTEST_SKIP() << "no OpenGL context";
        // Errors left by context creation are drained one at a time, so each later glGetError
        // reports only what apply raised.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        if (context) context->doneCurrent();
    }

    // Reads a 4x4 matrix in OpenGL's column-major order: index 0 scales x, index 5 scales y, and
    // indices 10 and 14 carry depth.
    static void matrix(GLenum which, double m[16]) { glGetDoublev(which, m); }

    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
};

TEST_F(CameraGlTest, OrthographicApplySetsTheOrthoBounds) {
    sg::Camera cam;
    cam.setOrthoView({0, 100, 0}, {0, 0, 0}, {0, 0, -1}, 500, -1e6, 1e6);
    cam.setViewport(0, 0, 800, 600, 800.0 / 600.0);
    cam.apply();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    double p[16];
    matrix(GL_PROJECTION_MATRIX, p);
    // Zoom 500 spans the wider side of 800 pixels, so y spans 500·600/800 = 375 each way and p[0]
    // = 2/(500+500).
    EXPECT_NEAR(p[0], 2.0 / 1000.0, 1e-9);  // glOrtho(-500, 500, -375, 375, ...)
    EXPECT_NEAR(p[5], 2.0 / 750.0, 1e-9);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 800);
    EXPECT_EQ(vp[3], 600);
}

TEST_F(CameraGlTest, DegenerateCamerasGiveFiniteMatricesAndNoGlError) {
    sg::Camera perspective;  // the fitted view switched to perspective: near -1e6
    perspective.setOrthoView({0, 100, 0}, {0, 0, 0}, {0, 0, -1}, 500, -1e6, 1e6);
    perspective.setPerspective();
    perspective.lensAngle = 30;
    perspective.setViewport(0, 0, 800, 600, 800.0 / 600.0);
    // The copy keeps the eye and planes but takes the orthographic path with a zero zoom and an
    // empty viewport.
    sg::Camera emptyOrtho = perspective;  // orthographic with no viewport and no zoom
    emptyOrtho.setOrthographic();
    emptyOrtho.orthoZoom = 0;
    emptyOrtho.setViewport(0, 0, 0, 0, 0);
    for (sg::Camera* cam : {&perspective, &emptyOrtho}) {
        cam->apply();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        double p[16];
        matrix(GL_PROJECTION_MATRIX, p);
        for (double v : p) EXPECT_TRUE(std::isfinite(v));
        EXPECT_NE(p[0], 0.0);
    }
    // The near plane that the perspective matrix encodes lies in front of the eye.
    perspective.apply();
    double p[16];
    matrix(GL_PROJECTION_MATRIX, p);
    // A perspective matrix has p[10] = -(f+n)/(f-n) and p[14] = -2fn/(f-n), so p[14]/(p[10]-1)
    // recovers n. A positive n means the stored near of -1e6 was not passed on.
    EXPECT_GT(p[14] / (p[10] - 1.0), 0.0);
}

}  // namespace
