// The network drawing rendered in a real OpenGL context (run under xvfb-run; the suites carry the
// label gl). A 200 x 200 window shows the world square x, z in [0, 200] from above, one world unit
// per pixel: pixel (x, z) shows world point (x, 0, z). Screenshots go to the artifacts folder.
#include <gtest/gtest.h>

#include <QImage>
#include <cfloat>
#include <cmath>

#include "agent.h"
#include "city.h"
#include "draw_fixture.h"
#include "edge.h"
#include "heat_color.h"
#include "node.h"
#include "route.h"
#include "settings_store.h"

#include <QOpenGLTexture>

namespace {

struct Rgb {
    int r, g, b;
};

// Colour c with alpha a blended over white, as 0..255 channels.
Rgb overWhite(double r, double g, double b, double a) {
    auto ch = [a](double c) { return static_cast<int>(std::lround((c * a + (1.0 - a)) * 255.0)); };
    return {ch(r), ch(g), ch(b)};
}

::testing::AssertionResult near(const QImage& img, int x, int y, Rgb want, int tol = 4) {
    const QColor c = img.pixelColor(x, y);
    if (std::abs(c.red() - want.r) <= tol && std::abs(c.green() - want.g) <= tol &&
        std::abs(c.blue() - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is (" << c.red() << ", " << c.green() << ", " << c.blue()
           << "), expected (" << want.r << ", " << want.g << ", " << want.b << ")";
}

bool white(const QImage& img, int x, int y) {
    return img.pixelColor(x, y) == QColor(255, 255, 255);
}

class DrawGlTest : public DrawFixture {
protected:
    void SetUp() override {
        // The drawing reads its start values from the settings store: whatever an earlier test left
        // there is forgotten, and the fields the tests rely on are set in prepare().
        destroyScriptEngine();
        DrawFixture::SetUp();
    }
    void prepare() override {
        view->_circle_scale = 10.0;
        view->_size_max_circle = 1.0;
        view->_deform_speed = 0.1;
        view->_opac_map = 0.7;
        view->_black_background = false;
    }

    Node* node(double x, double z, double value = 0.0) {
        Node* n = new Node(static_cast<int>(city._cnetwork._nodes.size()), Point3d(x, 0, z), 0);
        n->_draw_pos = n->_pos;
        n->_value = value;
        city._cnetwork._nodes.push_back(n);
        city._sorted_nodes.push_back(n);
        std::stable_sort(city._sorted_nodes.begin(), city._sorted_nodes.end(),
                         [](const Node* a, const Node* b) { return a->_value < b->_value; });
        return n;
    }
    Edge* edge(Node* a, Node* b) {
        Edge* e = city._cnetwork.addEdge(a, b, false, 0, 0.0, 0.0);
        e->setPoints({});
        e->_length = e->_cost_ab = e->_cost_ba = distance3d(a->_pos, b->_pos);
        return e;
    }
};

struct RampCase {
    const char* name;
    double value;
    bool fixedSize;
};

class NodeRampGlTest : public DrawGlTest, public ::testing::WithParamInterface<RampCase> {};

// One node at (100, 100); its disc has radius 10 (fixed) or (value + 0.3) x 10.
TEST_P(NodeRampGlTest, DiscCentreHasTheRampColourAtTheNodeAlpha) {
    const RampCase& c = GetParam();
    node(100, 100, c.value);
    view->_fixed_circle_size = c.fixedSize;
    const QImage img = render(QString("node_ramp_") + c.name);
    double r = 0, g = 0, b = 0;
    if (c.value >= 0) heatColorF(c.value, r, g, b);  // negative values: black
    EXPECT_TRUE(near(img, 100, 100, overWhite(r, g, b, 0.5)));
    EXPECT_TRUE(white(img, 100, 100 + 15));  // outside every disc of these sizes
}

INSTANTIATE_TEST_SUITE_P(Values, NodeRampGlTest,
                         ::testing::Values(RampCase{"Zero", 0.0, false}, RampCase{"Half", 0.5, false},
                                           RampCase{"One", 1.0, true}, RampCase{"Quarter", 0.25, false},
                                           RampCase{"MarkedNegative", -0.3, false},
                                           RampCase{"NegativeFixed", -0.8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rank rule in the picture: top 1 shows only the highest of three nodes.
//   (50, 100) 0.2     (100, 100) 0.9     (150, 100) 0.5
TEST_F(DrawGlTest, TopOneShowsOnlyTheHighestNode) {
    node(50, 100, 0.2), node(100, 100, 0.9), node(150, 100, 0.5);
    view->_top_n = 1;
    const QImage img = render("top_one");
    EXPECT_TRUE(white(img, 50, 100));
    EXPECT_FALSE(white(img, 100, 100));
    EXPECT_TRUE(white(img, 150, 100));
}

//  a (20, 100) <------------------------- b (180, 100)    travel a -> b blocked
// The head sits at a: two strokes of length 10 at +-30 degrees from the direction back along the edge.
TEST_F(DrawGlTest, OneWayEdgeGetsTwoStrokeHeadAtTheAllowedEnd) {
    Node* a = node(20, 100);
    Node* b = node(180, 100);
    edge(a, b)->_cost_ab = DBL_MAX;
    view->_node_alpha = 0.0;  // discs invisible
    view->_edge_width = 1;
    const QImage img = render("one_way_arrow");
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    for (int side : {1, -1}) {
        const int x = static_cast<int>(std::lround(20 + 8 * c)),
                  z = static_cast<int>(std::lround(100 + side * 8 * s));
        EXPECT_FALSE(white(img, x, z)) << "stroke " << side;
        const int bx = static_cast<int>(std::lround(180 - 8 * c));
        EXPECT_TRUE(white(img, bx, z)) << "no head at b, side " << side;
    }
    EXPECT_TRUE(near(img, 100, 100, overWhite(0, 0, 0, 0.6), 8));  // the edge itself, ink at 0.6
}

//   n0 (20, 50) --- n1 (100, 50) --- n2 (180, 50)
//   route 0: n0 -> n1 -> n2        route 1: n1 -> n2
// With two routes the alpha is 0.7 / 2 + 0.3 = 0.65; the shared edge n1-n2 is covered twice.
TEST_F(DrawGlTest, TwoRoutesAreDrawnWithAlphaPointSixFive) {
    Node* n0 = node(20, 50);
    Node* n1 = node(100, 50);
    Node* n2 = node(180, 50);
    Edge* e01 = edge(n0, n1);
    Edge* e12 = edge(n1, n2);
    view->_node_alpha = 0.0;
    view->_show_edges = false;
    city._routes.push_back(Route(std::vector<Edge*>{e01, e12}));
    city._routes.push_back(Route(std::vector<Edge*>{e12}));
    QImage img = render("two_routes");
    EXPECT_TRUE(near(img, 60, 50, overWhite(1, 0, 0, 0.65)));
    const double once = 1.0 - 0.65;
    EXPECT_TRUE(near(img, 140, 50,
                     Rgb{255, int(std::lround(once * once * 255)), int(std::lround(once * once * 255))}));
    EXPECT_TRUE(white(img, 60, 60));  // width 6: three pixels either side

    city._routes.pop_back();  // one route: alpha 0.6
    img = render("one_route");
    EXPECT_TRUE(near(img, 140, 50, overWhite(1, 0, 0, 0.6)));
}

//   a (20, 100) ---- b (180, 100)
TEST_F(DrawGlTest, ShowEdgesOffHidesEdgesAndRecompiles) {
    edge(node(20, 100), node(180, 100));
    view->_node_alpha = 0.0;
    QImage img = render("edge_shown");
    EXPECT_FALSE(white(img, 100, 100));
    const auto compiles = view->compileCount();
    view->_show_edges = false;
    img = render("edge_hidden");
    EXPECT_TRUE(white(img, 100, 100));
    EXPECT_EQ(view->compileCount(), compiles + 1);
}

// Edge types and groups past the palette wrap around; negative ids take the base colour.
//   type 600 at z = 50 (palette 83), type -4 at z = 150 (ink)
TEST_F(DrawGlTest, EdgeTypesBeyondThePaletteWrapAndNegativeOnesTakeTheBaseColour) {
    ASSERT_EQ(view->_palette.size(), 517u);
    Edge* wrapped = edge(node(20, 50), node(180, 50));
    wrapped->_type = 600;
    Edge* negative = edge(node(20, 150), node(180, 150));
    negative->_type = -4;
    view->_node_alpha = 0.0;
    const QImage img = render("edge_types");
    const auto& p = view->_palette[83];
    EXPECT_TRUE(near(img, 100, 50, overWhite(p[0], p[1], p[2], 0.6), 8));
    EXPECT_TRUE(near(img, 100, 150, overWhite(0, 0, 0, 0.6), 8));
}

// Force arrows of magnitude 0 and NaN still have a width of at least 1.
//   n (50, 100) --force--> (150, 100)
TEST_F(DrawGlTest, ForceArrowsOfZeroOrNaNMagnitudeAreDrawnOnePixelWide) {
    for (double magnitude : {0.0, double(NAN)}) {
        city._cnetwork.clear();
        city._sorted_nodes.clear();
        Node* n = node(50, 100);
        n->_forces.push_back(GravityForce{100, 0, 0, magnitude});
        view->_node_alpha = 0.0;
        view->_flow_factor = 1.0;
        city.touchDrawing();
        const QImage img = render(QString("force_%1").arg(std::isnan(magnitude) ? "nan" : "zero"));
        EXPECT_FALSE(white(img, 140, 100)) << magnitude;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Idle frames replay the list; a bumped drawing version compiles it again; a moved camera projects
// the nodes again without compiling.
TEST_F(DrawGlTest, ListIsCompiledOnlyWhenSomethingDrawnChanged) {
    Node* n = node(50, 150, 0.0);
    edge(node(20, 20), node(180, 20));
    const QImage played = render("idle_0");
    const auto compiles = view->compileCount(), projections = view->projectionCount();
    render("idle_1");
    const QImage kept = render("idle_2");
    EXPECT_EQ(view->compileCount(), compiles);
    EXPECT_EQ(view->projectionCount(), projections);
    // The repeated frame shows the kept picture, which looks like the played list.
    EXPECT_GE(view->pictureFrameCount(), 1u);
    for (QPoint p : {QPoint(50, 150), QPoint(100, 20), QPoint(100, 100), QPoint(57, 150)}) {
        const QColor c = played.pixelColor(p);
        EXPECT_TRUE(near(kept, p.x(), p.y(), Rgb{c.red(), c.green(), c.blue()}, 3));
    }
    EXPECT_NEAR(n->_screen_pos[0], 50, 1.0);
    EXPECT_NEAR(n->_screen_pos[1], 150, 1.0);  // counted downward, as the scene does

    n->_value = 1.0;  // a writer changes a value and bumps the version
    city.touchDrawing();
    QImage img = render("after_value_change");
    EXPECT_EQ(view->compileCount(), compiles + 1);
    EXPECT_TRUE(near(img, 50, 150, overWhite(1, 0, 0, 0.5)));

    view->setFrame(gmtl::AABoxd(Point3d(0, -1, 0), Point3d(100, 1, 100)));  // zoom in on the corner
    render("zoomed");
    EXPECT_EQ(view->compileCount(), compiles + 1);
    EXPECT_EQ(view->projectionCount(), projections + 2);
    EXPECT_NEAR(n->_screen_pos[0], 100, 1.0);
    EXPECT_NEAR(n->_screen_pos[1], 300, 1.0);
}

// Drawing settings that read NaN (keys that no settings script defines) stay the same from frame to
// frame: the list is not compiled again while nothing changes.
TEST_F(DrawGlTest, SettingsThatReadNaNDoNotRecompileIdleFrames) {
    node(50, 150, 0.5);
    edge(node(20, 20), node(180, 20));
    const double nan = std::nan("");
    view->_opac_map = nan;
    view->_deform_speed = nan;
    view->_grid_alpha = nan;
    view->_flow_factor = nan;
    render("nan_settings_0");
    const auto compiles = view->compileCount(), projections = view->projectionCount();
    render("nan_settings_1");
    render("nan_settings_2");
    EXPECT_EQ(view->compileCount(), compiles);
    EXPECT_EQ(view->projectionCount(), projections);
    // A real change still counts.
    view->_opac_map = 0.5;
    render("nan_settings_3");
    EXPECT_EQ(view->compileCount(), compiles + 1);
}

// Node discs wholly outside the window are left out of the frame; a disc across the border is drawn.
TEST_F(DrawGlTest, DiscsOutsideTheWindowAreLeftOutAndBorderDiscsDrawn) {
    view->_fixed_circle_size = true;  // radius 10
    node(100, 100, 0.0);
    node(-5, 60, 0.0);    // reaches x = 5
    node(-50, 140, 0.0);  // wholly left of the window
    node(100, 260, 0.0);  // wholly below it
    const QImage img = render("discs_at_the_border");
    EXPECT_EQ(view->culledDiscCount(), 2u);
    EXPECT_TRUE(near(img, 100, 100, overWhite(0, 0, 1, 0.5)));
    EXPECT_TRUE(near(img, 2, 60, overWhite(0, 0, 1, 0.5)));
    EXPECT_TRUE(white(img, 8, 60));
    // Zoomed out, every disc is in the window again.
    view->setFrame(gmtl::AABoxd(Point3d(-100, -1, -100), Point3d(300, 1, 300)));
    render("discs_zoomed_out");
    EXPECT_EQ(view->culledDiscCount(), 0u);
}

// Element positions are projected for their labels even while the markers are hidden.
TEST_F(DrawGlTest, ElementScreenPositionsFollowTheCameraWhileMarkersAreHidden) {
    node(10, 10);
    ElementLayer layer;
    layer.elements.push_back(Element(Point3d(120, 0, 40), "shop"));
    city._generatrixpoints.push_back(layer);
    city._origin_layer_id = 0;
    view->_show_elements = false;
    render("elements_hidden");
    const Element& el = city._generatrixpoints[0].elements[0];
    EXPECT_NEAR(el._screen_pos[0], 120, 1.0);
    EXPECT_NEAR(el._screen_pos[1], 40, 1.0);
}

// The deformed view moves nodes toward their radial positions by the deform speed per frame and
// snaps them when all are within 1.
TEST_F(DrawGlTest, DeformedViewAnimatesAndSnaps) {
    Node* n = node(0, 0);
    n->_radial_pos = Point3d(100, 0, 0);
    city.publishSearchInfo();
    view->_deform_speed = 0.5;
    view->toggleDeformedView();
    render("deform_1");
    EXPECT_DOUBLE_EQ(n->_draw_pos.x, 50.0);
    for (int i = 0; i < 10 && view->_animating; ++i) render("deform_n");
    EXPECT_FALSE(view->_animating);
    EXPECT_EQ(n->_draw_pos, n->_radial_pos);
    // Back to the plan positions.
    view->toggleDeformedView();
    for (int i = 0; i < 20 && view->_animating; ++i) render("deform_back");
    EXPECT_FALSE(view->_animating);
    EXPECT_EQ(n->_draw_pos, n->_pos);
}

// The deformed view reads the radial positions of the published search only: what a search writes
// into the nodes while it runs is not read until the City publishes it; a node the published copy
// has no entry for (added since) stays at its position.
TEST_F(DrawGlTest, DeformedViewFollowsThePublishedRadialPositions) {
    Node* a = node(0, 0);
    a->_radial_pos = Point3d(100, 0, 0);
    city.publishSearchInfo();
    Node* b = node(10, 10);  // not in the published copy
    b->_radial_pos = Point3d(150, 0, 150);
    a->_radial_pos = Point3d(0, 0, 180);  // a search on the worker rewrites the node
    view->_deform_speed = 0.5;
    view->toggleDeformedView();
    for (int i = 0; i < 20 && view->_animating; ++i) render("deform_published");
    EXPECT_FALSE(view->_animating);
    EXPECT_EQ(a->_draw_pos, Point3d(100, 0, 0));
    EXPECT_EQ(b->_draw_pos, b->_pos);
    // Published: the view moves on to the new positions.
    city.publishSearchInfo();
    view->_animating = true;
    for (int i = 0; i < 20 && view->_animating; ++i) render("deform_republished");
    EXPECT_EQ(a->_draw_pos, Point3d(0, 0, 180));
    EXPECT_EQ(b->_draw_pos, Point3d(150, 0, 150));
}

TEST_F(DrawGlTest, ModelLightsBeyondTheImplementationLimitAreLeftOut) {
    view->makeCurrent();
    GLint maxLights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    view->_use_model_lights = true;
    view->_lights.assign(static_cast<size_t>(maxLights) + 12, ModelLight());
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    view->drawModel();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + maxLights - 1));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glPopAttrib();
}

TEST_F(DrawGlTest, MapTextureIsReplaced) {
    QImage picture(8, 8, QImage::Format_RGBA8888);
    picture.fill(Qt::green);
    view->setMapTexture(picture);
    ASSERT_NE(view->_map_texture, nullptr);
    EXPECT_TRUE(view->_map_texture->isCreated());
    view->setMapTexture(QImage());
    EXPECT_EQ(view->_map_texture, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

//   a (20, 100) ---- b (180, 100); one agent at (100, 100) on its way to a.
// While the agents run (mode 38) the agent is an ink ring of radius 11 with a blue line to its
// destination (alpha 1 / 1 + 0.1, full); in any other mode it is not drawn.
TEST_F(DrawGlTest, AgentsAreDrawnOnlyWhileTheyRun) {
    Node* a = node(20, 100);
    Node* b = node(180, 100);
    edge(a, b);
    view->_node_alpha = 0.0;
    view->_show_edges = false;
    Agent* agent = new Agent(0, b, a, city._cnetwork, city._map_path, {}, 1, 0.0);
    agent->_position = Point3d(100, 0, 100);
    agent->_offset = Point3d(0, 0, 0);
    city._agents.push_back(agent);
    city._eval_mode = mode_agents;
    city.touchDrawing();
    QImage img = render("agents");
    EXPECT_TRUE(near(img, 60, 100, Rgb{0, 0, 255}, 40));
    EXPECT_FALSE(white(img, 100, 89));  // the ring, top
    EXPECT_FALSE(white(img, 111, 100)); // the ring, right
    EXPECT_TRUE(white(img, 100, 95));   // inside the ring
    city._eval_mode = mode_betweenness;
    city.touchDrawing();
    img = render("agents_done");
    EXPECT_TRUE(white(img, 60, 100));
    EXPECT_TRUE(white(img, 111, 100));
}

namespace {

// Sides of the polygon drawn for a disc of a given radius in pixels.
TEST(DiscSides, SmallDiscsTakeFewerSidesOfTheSameArea) {
    const struct {
        double pixels;
        int sides;
    } cases[] = {{0.0, 4},  {0.3, 4},  {0.55, 4}, {0.6, 6},        {1.0, 6},      {1.6, 6},
                 {1.7, 12}, {3.0, 12}, {50.0, 12}, {std::nan(""), 12}, {-1.0, 12}, {HUGE_VAL, 12}};
    for (const auto& c : cases) EXPECT_EQ(OpenglDraw::discSides(c.pixels), c.sides) << c.pixels;
}

// A field of discs a pixel or two across looks the same drawn with hexagons and squares as with
// 12-gons; discs ten pixels across stay 12-gons.
TEST_F(DrawGlTest, SmallDiscsWithFewerSidesLookTheSame) {
    view->_node_alpha = 0.7;
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 30; ++c) node(70.0 * c, 70.0 * r, ((r * 31 + c * 17) % 30) / 29.0);
    // About 10.5 world units per pixel: radii 3 to 13 units are 0.3 to 1.2 pixels.
    view->setFrame(gmtl::AABoxd(Point3d(-50, -1, -50), Point3d(2050, 1, 2050)));
    // The second frame of a still camera is the kept picture, drawn with four samples per pixel.
    view->setDetailByScale(false);
    render("small_discs_12gons_first");
    const QImage full = render("small_discs_12gons");
    EXPECT_EQ(view->discSidesDrawn()[0], 900u);
    view->setDetailByScale(true);
    render("small_discs_fewer_sides_first");
    const QImage fewer = render("small_discs_fewer_sides");
    EXPECT_EQ(view->pictureFrameCount(), 0u);  // each second frame drew its picture afresh
    EXPECT_GT(view->discSidesDrawn()[1], 100u);
    EXPECT_GT(view->discSidesDrawn()[2], 100u);
    ASSERT_EQ(full.size(), fewer.size());
    double sum = 0.0, inked = 0.0;
    int worst = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            const QColor a = full.pixelColor(x, y), b = fewer.pixelColor(x, y);
            for (int d : {a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue()}) {
                sum += std::abs(d);
                worst = std::max(worst, std::abs(d));
            }
            inked += 765 - a.red() - a.green() - a.blue();
        }
    const double channels = 3.0 * full.width() * full.height();
    EXPECT_GT(inked / channels, 3.0);  // the discs are there
    EXPECT_LT(sum / channels, 0.7);    // mean difference under one level of 255
    EXPECT_LT(sum, 0.15 * inked);      // and small against the ink of the discs
    // Zoomed in, every disc is a 12-gon again.
    view->setFrame(gmtl::AABoxd(Point3d(0, -1, 0), Point3d(200, 1, 200)));
    render("small_discs_zoomed_in");
    EXPECT_EQ(view->discSidesDrawn()[1] + view->discSidesDrawn()[2], 0u);
    EXPECT_GT(view->discSidesDrawn()[0], 0u);
    RecordProperty("mean_difference", std::to_string(sum / channels));
    RecordProperty("worst_difference", worst);
}

// The edges' level of detail: full while an eighth of a pixel is under one world unit, then level
// k for a tolerance of 2^k to 2^(k+1) units.
TEST(EdgeDetailLevel, ToleranceIsAnEighthOfAPixelInPowersOfTwo) {
    const int full = OpenglDraw::kFullEdgeDetail;
    const struct {
        double pixelsPerUnit;
        int level;
    } cases[] = {{1.0, full}, {0.2, full},  {0.125, 0}, {0.1, 0},        {0.0625, 1},   {0.025, 2},
                 {1e-3, 6},   {0.0, full},  {-1.0, full}, {std::nan(""), full}, {HUGE_VAL, full}, {1e-300, 60}};
    for (const auto& c : cases) EXPECT_EQ(OpenglDraw::edgeDetailLevel(c.pixelsPerUnit), c.level) << c.pixelsPerUnit;
}

// Zoomed out, streets whose bends are a fraction of a pixel are drawn straight, which looks the
// same; a bend of several pixels and a two-coloured street keep their points; zoomed in, all do.
TEST_F(DrawGlTest, ZoomedOutEdgesLeaveOutBendsTooSmallToSeeAndLookTheSame) {
    view->_edge_alpha = 0.6;
    view->_edge_width = 2;
    view->_node_alpha = 0.0;  // the edges alone
    std::vector<Node*> grid;
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c) grid.push_back(node(100.0 * c, 100.0 * r));
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c) {
            Node* a = grid[r * 20 + c];
            if (c + 1 < 20) edge(a, grid[r * 20 + c + 1])->setPoints({a->_pos + Point3d(33, 0, 2), a->_pos + Point3d(66, 0, -2)});
            if (r + 1 < 20) edge(a, grid[(r + 1) * 20 + c])->setPoints({a->_pos + Point3d(2, 0, 50)});
        }
    // One street with a bend of 300 units (about 30 pixels).
    edge(grid[0], grid[399])->setPoints({Point3d(1250, 0, 650)});
    // About 10 world units per pixel: bends of 2 units are a fifth of a pixel.
    view->setFrame(gmtl::AABoxd(Point3d(-50, -1, -50), Point3d(2000, 1, 2000)));
    view->setDetailByScale(false);
    render("bent_edges_full_first");
    const QImage full = render("bent_edges_full");
    EXPECT_EQ(view->edgeLevel(), OpenglDraw::kFullEdgeDetail);
    view->setDetailByScale(true);
    render("bent_edges_fewer_points_first");
    const QImage fewer = render("bent_edges_fewer_points");
    EXPECT_EQ(view->edgeLevel(), 0);
    ASSERT_EQ(full.size(), fewer.size());
    double sum = 0.0, inked = 0.0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            const QColor a = full.pixelColor(x, y), b = fewer.pixelColor(x, y);
            sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            inked += 765 - a.red() - a.green() - a.blue();
        }
    const double channels = 3.0 * full.width() * full.height();
    EXPECT_GT(inked / channels, 20.0);
    EXPECT_LT(sum / channels, 2.0);
    EXPECT_LT(sum, 0.1 * inked);
    // The big bend is still drawn: its corner at (1250, 650), between the streets, is inked.
    const int cx = static_cast<int>(std::lround((1250.0 + 50.0) / 2050.0 * 200.0));
    const int cz = static_cast<int>(std::lround((650.0 + 50.0) / 2050.0 * 200.0));
    bool cornerInked = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) cornerInked |= !white(fewer, cx + dx, cz + dy);
    EXPECT_TRUE(cornerInked);
    RecordProperty("mean_difference", std::to_string(sum / channels));
    // Zoomed in, every point is kept again.
    view->setFrame(gmtl::AABoxd(Point3d(0, -1, 0), Point3d(200, 1, 200)));
    render("bent_edges_zoomed_in");
    EXPECT_EQ(view->edgeLevel(), OpenglDraw::kFullEdgeDetail);
}

}  // namespace
