// The view's OpenGL widget: its context and the map texture, the frame's pass over the network (animation,
// projection, the display list and when it is compiled again), and the model display.
#include "opengl_draw.h"

#include <QImage>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLTexture>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "city.h"
#include "edge.h"
#include "grid.h"
#include "node.h"
#include "opengl_draw_parts.h"
#include "setting_checks.h"
#include "settings_store.h"

namespace {

// Selection modes of the scene that change what is projected.
constexpr int kSelModeDisconnect = 7;
constexpr int kSelModeNoHover = 11;

// Fingerprints are compared number by number as bit patterns, so that an unchanged NaN (a setting
// that no script defines reads as NaN) counts as unchanged; with == a NaN would differ from itself
// and every frame would look changed.
bool sameKey(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

inline double pointerKey(const void* p) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(p));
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
    // The scene's screen position: window x + rect.x, rect.y + rect.height - window y, depth; false
    // (out unchanged) when p cannot be projected.
    bool screen(const Point3d& p, std::array<double, 3>& out) const {
        double wx, wy, wz;
        if (!window(p, wx, wy, wz)) return false;
        out = {{wx + rect.x(), rect.y() + rect.height() - wy, wz}};
        return true;
    }
};

}  // namespace

OpenglDraw::OpenglDraw(QWidget* parent) : QGLWidget(QGLFormat(QGL::SampleBuffers), parent, nullptr) {
    makeCurrent();
    // A value that would hide the discs, the map or the moving layout is replaced, with a message.
    _circle_scale = checkedNumber("circle_scale", 1.0, kCircleScaleRange, 1.0);
    _size_max_circle = checkedNumber("size_max_circle", 3.0, kSizeMaxCircleRange, 3.0);
    _deform_speed = checkedNumber("deform_speed", 0.1, kDeformSpeedRange, 0.1);
    _opac_map = checkedNumber("opac_map", 0.7, kOpacityRange, 0.7);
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
                   double(_edge_labels), double(selMode == kSelModeDisconnect)});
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
    const bool lines = selMode == kSelModeDisconnect;
    if (!lines && _strips_projected) {
        // Only the disconnect mode picks by line: the strips go with it.
        for (auto& entry : city->_cnetwork._edges)
            std::vector<std::array<double, 3>>().swap(entry.second->_screen_strip);
        _strips_projected = false;
    }
    if (_edge_labels || lines) {
        // The disconnect click picks a street by its line as drawn: the strip compileEdges draws.
        const bool interior = !_animating && !_deformed;
        std::vector<Point3d> strip;
        std::array<double, 3> at;
        for (auto& entry : city->_cnetwork._edges) {
            Edge* e = entry.second;
            proj.screen((e->_node_a->_draw_pos + e->_node_b->_draw_pos) * 0.5, e->_screen_pos);
            if (!lines) continue;
            opengl_draw_parts::edgeStrip(e, interior, strip);
            e->_screen_strip.clear();
            for (const Point3d& p : strip)
                if (proj.screen(p, at)) e->_screen_strip.push_back(at);
        }
        _strips_projected = lines;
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
