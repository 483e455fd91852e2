#include "opengl_draw.h"

#include "agent.h"

#include <GL/glu.h>

#include <QImage>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "city.h"
#include "draw_rules.h"
#include "edge.h"
#include "grid.h"
#include "heat_color.h"
#include "node.h"
#include "setting_checks.h"
#include "settings_store.h"

#if __has_include("spatial_tool_base.h")
#include "spatial_tool_base.h"
#define ORLAQUIN_HAS_SPATIAL_TOOL 1
#endif

namespace {

constexpr float kTwoPiF = 6.2831854820251465f;  // 2 pi in single precision
constexpr float kPointThreeF = 0.30000001192092896f;
constexpr float kOnePointOneF = 1.100000023841858f;

// Selection modes of the scene that change what is projected.
constexpr int kSelModeDisconnect = 7;
constexpr int kSelModeNoHover = 11;

inline void vertex(const Point3d& p) {
    glVertex3d(p.x, p.y, p.z);
}

inline void colour(double r, double g, double b, double a) {
    glColor4d(r, g, b, a);
}

inline void colour(const std::array<float, 4>& c, double alpha) {
    glColor4f(c[0], c[1], c[2], static_cast<float>(alpha));
}

// Fingerprints are compared number by number as bit patterns, so that an unchanged NaN (a setting
// that no script defines reads as NaN) counts as unchanged; with == a NaN would differ from itself
// and every frame would look changed.
bool sameKey(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

inline double pointerKey(const void* p) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(p));
}

// x-z offset of vertex j of an n-gon of radius r, in single precision as the circle routines use.
inline void ringOffset(int j, int n, float r, float& ox, float& oz) {
    const float angle = static_cast<float>(j) * kTwoPiF / static_cast<float>(n);
    ox = std::cos(angle) * r;
    oz = std::sin(angle) * r;
}

// A node disc is kept as three polygons of its radius r: the 12-gon, and a hexagon and a square of
// the same area as the 12-gon (radii r x sqrt(A12 / A6) and r x sqrt(A12 / A4)), drawn instead of
// the 12-gon when the disc is so small on screen that they cover the same samples to within a
// fraction of a pixel. Their vertices follow one another in the disc buffer.
constexpr int kDiscSides[3] = {12, 6, 4};
constexpr int kDiscFirst[3] = {0, 12, 18};
constexpr int kDiscVertices = 22;
constexpr float kHexagonRadius = 1.0745699318f;  // sqrt(3 / (3 sqrt(3) / 2))
constexpr float kSquareRadius = 1.2247448714f;   // sqrt(3 / 2)

// One head stroke: v turned by `degrees` about the world y axis (as glRotatef(degrees, 0, 1, 0)).
inline Point3d turnedAboutY(const Point3d& v, double degrees) {
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

// The strip of an edge: its first node, the interior points unless left out, its second node.
void edgeStrip(const Edge* e, bool interior, std::vector<Point3d>& out) {
    out.clear();
    out.push_back(e->_node_a->_draw_pos);
    if (interior) out.insert(out.end(), e->_points.begin(), e->_points.end());
    out.push_back(e->_node_b->_draw_pos);
}

double distanceToSegment(const Point3d& p, const Point3d& a, const Point3d& b) {
    const Point3d ab = b - a, ap = p - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    double t = len2 > 0.0 ? (ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / len2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    const Point3d d = ap - ab * t;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Keeps the ends of the strip and those inner points that stray more than `tolerance` from the
// line through the points kept around them (Douglas and Peucker).
void simplifyStrip(std::vector<Point3d>& strip, double tolerance) {
    const std::size_t n = strip.size();
    if (n <= 2) return;
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, n - 1}};
    while (!spans.empty()) {
        const auto span = spans.back();
        spans.pop_back();
        double worst = -1.0;
        std::size_t at = 0;
        for (std::size_t i = span.first + 1; i < span.second; ++i) {
            const double d = distanceToSegment(strip[i], strip[span.first], strip[span.second]);
            if (!(d <= worst)) worst = d, at = i;  // a NaN distance is kept
        }
        if (at != 0 && !(worst <= tolerance)) {
            keep[at] = 1;
            spans.push_back({span.first, at});
            spans.push_back({at, span.second});
        }
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) strip[out++] = strip[i];
    strip.resize(out);
}

// Projection of world points to window coordinates with the matrices read once (gluProject's maths).
struct Projector {
    double m[16];  // projection x model-view, column-major
    GLint viewport[4];
    QRectF rect;

    Projector(const GLdouble* modelview, const GLdouble* projection, const GLint* vp, QRectF r) : rect(r) {
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                double s = 0.0;
                for (int k = 0; k < 4; ++k) s += projection[k * 4 + row] * modelview[c * 4 + k];
                m[c * 4 + row] = s;
            }
        std::copy(vp, vp + 4, viewport);
    }
    // Window (x, y, depth) of p; false when it cannot be projected (w = 0).
    bool window(const Point3d& p, double& wx, double& wy, double& wz) const {
        const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        const double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        if (w == 0.0) return false;
        wx = viewport[0] + viewport[2] * (x / w * 0.5 + 0.5);
        wy = viewport[1] + viewport[3] * (y / w * 0.5 + 0.5);
        wz = z / w * 0.5 + 0.5;
        return true;
    }
    // The scene's screen position: window x + rect.x, rect.y + rect.height - window y, depth.
    void screen(const Point3d& p, std::array<double, 3>& out) const {
        double wx, wy, wz;
        if (!window(p, wx, wy, wz)) return;
        out = {{wx + rect.x(), rect.y() + rect.height() - wy, wz}};
    }
};

}  // namespace

OpenglDraw::OpenglDraw(QWidget* parent) : QGLWidget(QGLFormat(QGL::SampleBuffers), parent, nullptr) {
    makeCurrent();
    // A value that would hide the discs, the map or the moving layout is replaced, with a message.
    _circle_scale = usableSetting("circle_scale", scriptNumber("circle_scale", 1.0), kCircleScaleRange, 1.0);
    _size_max_circle =
        usableSetting("size_max_circle", scriptNumber("size_max_circle", 3.0), kSizeMaxCircleRange, 3.0);
    _deform_speed = usableSetting("deform_speed", scriptNumber("deform_speed", 0.1), kDeformSpeedRange, 0.1);
    _opac_map = usableSetting("opac_map", scriptNumber("opac_map", 0.7), kOpacityRange, 0.7);
    _black_background = scriptBool("black_background", false);

    static const float fixed[17][3] = {
        {0.0f, 0.0f, 0.5f}, {128, 194, 65}, {241, 90, 34},  {0, 178, 229},   {255, 212, 0},   {243, 113, 109},
        {221, 30, 118},     {202, 62, 150}, {0, 115, 188},  {125, 184, 66},  {238, 134, 161}, {237, 28, 36},
        {0, 182, 160},      {0, 163, 93},   {248, 152, 29}, {188, 190, 192}, {147, 149, 152}};
    _palette.reserve(517);
    for (int i = 0; i < 17; ++i) {
        const float d = i == 0 ? 1.0f : 255.0f;
        _palette.push_back({{fixed[i][0] / d, fixed[i][1] / d, fixed[i][2] / d, 1.0f}});
    }
    for (int i = 0; i < 500; ++i) {
        const int r = std::rand(), g = std::rand(), b = std::rand();
        _palette.push_back({{static_cast<float>(r % 10) / 10.0f, static_cast<float>(g % 10) / 10.0f,
                             static_cast<float>(b % 10) / 10.0f, 1.0f}});
    }
}

OpenglDraw::~OpenglDraw() {
    makeCurrent();
    if (_network_list != 0 && context() && context()->isValid()) glDeleteLists(_network_list, 1);
    if (_network_list_after != 0 && context() && context()->isValid()) glDeleteLists(_network_list_after, 1);
    if (context() && context()->isValid()) freeEdgeLists();
    if (QOpenGLContext::currentContext()) {
        freePicture();
        freeDiscs();
    }
    delete _map_texture;
    _map_texture = nullptr;
}

void OpenglDraw::toggleDeformedView() {
    _animating = true;
    _deformed = !_deformed;
}

bool OpenglDraw::ownContextCurrent() const {
    return context() && context()->isValid() && QGLContext::currentContext() == context();
}

void OpenglDraw::setMapTexture(const QImage& image) {
    _map_image = image.isNull() ? QImage() : image.mirrored();
    _map_image_pending = true;
    _force_compile = true;
    makeCurrent();
    if (ownContextCurrent()) applyMapTexture();
}

void OpenglDraw::applyMapTexture() {
    if (!_map_image_pending) return;
    delete _map_texture;
    _map_texture = nullptr;
    if (!_map_image.isNull()) _map_texture = new QOpenGLTexture(_map_image);
    _map_image = QImage();
    _map_image_pending = false;
}

// ---------------------------------------------------------------------------------------------
// The per-frame pass

void OpenglDraw::drawNetwork(City* city, QRectF rect, int selMode) {
    QMutexLocker lock(&city->_mutex);
    const bool moving = _animating;
    if (moving) animate(city);

    glScaled(1.0, _y_scale, 1.0);

    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Projector proj(modelview, projection, viewport, rect);
    double x0, y0, z0, x1, y1, z1;
    if (proj.window({0, 0, 0}, x0, y0, z0) && proj.window({100, 0, 0}, x1, y1, z1))
        _pixels_per_100 = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));

    // The list is compiled again when anything it draws may have changed.
    const std::uint64_t version = city->drawVersion();
    std::vector<double> key = drawingKey(city);
    const bool recompile = _force_compile || moving || version != _compiled_version || !sameKey(key, _compiled_key);

    // Nodes, edges and elements are projected again when the camera or the positions changed.
    std::vector<double> camera(modelview, modelview + 16);
    camera.insert(camera.end(), projection, projection + 16);
    camera.insert(camera.end(), viewport, viewport + 4);
    camera.insert(camera.end(),
                  {rect.x(), rect.y(), rect.width(), rect.height(), double(selMode == kSelModeNoHover),
                   double(_edge_labels || selMode == kSelModeDisconnect)});
    if (recompile || !sameKey(camera, _projected_key)) {
        project(city, rect, selMode);
        _projected_key.swap(camera);
    }
    (void)proj;

    if (recompile) {
        compile(city);
        _compiled_version = version;
        _compiled_key.swap(key);
        _force_compile = false;
    }
}

void OpenglDraw::callNetworkList(City* city) {
    QMutexLocker lock(&city->_mutex);
    if (_network_list == 0) return;
    prepareEdgeList(city);
    // A frame that repeats the previous one (same list, same camera) is kept as a picture; the
    // frames after it show the picture instead of playing the list again.
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<double> key(modelview, modelview + 16);
    key.insert(key.end(), projection, projection + 16);
    key.insert(key.end(), viewport, viewport + 4);
    key.push_back(double(_compile_count));
    key.push_back(double(_network_list));
    key.push_back(_detail_by_scale ? 1.0 : 0.0);
    if (pictureUsable() && viewport[2] > 0 && viewport[3] > 0) {
        if (_picture && sameKey(key, _picture_key)) {
            drawPicture();
            ++_picture_frames;
            return;
        }
        if (sameKey(key, _last_call_key)) {
            renderPicture(viewport);
            if (_picture) {
                _picture_key = key;
                drawPicture();
                return;
            }
        }
    }
    _last_call_key.swap(key);
    playNetwork();
    glFlush();
}

void OpenglDraw::playNetwork() {
    glPushMatrix();
    glCallList(_network_list);
    if (_edge_list_now != 0) glCallList(_edge_list_now);
    drawDiscs();
    if (_network_list_after != 0) glCallList(_network_list_after);
    glPopMatrix();
}

int OpenglDraw::discSides(double pixelRadius) {
    // The square strays up to 0.225 r from the circle, the hexagon up to 0.075 r: each is used
    // while that stays within an eighth of a pixel (half the spacing of the four samples).
    if (!(pixelRadius >= 0.0)) return 12;
    if (pixelRadius <= 0.125 / 0.225) return 4;
    if (pixelRadius <= 0.125 / 0.075) return 6;
    return 12;
}

void OpenglDraw::drawDiscs() {
    _culled_discs = 0;
    const std::size_t discs = _disc_bounds.size() / 4;
    if (discs == 0) return;
    if (_disc_buffer_stale && _disc_vertices.size() != discs * kDiscVertices * 3) return;  // nothing to upload
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx) return;
    QOpenGLFunctions* f = ctx->functions();

    // The view's clip planes (from projection x model-view, as the list is played): a disc whose
    // bounding sphere lies wholly outside one of them puts no sample in the window.
    GLdouble modelview[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    double m[16];  // column-major
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + r] * modelview[c * 4 + k];
            m[c * 4 + r] = sum;
        }
    auto row = [&](int r, int c) { return m[c * 4 + r]; };
    double planes[4][4];  // left, right, bottom, top: row3 +- row0, row3 +- row1
    for (int i = 0; i < 4; ++i) {
        const int axis = i / 2;
        const double sign = (i % 2 == 0) ? 1.0 : -1.0;
        double len = 0.0;
        for (int c = 0; c < 4; ++c) planes[i][c] = row(3, c) + sign * row(axis, c);
        for (int c = 0; c < 3; ++c) len += planes[i][c] * planes[i][c];
        len = std::sqrt(len);
        // Normalised, so that the plane's value at a point is its distance; with a slack of one part
        // in a thousand of the sphere, a disc at the border is never left out.
        for (int c = 0; c < 4; ++c) planes[i][c] = len > 0.0 ? planes[i][c] / len : 0.0;
    }
    // Pixels per world unit at a disc: the larger of the window's half-width and half-height times
    // the length of the x and y rows, over the disc's w.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    double rowScale = 0.0;
    for (int axis = 0; axis < 2; ++axis) {
        const double half = 0.5 * double(viewport[2 + axis]);
        rowScale = std::max(rowScale, half * std::sqrt(row(axis, 0) * row(axis, 0) + row(axis, 1) * row(axis, 1) +
                                                       row(axis, 2) * row(axis, 2)));
    }
    _disc_sides_drawn = {};
    _disc_indices.clear();
    _disc_indices.reserve(discs * 30);
    for (std::size_t d = 0; d < discs; ++d) {
        const float* b = &_disc_bounds[d * 4];
        bool outside = false;
        for (const auto& p : planes) {
            const double v = p[0] * b[0] + p[1] * b[1] + p[2] * b[2] + p[3];
            if (std::isfinite(v) && v < -(double(b[3]) * double(kSquareRadius) * 1.001 + 1e-9)) {
                outside = true;
                break;
            }
        }
        if (outside) {
            ++_culled_discs;
            continue;
        }
        int level = 0;
        if (_detail_by_scale) {
            const double w = row(3, 0) * b[0] + row(3, 1) * b[1] + row(3, 2) * b[2] + row(3, 3);
            if (w > 0.0) {
                const int sides = discSides(double(b[3]) * rowScale / w);
                level = sides == 4 ? 2 : sides == 6 ? 1 : 0;
            }
        }
        ++_disc_sides_drawn[level];
        // The polygon as the fan of triangles (0, j, j + 1).
        const GLuint base = static_cast<GLuint>(d * kDiscVertices + kDiscFirst[level]);
        const GLuint sides = static_cast<GLuint>(kDiscSides[level]);
        for (GLuint j = 1; j + 1 < sides; ++j) _disc_indices.insert(_disc_indices.end(), {base, base + j, base + j + 1});
    }
    if (_disc_indices.empty()) return;

    if (_disc_buffer == 0) f->glGenBuffers(1, &_disc_buffer);
    f->glBindBuffer(GL_ARRAY_BUFFER, _disc_buffer);
    if (_disc_buffer_stale) {
        // Uploaded once per compile; the buffer keeps the only copy.
        const GLsizeiptr vertexBytes = GLsizeiptr(_disc_vertices.size() * sizeof(float));
        const GLsizeiptr colourBytes = GLsizeiptr(_disc_colours.size() * sizeof(float));
        f->glBufferData(GL_ARRAY_BUFFER, vertexBytes + colourBytes, nullptr, GL_STATIC_DRAW);
        f->glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, _disc_vertices.data());
        f->glBufferSubData(GL_ARRAY_BUFFER, vertexBytes, colourBytes, _disc_colours.data());
        _disc_colour_offset = std::size_t(vertexBytes);
        std::vector<float>().swap(_disc_vertices);
        std::vector<float>().swap(_disc_colours);
        _disc_buffer_stale = false;
    }
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glColorPointer(4, GL_FLOAT, 0, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(_disc_colour_offset)));
    glDrawElements(GL_TRIANGLES, GLsizei(_disc_indices.size()), GL_UNSIGNED_INT, _disc_indices.data());
    glPopClientAttrib();
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void OpenglDraw::freeDiscs() {
    if (_disc_buffer != 0) {
        if (QOpenGLContext* ctx = QOpenGLContext::currentContext()) ctx->functions()->glDeleteBuffers(1, &_disc_buffer);
        _disc_buffer = 0;
    }
    // The vertices went with the buffer: no discs until the next compile.
    _disc_bounds.clear();
    _disc_vertices.clear();
    _disc_colours.clear();
    _disc_buffer_stale = true;
    _force_compile = true;
}

bool OpenglDraw::pictureUsable() const {
    if (!QOpenGLContext::currentContext() || !QOpenGLFramebufferObject::hasOpenGLFramebufferObjects())
        return false;
    if (glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_STENCIL_TEST)) return false;
    GLint src = 0, dst = 0, srcA = 0, dstA = 0, eq = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcA);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstA);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq);
    return src == GL_SRC_ALPHA && dst == GL_ONE_MINUS_SRC_ALPHA && srcA == GL_SRC_ALPHA &&
           dstA == GL_ONE_MINUS_SRC_ALPHA && eq == GL_FUNC_ADD;
}

void OpenglDraw::renderPicture(const GLint* viewport) {
    const QSize size(viewport[2], viewport[3]);
    // The frame's own target (not always framebuffer 0); making a framebuffer object may bind it.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!_picture || _picture->size() != size) {
        freePicture();
        QOpenGLFramebufferObjectFormat sampled;
        sampled.setSamples(std::max(0, format().samples()));
        sampled.setInternalTextureFormat(GL_RGBA8);
        _picture_samples = new QOpenGLFramebufferObject(size, sampled);
        QOpenGLFramebufferObjectFormat plain;
        plain.setInternalTextureFormat(GL_RGBA8);
        _picture = new QOpenGLFramebufferObject(size, plain);
        if (!_picture_samples->isValid() || !_picture->isValid()) freePicture();
        ctx->functions()->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        if (!_picture) return;
    }
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT);
    _picture_samples->bind();
    glViewport(0, 0, size.width(), size.height());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Colours premultiplied by their alpha, alpha composed "over": the picture laid over the frame
    // with (1, 1 - alpha) gives what drawing the list directly gives.
    ctx->functions()->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                          GL_ONE_MINUS_SRC_ALPHA);
    playNetwork();
    QOpenGLFramebufferObject::blitFramebuffer(_picture, _picture_samples);
    ctx->functions()->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glPopAttrib();
}

void OpenglDraw::drawPicture() {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, _picture->texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glFlush();
}

void OpenglDraw::freePicture() {
    delete _picture_samples;
    delete _picture;
    _picture_samples = nullptr;
    _picture = nullptr;
    _picture_key.clear();
}

void OpenglDraw::animate(City* city) {
    // The radial positions are read from the City's published copy of the last search (the worker may
    // be rewriting the nodes' own); a node the copy has no entry for stays at its position.
    const SearchSnapshot& search = city->_search_info;
    const std::vector<Node*>& nodes = city->_cnetwork._nodes;
    auto target = [&](std::size_t i, const Node* n) -> const Point3d& {
        if (!_deformed) return n->_pos;
        const SearchSnapshot::Entry* entry = search.find(i, n);
        return entry ? entry->radial : n->_pos;
    };
    double largest = 0.0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node* n = nodes[i];
        const Point3d d = target(i, n) - n->_draw_pos;
        largest = std::max({largest, std::abs(d.x), std::abs(d.y), std::abs(d.z)});
        n->_draw_pos += d * _deform_speed;
    }
    // The value grid's cells move the same way, without counting toward the largest difference.
    if (Grid* grid = city->_grid)
        for (GridCell* c : grid->_cells) {
            const Point3d& goal = _deformed ? c->_radial_pos : c->_pos;
            c->_draw_pos += (goal - c->_draw_pos) * _deform_speed;
        }
    if (largest < 1.0 && !city->isRunning()) {
        for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->_draw_pos = target(i, nodes[i]);
        if (Grid* grid = city->_grid)
            for (GridCell* c : grid->_cells) c->_draw_pos = _deformed ? c->_radial_pos : c->_pos;
        _animating = false;
    }
}

void OpenglDraw::project(City* city, QRectF rect, int selMode) {
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Projector proj(modelview, projection, viewport, rect);
    ++_projection_count;

    if (selMode != kSelModeNoHover)
        for (Node* n : city->_sorted_nodes) proj.screen(n->_draw_pos, n->_screen_pos);
    if (_edge_labels || selMode == kSelModeDisconnect)
        for (auto& entry : city->_cnetwork._edges) {
            Edge* e = entry.second;
            proj.screen((e->_node_a->_draw_pos + e->_node_b->_draw_pos) * 0.5, e->_screen_pos);
        }
    // Element labels read these whether or not the markers are shown.
    for (int id : {city->_origin_layer_id, city->_destination_layer_id}) {
        if (id < 0 || id >= city->_generatrixpoints.size()) continue;
        for (Element& el : city->_generatrixpoints[id].elements) proj.screen(el._pos, el._screen_pos);
    }
}

std::vector<double> OpenglDraw::drawingKey(City* city) const {
    std::vector<double> k = {
        double(_deformed), double(_show_grid_surface), double(_show_kriging_surface), double(_show_routes),
        double(_heat_colors), double(_point_size), double(_show_obstacles), double(_show_elements),
        double(_show_emphasis), double(_fixed_circle_size), double(_nodes_as_dots), double(_edge_color_mode),
        double(_show_edge_section), double(_grid_3d), double(_show_edges), _circle_scale, _size_max_circle,
        _node_alpha, _opac_map, _grid_alpha, _edge_alpha, _flow_factor, _value_filter, double(_edge_labels),
        double(_animating), double(_black_background), double(_top_n), double(_palette.size()),
        pointerKey(_palette.data()), pointerKey(_map_texture), double(_edge_width),
        double(_show_routing_elements),
        // The City's containers: a writer that forgets the version still changes one of these.
        pointerKey(city), double(city->_cnetwork._nodes.size()), pointerKey(city->_cnetwork._nodes.data()),
        double(city->_cnetwork._edges.size()), double(city->_sorted_nodes.size()),
        pointerKey(city->_sorted_nodes.data()), double(city->_routes.size()),
        double(city->_betweenness_routes.size()), pointerKey(city->_root_node),
        pointerKey(city->_target_node), double(city->_network_pickups.size()),
        double(city->_network_destinations.size()), double(city->_trace_destinations.size()),
        double(city->_generatrixpoints.size()), double(city->_origin_layer_id),
        double(city->_destination_layer_id), double(city->_eval_mode), double(city->_eval_2edgenodes),
        pointerKey(city->_spatial_tool), pointerKey(city->_grid),
        // The contours are drawn only while the worker is idle.
        double(city->_grid && city->isRunning())};
    for (const Route& r : city->_routes) k.push_back(double(r._edges.size()));
    for (int id : {city->_origin_layer_id, city->_destination_layer_id})
        if (id >= 0 && id < city->_generatrixpoints.size())
            k.push_back(double(city->_generatrixpoints[id].elements.size()));
    return k;
}

// ---------------------------------------------------------------------------------------------
// The display list

void OpenglDraw::edgeBounds(City* city) {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    auto add = [&](const Point3d& p) {
        const double v[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
    };
    for (auto& entry : city->_cnetwork._edges) {
        const Edge* e = entry.second;
        add(e->_node_a->_draw_pos);
        add(e->_node_b->_draw_pos);
        for (const Point3d& p : e->_points) add(p);
    }
    for (int i = 0; i < 3; ++i) _edge_bounds[i] = lo[i], _edge_bounds[3 + i] = hi[i];
}

int OpenglDraw::edgeDetailLevel(double pixelsPerUnit) {
    // Inner points within an eighth of a pixel of their line are left out; the tolerance of level
    // k is 2^k world units.
    if (!(pixelsPerUnit > 0.0) || !std::isfinite(pixelsPerUnit)) return kFullEdgeDetail;
    const double tolerance = 0.125 / pixelsPerUnit;
    if (!(tolerance >= 1.0)) return kFullEdgeDetail;
    return static_cast<int>(std::min(60.0, std::floor(std::log2(tolerance))));
}

void OpenglDraw::prepareEdgeList(City* city) {
    _edge_list_now = 0;
    if (!_show_edges) return;
    // The largest pixels per world unit over the corners of the edges' bounds, from the matrices
    // the list is played with; a corner at or behind the eye keeps every point.
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double m[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + r] * modelview[c * 4 + k];
            m[c * 4 + r] = sum;
        }
    double rowScale = 0.0;
    for (int axis = 0; axis < 2; ++axis)
        rowScale = std::max(rowScale, 0.5 * double(viewport[2 + axis]) *
                                          std::sqrt(m[axis] * m[axis] + m[4 + axis] * m[4 + axis] +
                                                    m[8 + axis] * m[8 + axis]));
    int level = kFullEdgeDetail;
    if (_edge_bounds[0] <= _edge_bounds[3]) {
        double smallestW = HUGE_VAL;
        for (int corner = 0; corner < 8; ++corner) {
            const double x = _edge_bounds[(corner & 1) ? 3 : 0], y = _edge_bounds[(corner & 2) ? 4 : 1],
                         z = _edge_bounds[(corner & 4) ? 5 : 2];
            smallestW = std::min(smallestW, m[3] * x + m[7] * y + m[11] * z + m[15]);
        }
        if (smallestW > 0.0 && _detail_by_scale) level = edgeDetailLevel(rowScale / smallestW);
    }
    _edge_level_now = level;
    for (const auto& entry : _edge_lists)
        if (entry.first == level) {
            _edge_list_now = entry.second;
            return;
        }
    // A few levels are kept, so that zooming back and forth does not compile them again.
    if (_edge_lists.size() >= 4) {
        glDeleteLists(_edge_lists.front().second, 1);
        _edge_lists.erase(_edge_lists.begin());
    }
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glPushMatrix();
    compileEdges(city, _black_background ? 1.0 : 0.0, level == kFullEdgeDetail ? 0.0 : std::ldexp(1.0, level));
    glPopMatrix();
    glEndList();
    _edge_lists.push_back({level, list});
    _edge_list_now = list;
}

void OpenglDraw::freeEdgeLists() {
    for (const auto& entry : _edge_lists) glDeleteLists(entry.second, 1);
    _edge_lists.clear();
    _edge_list_now = 0;
}

void OpenglDraw::compile(City* city) {
    ++_compile_count;
    const double ink = _black_background ? 1.0 : 0.0;
    if (_network_list != 0) glDeleteLists(_network_list, 1);
    if (_network_list_after != 0) glDeleteLists(_network_list_after, 1);
    _network_list = glGenLists(1);
    _network_list_after = glGenLists(1);
    freeEdgeLists();
    // The picture in its order: the openness layers (first list), the edges (a list of their own per
    // level of detail, made when a frame first needs it), the nodes (dots at the start of the second
    // list, discs from the disc arrays before it), then everything else in the second list.
    glNewList(_network_list, GL_COMPILE);
    glPushMatrix();
    glEnable(GL_BLEND);
    // The City holds no delivery missions: the list has no delivery orders.
    compileSpatialTool(city, ink);
    compileGround(city, ink);
    glPopMatrix();
    glEndList();
    edgeBounds(city);

    glNewList(_network_list_after, GL_COMPILE);
    glPushMatrix();
    // Edges first: the node discs, coloured by value, lie on top of the lines.
    compileNodes(city, ink);
    glPointSize(static_cast<float>(_point_size));
    compileNodeRings(city);
    if (_show_routes) compileRoutes(city);
    compileContours(city);
    if (_flow_factor > 0.0) compileForces(city);
    if (_show_emphasis) compilePicks(city);
    if (_show_elements) compileElements(city);
    if (_show_routing_elements) compileMissions(city);
    glPointSize(1.0f);
    compileIsochrones(city, ink);
    if (city->_eval_mode >= mode_kmeans_network && city->_eval_mode <= mode_ward_kmeans)
        compileClusters(city);
    if (city->_eval_mode == mode_agents) compileAgents(city, ink);

    glPopMatrix();
    glEndList();
}

void OpenglDraw::compileSpatialTool(City* city, double ink) {
#ifdef ORLAQUIN_HAS_SPATIAL_TOOL
    const SpatialToolBase* tool = city->_spatial_tool;
    if (!tool) return;
    if (_show_obstacles) {
        glBegin(GL_TRIANGLES);
        colour(ink, ink, ink + 0.1, 0.3);
        for (const Triangle& t : tool->_faces)
            for (const Point3d& p : t._points) vertex(p);
        glEnd();
    }
    glBegin(GL_LINES);
    colour(ink, ink, ink, _node_alpha);
    for (const std::vector<Point3d>& line : tool->_rayLines)
        for (size_t i = 0; i + 1 < line.size(); i += 2) {
            vertex(line[i]);
            vertex(line[i + 1]);
        }
    glEnd();
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    colour(0, 0, 0, 0.4);
    for (const Point3d& p : tool->_hitPoints) vertex(p);
    glEnd();
    glPointSize(static_cast<float>(_point_size));
    glBegin(GL_POINTS);
    for (const EvPoint& ev : tool->_evpoints) {
        double r, g, b;
        heatColorF(ev._value, r, g, b);
        colour(r, g, b, _node_alpha);
        vertex(ev._pos);
    }
    glEnd();
    glPointSize(1.0f);
#else
    (void)city;
    (void)ink;
#endif
}

void OpenglDraw::compileGround(City* city, double ink) {
    const Grid* grid = city->_grid;
    if (!grid) return;
    const double lift = _grid_3d ? 1.0 : 0.0;
    auto corners = [&](const GridCell* cell, bool textured) {
        for (const GridCell* corner : cell->_quad) {
            if (textured) glTexCoord2d(corner->_u, corner->_v);
            glVertex3d(corner->_draw_pos.x, corner->_draw_pos.y * lift, corner->_draw_pos.z);
        }
    };
    if (_opac_map > 0.0) {
        applyMapTexture();  // the frame is drawn with this widget's context current
        glEnable(GL_TEXTURE_2D);
        if (_map_texture) _map_texture->bind();
        colour(1.0, 1.0, 1.0, _opac_map);
        for (const GridCell* cell : grid->_cells) {
            if (cell->_quad.empty()) continue;
            glBegin(GL_POLYGON);
            corners(cell, true);
            glEnd();
        }
        if (_map_texture) glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
    if (_grid_alpha > 0.0) {
        colour(ink, ink, ink, _grid_alpha);
        for (const GridCell* cell : grid->_cells) {
            if (cell->_quad.empty()) continue;
            glBegin(GL_LINE_LOOP);
            corners(cell, false);
            glEnd();
        }
    }
}

void OpenglDraw::compileContours(City* city) {
    const Grid* grid = city->_grid;
    if (!grid) return;
    glLineWidth(2.0f);
    if (!city->isRunning()) {
        glLineWidth(1.0f);
        if (city->_eval_mode == mode_kriging_contour && !_show_kriging_surface)
            grid->_contour.drawContours(5.0, 1);
        if (city->_eval_mode == mode_contour && !_show_grid_surface) grid->_plain_contour.drawContours(1.0, 1);
    }
    if (_show_kriging_surface) grid->_contour.drawSurface(1.0, 0.0);
    if (_show_grid_surface) grid->_plain_contour.drawSurface(0.5, 0.0);
}

void OpenglDraw::compileNodes(City* city, double ink) {
    glPointSize(static_cast<float>(_point_size));
    const std::vector<Node*>& sorted = city->_sorted_nodes;
    const int count = static_cast<int>(sorted.size());
    _disc_vertices.clear();
    _disc_colours.clear();
    _disc_bounds.clear();
    _disc_buffer_stale = true;
    // Dots go into the list as one batch of points. Discs go into the disc arrays, each as a fan of
    // triangles of the 12-gon (the same picture as one polygon per node) and its two stand-ins.
    if (_nodes_as_dots) glBegin(GL_POINTS);
    float ox[12], oz[12];
    for (int i = 0; i < count; ++i) {
        const Node* n = sorted[i];
        if (!n->_active || (!city->_eval_2edgenodes && n->degree() == 2)) continue;
        const double t = n->_value;
        if (!nodeDrawnByRank(i, count, _top_n, nodeShownByFilter(t, _value_filter))) continue;
        double r, g, b, a;
        if (_heat_colors) {
            nodeRampColour(t, r, g, b);
            a = _node_alpha;
        } else {
            r = g = b = ink;
            a = t;
        }
        if (_nodes_as_dots) {
            colour(r, g, b, a);
            vertex(n->_draw_pos);
            continue;
        }
        const float k = static_cast<float>(
            static_cast<float>(nodeDiscRadius(t, _circle_scale, _fixed_circle_size)) * _size_max_circle);
        const float cx = float(n->_draw_pos.x), cy = float(n->_draw_pos.y), cz = float(n->_draw_pos.z);
        const float rgba[4] = {float(r), float(g), float(b), float(a)};
        for (int level = 0; level < 3; ++level) {
            const int sides = kDiscSides[level];
            const float radius = level == 0 ? k : k * (level == 1 ? kHexagonRadius : kSquareRadius);
            for (int j = 0; j < sides; ++j) ringOffset(j, sides, radius, ox[j], oz[j]);
            for (int j = 0; j < sides; ++j) {
                _disc_vertices.insert(_disc_vertices.end(), {cx + ox[j], cy, cz + oz[j]});
                _disc_colours.insert(_disc_colours.end(), rgba, rgba + 4);
            }
        }
        _disc_bounds.insert(_disc_bounds.end(), {cx, cy, cz, std::abs(k)});
    }
    if (_nodes_as_dots) glEnd();
}

// Rings around the first node of a connect.
void OpenglDraw::compileNodeRings(City* city) {
    const float ring =
        static_cast<float>(static_cast<float>(_circle_scale * kOnePointOneF) * _size_max_circle);
    for (const Node* n : city->_sorted_nodes) {
        if (!n->_selected) continue;
        glLineWidth(3.0f);
        colour(0, 0, 1, 0.6);
        drawCircle(n->_draw_pos, ring, 12, 0, 0, 1, false);
        glLineWidth(1.0f);
    }
}

void OpenglDraw::compileEdges(City* city, double ink, double tolerance) {
    glDisable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glLineStipple(1, 0xCCCC);
    glLineWidth(static_cast<float>(_edge_width));
    const bool interior = !_animating && !_deformed;
    std::vector<Point3d> strip;

    // Base colour and the colours of the two ends in the current colour mode.
    auto colours = [&](const Edge* e, std::array<double, 4>& c1, std::array<double, 4>& c2) {
        int idx = -1;
        if (e->_type != 0)
            idx = paletteIndex(e->_type, _palette.size());
        else if (_edge_labels)
            idx = paletteIndex(e->_node_a->_group, _palette.size());
        if (idx >= 0) {
            const auto& p = _palette[idx];
            c1 = {{p[0], p[1], p[2], _edge_alpha}};
        } else if (!e->_active) {
            c1 = {{0.7, 0.7, 0.7, 0.2}};
        } else if (e->_manual) {
            c1 = {{1, 0, 0, 0.7}};
        } else {
            c1 = {{ink, ink, ink, _edge_alpha}};
        }
        double r, g, b;
        switch (_edge_color_mode) {
            case 1:
                nodeRampColour(e->_node_a->_value, r, g, b);
                c1 = {{r, g, b, _edge_alpha}};
                nodeRampColour(e->_node_b->_value, r, g, b);
                c2 = {{r, g, b, _edge_alpha}};
                return;
            case 2:
                heatColorF(edgeSlope(*e), r, g, b);
                c1 = c2 = {{r, g, b, _edge_alpha}};
                return;
            case 3:
                if (!e->_end_values.empty()) {
                    heatColorF(e->_end_values[0], r, g, b);
                    c1 = {{r, g, b, _edge_alpha}};
                }
                c2 = c1;
                if (e->_end_values.size() >= 2) {
                    heatColorF(e->_end_values[1], r, g, b);
                    c2 = {{r, g, b, _edge_alpha}};
                }
                return;
            default:
                c2 = c1;
        }
    };
    // The one-way head: at the node toward which travel is allowed.
    auto arrow = [&](const Edge* e, bool& has, Point3d& from, Point3d& to) {
        has = true;
        if (e->_cost_ab >= kBlockedCost) {
            from = interior && !e->_points.empty() ? e->_points.front() : e->_node_b->_draw_pos;
            to = e->_node_a->_draw_pos;
        } else if (e->_cost_ba >= kBlockedCost) {
            from = interior && !e->_points.empty() ? e->_points.back() : e->_node_a->_draw_pos;
            to = e->_node_b->_draw_pos;
        } else {
            has = false;
        }
    };

    if (!_show_edge_section) {
        // Runs of edges with the same stipple state share one batch of lines; an inactive (stippled)
        // edge keeps its own strip, so that the dash pattern runs along it.
        bool inRun = false, runStippled = false;
        for (auto& entry : city->_cnetwork._edges) {
            const Edge* e = entry.second;
            const bool stippled = !e->_active;
            if (!inRun || stippled != runStippled) {
                if (inRun && !runStippled) glEnd();
                if (stippled)
                    glEnable(GL_LINE_STIPPLE);
                else
                    glDisable(GL_LINE_STIPPLE);
                if (!stippled) glBegin(GL_LINES);
                inRun = true;
                runStippled = stippled;
            }
            std::array<double, 4> c1, c2;
            colours(e, c1, c2);
            edgeStrip(e, interior, strip);
            // One colour along the whole strip: its inner points may go where they are too close to
            // the line for the view to tell.
            if (tolerance > 0.0 && c1 == c2) simplifyStrip(strip, tolerance);
            const size_t last = strip.size() - 1;
            if (stippled) {
                glBegin(GL_LINE_STRIP);
                colour(c1[0], c1[1], c1[2], c1[3]);
                for (size_t i = 0; i < last; ++i) vertex(strip[i]);
                colour(c2[0], c2[1], c2[2], c2[3]);
                vertex(strip[last]);
                glEnd();
            } else {
                // The strip as separate lines; c2 arrives at the last vertex as in the strip.
                colour(c1[0], c1[1], c1[2], c1[3]);
                for (size_t i = 0; i < last; ++i) {
                    vertex(strip[i]);
                    if (i + 1 == last) colour(c2[0], c2[1], c2[2], c2[3]);
                    vertex(strip[i + 1]);
                }
            }
            bool has;
            Point3d from, to;
            arrow(e, has, from, to);
            if (has) {
                colour(c2[0], c2[1], c2[2], c2[3]);
                const Point3d v = normalized(from - to) * 10.0;
                if (stippled) glBegin(GL_LINES);
                for (double angle : {30.0, -30.0}) {
                    vertex(to);
                    vertex(to + turnedAboutY(v, angle));
                }
                if (stippled) glEnd();
            }
        }
        if (inRun && !runStippled) glEnd();
        glDisable(GL_LINE_STIPPLE);
        return;
    }

    // With sections every edge is drawn on its own, as the section changes width and stipple.
    for (auto& entry : city->_cnetwork._edges) {
        const Edge* e = entry.second;
        std::array<double, 4> c1, c2;
        colours(e, c1, c2);
        glLineWidth(static_cast<float>(_edge_width));
        if (e->_active)
            glDisable(GL_LINE_STIPPLE);
        else
            glEnable(GL_LINE_STIPPLE);
        edgeStrip(e, interior, strip);
        glBegin(GL_LINE_STRIP);
        colour(c1[0], c1[1], c1[2], c1[3]);
        for (size_t i = 0; i + 1 < strip.size(); ++i) vertex(strip[i]);
        colour(c2[0], c2[1], c2[2], c2[3]);
        vertex(strip.back());
        glEnd();
        if (e->_type == 0) {
            double base = strip.front().y;
            for (const Point3d& p : strip) base = std::min(base, p.y);
            if (strip.size() >= 2 && !(strip.back().y > strip.front().y))
                std::reverse(strip.begin(), strip.end());
            colour(0, 0, 0, 0.6);
            glLineWidth(2.0f);
            glEnable(GL_LINE_STIPPLE);
            glBegin(GL_LINE_STRIP);
            for (const Point3d& p : strip) glVertex3d(p.x, base, p.z);
            glEnd();
            glDisable(GL_LINE_STIPPLE);
            colour(c2[0], c2[1], c2[2], 0.4);
            for (size_t i = 0; i + 1 < strip.size(); ++i) {
                const Point3d& p = strip[i];
                const Point3d& q = strip[i + 1];
                glBegin(GL_POLYGON);
                vertex(p);
                vertex(q);
                glVertex3d(q.x, base, q.z);
                glVertex3d(p.x, base, p.z);
                glEnd();
            }
            glEnable(GL_LINE_STIPPLE);
            colour(0, 0, 0, 0.6);
            glBegin(GL_LINES);
            for (const Node* n : {e->_node_a, e->_node_b}) {
                vertex(n->_draw_pos);
                glVertex3d(n->_draw_pos.x, base, n->_draw_pos.z);
            }
            glEnd();
            glDisable(GL_LINE_STIPPLE);
        }
        bool has;
        Point3d from, to;
        arrow(e, has, from, to);
        if (has) drawArrowHead(from, to, 10.0, true, nullptr, nullptr);
    }
    glDisable(GL_LINE_STIPPLE);
}

void OpenglDraw::compileRoutes(City* city) {
    glLineWidth(6.0f);
    const size_t n = city->_routes.size();
    const double alpha = n < 2 ? 0.6 : 0.7 / double(n) + 0.3;
    const bool interior = !_animating && !_deformed;
    const bool missions = city->_eval_mode == mode_routing_missions;
    std::vector<Point3d> strip;
    auto edge = [&](const Edge* e, double lift) {
        edgeStrip(e, interior, strip);
        for (size_t i = 0; i + 1 < strip.size(); ++i) {
            glVertex3d(strip[i].x, strip[i].y + lift, strip[i].z);
            glVertex3d(strip[i + 1].x, strip[i + 1].y + lift, strip[i + 1].z);
        }
    };
    glBegin(GL_LINES);
    colour(1, 0, 0, alpha);
    int k = 0;
    for (auto it = city->_routes.rbegin(); it != city->_routes.rend(); ++it, ++k) {
        const std::vector<Edge*>& edges = it->_edges;
        for (size_t i = 0; i < edges.size(); ++i) {
            if (missions) {
                double r, g, b;
                heatColorF(1.0 - double(i) / double(edges.size()), r, g, b);
                colour(r, g, b, alpha);
            }
            edge(edges[i], 10.0 * k);
        }
    }
    for (const std::vector<Edge*>& edges : city->_betweenness_routes) {
        for (const Edge* e : edges) edge(e, 10.0 * k);
        ++k;
    }
    glEnd();
    const float ring =
        static_cast<float>(static_cast<float>(_circle_scale * kOnePointOneF) * _size_max_circle);
    if (city->_root_node) {
        glLineWidth(4.0f);
        colour(1, 0, 0, 0.6);
        drawCircle(city->_root_node->_draw_pos, ring, 12, 0, 0, 1, false);
    }
    if (city->_target_node) {
        glLineWidth(4.0f);
        colour(0, 0, 1, 0.6);
        drawCircle(city->_target_node->_draw_pos, ring, 12, 0, 0, 1, false);
    }
    glLineWidth(1.0f);
}

void OpenglDraw::compileForces(City* city) {
    const float start[4] = {0, 0, 0, 0};
    for (const Node* n : city->_cnetwork._nodes)
        for (const GravityForce& f : n->_forces) {
            const Point3d to = n->_draw_pos + Point3d(f.x, f.y, f.z);
            if (!to.isFinite()) continue;  // no direction to draw
            double r, g, b;
            heatColorF(f.force, r, g, b);
            const float end[4] = {float(r), float(g), float(b), float(_flow_factor)};
            glLineWidth(forceLineWidth(f.force));
            drawArrow(n->_draw_pos, to, 0.20000000298023224f, start, end);
        }
    glLineWidth(1.0f);
}

void OpenglDraw::compilePicks(City* city) {
    glLineWidth(2.0f);
    const float r = static_cast<float>(static_cast<float>(_circle_scale * 1.5) * _size_max_circle);
    for (const Node* n : city->_network_pickups) {
        colour(1, 0, 0, 1);
        drawCircle(n->_draw_pos, r, 12, 0, 0, 1, false);
    }
    for (const Node* n : city->_network_destinations) {
        colour(0, 0, 1, 1);
        drawCircle(n->_draw_pos, r, 12, 0, 0, 1, false);
    }
    for (const Node* n : city->_trace_destinations) {
        colour(1, 0, 0, 1);
        drawCircle(n->_draw_pos, r, 12, 0, 0, 1, false);
    }
}

void OpenglDraw::compileMissions(City* city) {
    const float scale = static_cast<float>(_fixed_circle_size ? _circle_scale : _circle_scale * kPointThreeF);
    for (const Mission* m : city->_missions) {
        if (!m->_node) continue;
        double r = 0, g = 0, b = 0, size = 15;
        switch (m->_kind) {
            case Mission::supplier: g = 1; size = 10; break;
            case Mission::order: b = 1; break;
            case Mission::origin: r = 1; break;
            case Mission::hub: r = 1; g = 1; break;
            default: break;
        }
        const float w = scale * static_cast<float>(size) * static_cast<float>(_size_max_circle);
        colour(r, g, b, _node_alpha);
        drawCircle(m->_node->_draw_pos, w, 12, 1, 0, 0, true);
        colour(0, 0, 0, _node_alpha);
        drawCircle(m->_node->_draw_pos, w, 12, 1, 0, 0, false);
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0xCCCC);
        colour(1, 0, 0, 1);
        glBegin(GL_LINES);
        for (const Mission* s : m->_suppliers) {
            if (!s || !s->_node) continue;
            vertex(m->_node->_draw_pos);
            vertex(s->_node->_draw_pos);
        }
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }
}

void OpenglDraw::compileElements(City* city) {
    const float radius = static_cast<float>(
        static_cast<float>(_fixed_circle_size ? _circle_scale : _circle_scale * kPointThreeF) *
        _size_max_circle);
    const int ids[2] = {city->_origin_layer_id, city->_destination_layer_id};
    for (int layer = 0; layer < 2; ++layer) {
        const int id = ids[layer];
        if (id < 0 || id >= city->_generatrixpoints.size()) continue;
        const double red = layer == 0 ? 1.0 : 0.0;
        // The list plays under the picture's vertical scale: positions go in as they are.
        for (const Element& el : city->_generatrixpoints[id].elements) {
            colour(red, 0, 1.0 - red, _node_alpha);
            drawCircle(el._pos, radius, 12, 0, 0, 1, false);
            glBegin(GL_LINES);
            vertex(el._pos);
            vertex(el._source_pos);
            glEnd();
            glPointSize(3.0f);
            glBegin(GL_POINTS);
            colour(red, 0, 1.0 - red, _node_alpha);
            vertex(el._pos);
            glEnd();
        }
    }
}

void OpenglDraw::compileIsochrones(City* city, double ink) {
    if (!_deformed || !city->_root_node) return;
    glLineWidth(1.0f);
    colour(ink, ink, ink, 0.6);
    for (int i = 0; i < 12; ++i)
        drawCircle(city->_root_node->_draw_pos, static_cast<float>(i * 333.33333333333337), 120, 0, 0, 1,
                   false);
}

// Every cluster: a filled disc at its centre in the colour of the centre's value, and lines to its
// members, along the branch routes or straight when it has none.
void OpenglDraw::compileClusters(City* city) {
    const bool interior = !_animating && !_deformed;
    const float radius = static_cast<float>(_circle_scale * _size_max_circle * 3.0);
    std::vector<Point3d> strip;
    for (const Cluster& c : city->_clusters) {
        if (!c._center) continue;
        double r, g, b;
        heatColorF(c._center->_value, r, g, b);
        colour(r, g, b, _node_alpha);
        drawCircle(c._center->_draw_pos, radius, 12, 0, 0, 1, true);
        glLineWidth(static_cast<float>(_edge_width + 1));
        colour(r, g, b, 1.0);
        if (c._no_branch) {
            glBegin(GL_LINES);
            for (const Node* n : c._nodes) {
                vertex(c._center->_draw_pos);
                vertex(n->_draw_pos);
            }
            glEnd();
        } else {
            for (const Route& route : c._branch)
                for (const Edge* e : route._edges) {
                    edgeStrip(e, interior, strip);
                    glBegin(GL_LINE_STRIP);
                    for (const Point3d& p : strip) vertex(p);
                    glEnd();
                }
        }
        glLineWidth(1.0f);
    }
}

void OpenglDraw::compileAgents(City* city, double ink) {
    if (city->_agents.empty()) return;
    const float alpha = 1.0f / static_cast<float>(city->_agents.size()) + 0.1f;
    const float radius = static_cast<float>(_circle_scale * _size_max_circle * 1.1);
    for (const Agent* a : city->_agents) {
        const Point3d at = a->_position + a->_offset;
        colour(ink, ink, ink, 1.0);
        drawCircle(at, radius, 12, 0, 0, 1, false);
        if (!a->_destination) continue;
        colour(0.0, 0.0, 1.0, alpha);
        glBegin(GL_LINES);
        vertex(at);
        vertex(a->_destination->_draw_pos);
        glEnd();
    }
}

// ---------------------------------------------------------------------------------------------
// Model display

void OpenglDraw::drawModel() {
    drawModelList(_model_list);
}

void OpenglDraw::drawModelList(GLuint list) {
    makeCurrent();
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glEnable(GL_COLOR_MATERIAL);
    glDisable(GL_CULL_FACE);
    glClearDepth(0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_DITHER);
    glEnable(GL_TEXTURE_2D);

    auto setLight = [](GLenum which, const ModelLight& l) {
        glLightfv(which, GL_POSITION, l.position.data());
        glLightfv(which, GL_AMBIENT, l.ambient.data());
        glLightfv(which, GL_DIFFUSE, l.diffuse.data());
        glLightfv(which, GL_SPECULAR, l.specular.data());
        glEnable(which);
    };
    if (_use_model_lights) {
        if (_lights.empty()) {
            setLight(GL_LIGHT0, ModelLight());
        } else {
            GLint maxLights = 0;
            glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
            const size_t count = std::min(_lights.size(), static_cast<size_t>(std::max(maxLights, 0)));
            for (size_t i = 0; i < count; ++i) setLight(GL_LIGHT0 + static_cast<GLenum>(i), _lights[i]);
        }
    } else {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        setLight(GL_LIGHT0, ModelLight{{{0.0f, 40000.0f, 40000.0f, 0.0f}},
                                       {{0.0f, 0.0f, 0.0f, 1.0f}},
                                       {{1.0f, 1.0f, 1.0f, 1.0f}},
                                       {{1.0f, 1.0f, 1.0f, 1.0f}}});
        glPopMatrix();
    }
    glPushMatrix();
    if (list != 0) glCallList(list);
    glFlush();
    glPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// Primitives

void OpenglDraw::drawCircle(Point3d centre, float r, int n, int a, int b, int c, bool filled) {
    // The translation is applied to the vertices (in single precision, as glTranslatef would), so
    // that a list of many circles holds no matrix changes.
    const float cx = float(centre.x), cy = float(centre.y), cz = float(centre.z);
    glBegin(filled ? GL_POLYGON : GL_LINE_LOOP);
    for (int i = 0; i < n; ++i) {
        const float angle = static_cast<float>(i) * kTwoPiF / static_cast<float>(n);
        const float s = std::sin(angle) * r, co = std::cos(angle) * r;
        if (a == 1)
            glVertex3f(cx + s, cy, cz + co);
        else if (b == 1)
            glVertex3f(cx + co, cy + s, cz);
        else if (c == 1)
            glVertex3f(cx + co, cy, cz + s);
    }
    glEnd();
}

void OpenglDraw::drawArrow(Point3d a, Point3d b, float scale, const float* colourA, const float* colourB) {
    glBegin(GL_LINES);
    if (colourA) glColor4fv(colourA);
    vertex(a);
    if (colourB) glColor4fv(colourB);
    vertex(b);
    const Point3d v = (a - b) * static_cast<double>(scale);
    for (double angle : {30.0, -30.0}) {
        vertex(b);
        vertex(b + turnedAboutY(v, angle));
    }
    glEnd();
}

void OpenglDraw::drawArrowHead(Point3d a, Point3d b, double length, bool headOnly, const float* colourA,
                               const float* colourB) {
    glBegin(GL_LINES);
    if (!headOnly) {
        if (colourA) glColor4fv(colourA);
        vertex(a);
        if (colourB) glColor4fv(colourB);
        vertex(b);
    }
    const Point3d v = normalized(a - b) * length;
    for (double angle : {30.0, -30.0}) {
        vertex(b);
        vertex(b + turnedAboutY(v, angle));
    }
    glEnd();
}
