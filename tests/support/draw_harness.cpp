/*
 * Renders a City's network from straight above with an orthographic projection, and can read the
 * result back as an image. paintGL fits the view to the set frame, or to the nodes' drawn
 * positions when that frame is empty. It then clears, sets the matrices and blending, and runs the
 * network pass. renderImage calls paintGL directly and reads the pixels; renderFrame goes through
 * the widget's own repaint.
 */
#include "draw_harness.h"

#include <GL/glu.h>

#include <QMutexLocker>
#include <algorithm>
#include <limits>
#include <vector>

#include "city.h"
#include "node.h"

DrawHarness::DrawHarness(City* city, QWidget* parent) : OpenglDraw(parent), _city(city) {}

void DrawHarness::paintGL() {
    const int w = std::max(1, width()), h = std::max(1, height());
    gmtl::AABoxd frame = _frame;
    if (frame.isEmpty()) {
        QMutexLocker lock(&_city->_mutex);
        Point3d lo(std::numeric_limits<double>::max(), 0, std::numeric_limits<double>::max());
        Point3d hi(-lo.x, 0, -lo.z);
        for (const Node* n : _city->_cnetwork._nodes) {
            lo.x = std::min(lo.x, n->_draw_pos.x), lo.z = std::min(lo.z, n->_draw_pos.z);
            hi.x = std::max(hi.x, n->_draw_pos.x), hi.z = std::max(hi.z, n->_draw_pos.z);
        }
        // The box gets a one-unit margin on each side. With no nodes, lo stays above hi, so a 2 x
        // 2 box round the origin is shown instead.
        frame = lo.x <= hi.x ? gmtl::AABoxd(lo - Point3d(1, 0, 1), hi + Point3d(1, 0, 1))
                             : gmtl::AABoxd(Point3d(-1, 0, -1), Point3d(1, 0, 1));
    }
    const Point3d centre = (frame._min + frame._max) * 0.5;
    double halfW = std::max(frame._max.x - frame._min.x, 1e-9) * 0.5;
    double halfH = std::max(frame._max.z - frame._min.z, 1e-9) * 0.5;
    // Keep the aspect: widen whichever side is short.
    const double aspect = double(w) / double(h);
    // Example: a 200 x 100 box in a 200 x 200 window gives halfW 100, halfH 50 and aspect 1. Since
    // 2 is not below 1, halfH becomes 100.
    if (halfW / halfH < aspect)
        halfW = halfH * aspect;
    else
        halfH = halfW / aspect;

    glViewport(0, 0, w, h);
    const float g = _black_background ? 0.0f : 1.0f;
    glClearColor(g, g, g, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-halfW, halfW, -halfH, halfH, -1e6, 1e6);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(centre.x, 1000.0, centre.z, centre.x, 0.0, centre.z, 0.0, 0.0, -1.0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The attribute and matrix pushes keep the network pass's state changes out of the next frame.
    glPushAttrib(0xFFFFF);
    glPushMatrix();
    drawNetwork(_city, QRectF(0, 0, w, h), _sel_mode);
    callNetworkList(_city);
    glPopMatrix();
    glPopAttrib();
}

QImage DrawHarness::renderImage() {
    makeCurrent();
    paintGL();
    glFinish();
    const int w = std::max(1, width()), h = std::max(1, height());
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLint framebuffer = 0;  // some platforms render windows into a framebuffer object
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // With a framebuffer object bound, its first colour attachment is read. Otherwise the back
    // buffer is read when the window is double buffered, and the front buffer when it is not.
    glReadBuffer(framebuffer != 0 ? GL_COLOR_ATTACHMENT0 : format().doubleBuffer() ? GL_BACK : GL_FRONT);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    QImage image(w, h, QImage::Format_RGBA8888);
    // OpenGL rows start at the bottom and QImage rows at the top, so image row y takes GL row h -
    // 1 - y.
    for (int y = 0; y < h; ++y)
        std::copy_n(pixels.data() + static_cast<size_t>(h - 1 - y) * w * 4, w * 4, image.scanLine(y));
    return image;
}

void DrawHarness::renderFrame() {
    updateGL();
}
