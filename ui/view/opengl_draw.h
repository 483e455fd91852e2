#pragma once

#include <GL/gl.h>

#include <QGLWidget>
#include <QImage>
#include <QRectF>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "point3d.h"

class City;
class QImage;
class QOpenGLFramebufferObject;
class QOpenGLTexture;

// A light of the model display: a directional light (w = 0) or a point light (w = 1) with its
// colours. The default is a white directional light shining along the view direction.
struct ModelLight {
    std::array<float, 4> position{{0.0f, 0.0f, 1.0f, 0.0f}};
    std::array<float, 4> ambient{{0.0f, 0.0f, 0.0f, 1.0f}};
    std::array<float, 4> diffuse{{1.0f, 1.0f, 1.0f, 1.0f}};
    std::array<float, 4> specular{{1.0f, 1.0f, 1.0f, 1.0f}};
};

// The OpenGL widget of the view and the painter of the street network.
//
// Once per frame the owner (the scene's background pass) calls drawNetwork, which animates the node
// positions, projects nodes, edges and elements to window coordinates for picking and labels, and
// brings the display list of the picture up to date; callNetworkList then plays the list. The public
// fields are the drawing settings, written directly by the panels and keys.
//
// The list is compiled again only when something it draws has changed: the City's drawing version
// (City::_draw_version, bumped by every writer of what is drawn), a cheap fingerprint of the City's
// containers, the drawing fields below, or a running animation. Nodes, edges and elements are
// projected again only when the camera, the viewport or the positions changed. Everything runs on
// the GUI thread with this widget's context current.
//
// Zoomed out, what cannot be told apart on screen is left out of a frame: node discs a pixel or two
// across are drawn as hexagons or squares of the same area, and the edges are played from a list of
// their own in which inner points within an eighth of a pixel of their line are left out (one list
// per power of two of that tolerance, made when first needed).
//
// The scene wraps its calls in glPushAttrib / glPopAttrib, inside QPainter::beginNativePainting /
// endNativePainting.
class OpenglDraw : public QGLWidget {
public:
    explicit OpenglDraw(QWidget* parent = nullptr);
    ~OpenglDraw() override;

    // The per-frame pass: animation, projection, and the display list brought up to date. Holds the
    // City's _mutex throughout. selMode is the scene's selection mode: 11 (no hover) skips the node
    // projection, 7 (disconnect) projects the edge midpoints and each edge's drawn strip
    // (Edge::_screen_strip, emptied again in the other modes).
    void drawNetwork(City* city, QRectF rect, int selMode);
    // Plays the network list (holding the City's _mutex).
    void callNetworkList(City* city);
    void drawModel();
    void drawModelList(GLuint list);
    void toggleDeformedView();

    // Replaces the ground picture: the previous texture is freed and the new one made while this
    // widget's own context is current, at once or at the next frame (a texture made in another
    // widget's context would outlive it). A null image leaves no texture.
    void setMapTexture(const QImage& image);

    void drawCircle(Point3d centre, float r, int n, int a, int b, int c, bool filled);
    void drawArrow(Point3d a, Point3d b, float scale, const float* colourA, const float* colourB);
    void drawArrowHead(Point3d a, Point3d b, double length, bool headOnly, const float* colourA,
                       const float* colourB);

    // Number of times the network list has been compiled, and the node projections done (for tests
    // and the benchmark).
    std::uint64_t compileCount() const { return _compile_count; }
    std::uint64_t projectionCount() const { return _projection_count; }
    // Everything the list depends on besides the City's version: the drawing fields and the sizes
    // and identities of the City's containers. Read under the City's _mutex.
    std::vector<double> drawingKey(City* city) const;
    // Node discs left out of the last played frame because they lie outside the view (for tests and
    // the benchmark).
    std::size_t culledDiscCount() const { return _culled_discs; }
    // Sides of the polygon that stands for a node disc of the given radius in pixels: 12 for a disc
    // that shows its shape, 6 or 4 (of the same area) for discs a pixel or two across.
    static int discSides(double pixelRadius);
    // Discs of the last played frame drawn as 12-gons, hexagons and squares.
    std::array<std::size_t, 3> discSidesDrawn() const { return _disc_sides_drawn; }
    // Whether small discs are drawn with fewer sides and edges with fewer points when zoomed out (on
    // unless a test or benchmark compares with the full detail).
    void setDetailByScale(bool on) { _detail_by_scale = on; }
    // The edges' level of detail at a scale of pixels per world unit: kFullEdgeDetail keeps every
    // point; level k leaves out inner points within 2^k units (an eighth of a pixel) of their line.
    static constexpr int kFullEdgeDetail = -1;
    static int edgeDetailLevel(double pixelsPerUnit);
    // The level of the last played frame.
    int edgeLevel() const { return _edge_level_now; }
    // Number of frames that showed the kept picture instead of playing the list.
    std::uint64_t pictureFrameCount() const { return _picture_frames; }

    bool _deformed = false;
    int _label_mode = 0;
    bool _show_grid_surface = false;
    bool _show_kriging_surface = false;
    bool _show_routes = true;
    bool _heat_colors = true;
    int _point_size = 1;
    bool _show_high_speed = true;
    bool _show_obstacles = true;
    bool _show_elements = true;
    bool _show_emphasis = true;
    bool _fixed_circle_size = false;
    bool _nodes_as_dots = false;
    int _edge_color_mode = 0;
    bool _show_edge_section = false;
    bool _grid_3d = false;
    bool _show_edges = true;
    double _circle_scale = 1.0;
    double _size_max_circle = 3.0;
    double _deform_speed = 0.1;
    double _node_alpha = 0.5;
    double _opac_map = 0.7;
    double _grid_alpha = 0.0;
    double _edge_alpha = 0.6;
    double _flow_factor = 0.6;
    double _pixels_per_100 = 0.1;
    double _value_filter = 1.0;
    bool _edge_labels = false;
    bool _animating = false;
    bool _black_background = false;
    int _top_n = 0;
    std::vector<std::array<float, 4>> _palette;
    double _y_scale = 1.0;
    QOpenGLTexture* _map_texture = nullptr;
    QImage _map_image;                // the ground picture waiting for this widget's context
    bool _map_image_pending = false;
    bool ownContextCurrent() const;
    void applyMapTexture();
    int _edge_width = 2;
    bool _show_routing_elements = false;
    int _current_path = -1;
    GLuint _network_list = 0;
    GLuint _model_list = 0;
    bool _use_model_lights = false;
    std::vector<ModelLight> _lights;

private:
    void animate(City* city);
    void project(City* city, QRectF rect, int selMode);
    void compile(City* city);
    void compileSpatialTool(City* city, double ink);
    void compileGround(City* city, double ink);
    void compileContours(City* city);
    void compileNodes(City* city, double ink);
    void compileNodeRings(City* city);
    // Plays the picture: the list, the node discs of the view, the list of what follows the nodes.
    void playNetwork();
    // Draws the node discs whose bounds meet the view, in their order, from the disc arrays.
    void drawDiscs();
    void freeDiscs();
    // tolerance > 0: inner points of one-coloured edges within that distance of the line through
    // their neighbours are left out.
    void compileEdges(City* city, double ink, double tolerance = 0.0);
    // The bounds of the edges' points, for the level of detail.
    void edgeBounds(City* city);
    // Picks the edges' level of detail for the current matrices and makes its list if needed.
    void prepareEdgeList(City* city);
    void freeEdgeLists();
    void compileRoutes(City* city);
    void compileForces(City* city);
    void compilePicks(City* city);
    void compileElements(City* city);
    // Delivery orders and suppliers, with a stippled line from each order to its suppliers.
    void compileMissions(City* city);
    void compileIsochrones(City* city, double ink);
    void compileClusters(City* city);
    void compileAgents(City* city, double ink);
    // The kept picture: the list rendered once into a framebuffer (transparent where nothing is
    // drawn, colours premultiplied) and laid over the frame as one quad while neither the list nor
    // the camera changes. Only with the usual blending and no depth test, where the result is the same.
    bool pictureUsable() const;
    void renderPicture(const GLint* viewport);
    void drawPicture();
    void freePicture();

    std::uint64_t _compiled_version = ~std::uint64_t(0);
    std::vector<double> _compiled_key;
    std::vector<double> _projected_key;
    std::uint64_t _projected_version = ~std::uint64_t(0);
    bool _force_compile = true;
    std::uint64_t _compile_count = 0;
    std::uint64_t _projection_count = 0;
    bool _strips_projected = false;  // the edges hold their projected strips (disconnect mode)
    std::vector<double> _last_call_key;
    std::vector<double> _picture_key;
    QOpenGLFramebufferObject* _picture_samples = nullptr;  // multisampled render target
    QOpenGLFramebufferObject* _picture = nullptr;          // resolved texture
    std::uint64_t _picture_frames = 0;

    // The node discs, kept out of the display list so that a frame draws only those in the view:
    // per disc 22 vertices (x, y, z: its 12-gon, hexagon and square) with their colour (r, g, b, a)
    // and its bounding sphere
    // (x, y, z, radius), in drawing order. The vertices and colours move into a buffer object (colours
    // from _disc_colour_offset) at the first frame after a compile.
    GLuint _network_list_after = 0;  // what follows the nodes
    std::vector<float> _disc_vertices;
    std::vector<float> _disc_colours;
    std::vector<float> _disc_bounds;
    std::vector<GLuint> _disc_indices;
    GLuint _disc_buffer = 0;
    bool _disc_buffer_stale = true;
    std::size_t _disc_colour_offset = 0;
    std::size_t _culled_discs = 0;
    std::array<std::size_t, 3> _disc_sides_drawn{};
    bool _detail_by_scale = true;
    // The edges' lists by level of detail, the one of this frame, and the bounds of their points
    // (min x, y, z, max x, y, z).
    std::vector<std::pair<int, GLuint>> _edge_lists;
    GLuint _edge_list_now = 0;
    int _edge_level_now = kFullEdgeDetail;
    double _edge_bounds[6] = {1, 1, 1, 0, 0, 0};
};
