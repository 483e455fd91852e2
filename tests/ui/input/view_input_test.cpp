// Picking, the key table, camera mouse control, the connect tool and the click and drag actions.
#include <gtest/gtest.h>

#include <QMutexLocker>
#include <QThread>
#include <atomic>
#include <cfloat>
#include <set>
#include <string>

#include "camera.h"
#include "camera_input.h"
#include "city.h"
#include "connect_tool.h"
#include "key_map.h"
#include "network/graph_fixture.h"
#include "pick.h"
#include "selection_mode.h"
#include "view_actions.h"

namespace {

// Sets the projected window position that the pick functions read: x and y in window pixels, and a
// depth that also counts in the squared distance.
void place(Node* n, double x, double y, double depth = 0.0) {
    n->_screen_pos = {{x, y, depth}};
}

// ---- pick radius -------------------------------------------------------------------------------

struct PickCase {
    // The cursor position, and whether the node at (300, 200) with depth 0.5 must count as within
    // the radius.
    double cx, cy;
    bool within;
};

void PrintTo(const PickCase& c, std::ostream* os) {
    *os << c.cx << "," << c.cy;
}

class PickRadiusTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickRadiusTest, StrictRadiusIncludingDepth) {
    // Node at (300, 200) with depth 0.5; hit range 100 -> squared radius 10 000.
    const std::array<double, 3> pos{{300.0, 200.0, 0.5}};
    // The test is strict and depth counts. (399, 200) gives 99² + 0.5² = 9 801.25 < 10 000, so it
    // is in. (300, 300) gives 100² + 0.25 = 10 000.25, which is not below 10 000, so it is out.
    EXPECT_EQ(withinPickRadius(pos, GetParam().cx, GetParam().cy, 10000), GetParam().within);
}

INSTANTIATE_TEST_SUITE_P(Cases, PickRadiusTest,
                         ::testing::Values(PickCase{399, 200, true},    // 9 801.25
                                           PickCase{400, 200, false},   // 10 000.25
                                           PickCase{300, 299, true},    // 9 801.25
                                           PickCase{300, 300, false},   // depth pushes it out
                                           PickCase{230, 130, true}));  // 9 800.25

// Two candidates within the radius (hit range 100) of the cursor at (0, 0): the nearer one is picked,
// the earlier one on a tie; one outside the radius never is.
struct NearestCase {
    // Both candidates lie on the x axis, so each squared distance from the cursor at the origin is
    // x² plus depth².
    const char* name;
    double firstX, firstDepth;  // the earlier candidate at (firstX, 0)
    double secondX;             // the later candidate at (secondX, 0)
    int picked;                 // 0: the earlier, 1: the later, -1: none
};

void PrintTo(const NearestCase& c, std::ostream* os) {
    *os << c.name;
}

class PickNearestTest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(PickNearestTest, NodesEdgesAndPickedSetsTakeTheNearest) {
    const NearestCase& c = GetParam();
    //  0 --- 1     the hover candidates are nodes 2 and 3 (node 0 and 1 lie far away)
    //  2     3     the edges 0-1 (midpoint) and 2-3 (midpoint) are placed like the nodes
    TestGraph g;
    g.nodes(4);
    Edge* first = g.edge(0, 1, 1.0);
    Edge* second = g.edge(2, 3, 1.0);
    place(g.n[0], 5000, 5000);
    place(g.n[1], 5000, 5000);
    place(g.n[2], c.firstX, 0, c.firstDepth);
    place(g.n[3], c.secondX, 0);
    // Here the edges are picked by _screen_pos, set to the same points as nodes 2 and 3, so the
    // node, edge and set picks must all agree.
    first->_screen_pos = {{c.firstX, 0.0, c.firstDepth}};
    second->_screen_pos = {{c.secondX, 0.0, 0.0}};
    // On a tie the earlier edge in map order wins, so the expectations need first to come first.
    ASSERT_EQ(g.net._edges.begin()->second, first);  // map order: by the nodes in creation order

    Node* const nodes[] = {g.n[2], g.n[3]};
    Edge* const edges[] = {first, second};
    Node* const wantNode = c.picked < 0 ? nullptr : nodes[c.picked];
    Edge* const wantEdge = c.picked < 0 ? nullptr : edges[c.picked];
    // false: nodes with two active edges are not candidates. Nodes 2 and 3 have one edge each, so
    // they still count.
    EXPECT_EQ(pickHoverNode(g.net._nodes, 0, 0, 10000, false), wantNode);
    EXPECT_EQ(pickEdge(g.net._edges, 0, 0, 10000), wantEdge);
    // Node 0 lies at (5000, 5000), far outside the radius. g.n[2] is inserted after g.n[3], yet
    // the tie case expects it, so NodeOrder must iterate it first.
    const std::set<Node*, NodeOrder> destinations{g.n[3], g.n[2], g.n[0]};
    EXPECT_EQ(pickSetNode(destinations, 0, 0, 10000), wantNode);
}

// Tie: 30² = (−30)² = 900, so the earlier wins. Depth: 900.25 against 900, so the later wins.
// None: 10 000 is not below 10 000, and 10 201 is over. Only one: 14 400 is out and 9 801 is in.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickNearestTest,
    ::testing::Values(NearestCase{"LaterNearerWins", 50, 0.0, 1, 1},
                      NearestCase{"EarlierNearerWins", 1, 0.0, 50, 0},
                      NearestCase{"TieTakesTheEarlier", 30, 0.0, -30, 0},
                      NearestCase{"DepthCountsInTheDistance", 30, 0.5, -30, 1},
                      NearestCase{"NoneWithinTheRadius", 100, 0.0, -101, -1},
                      NearestCase{"OnlyTheOneWithinTheRadius", 120, 0.0, 99, 1}),
    [](const ::testing::TestParamInfo<NearestCase>& info) { return std::string(info.param.name); });

TEST(PickTest, NodeWithTwoActiveEdgesIsSkippedUnlessTwoEdgeNodesCount) {
    //  0 --- 1 --- 2     node 1 has two active edges
    TestGraph g;
    g.nodes(3);
    g.edge(0, 1, 1.0);
    g.edge(1, 2, 1.0);
    place(g.n[0], 500, 500);
    place(g.n[1], 10, 10);
    place(g.n[2], 900, 900);
    // A squared radius of 100 is 10 pixels. Node 1 lies right under the cursor but is passed over
    // until two-edge nodes are allowed.
    EXPECT_EQ(pickHoverNode(g.net._nodes, 10, 10, 100, false), nullptr);
    EXPECT_EQ(pickHoverNode(g.net._nodes, 10, 10, 100, true), g.n[1]);
    // An inactive node can still be hovered.
    g.n[0]->setOff();
    EXPECT_EQ(pickHoverNode(g.net._nodes, 500, 500, 100, false), g.n[0]);
}

// ---- key table ---------------------------------------------------------------------------------

struct KeyCase {
    int key;
    Qt::KeyboardModifiers mods;
    KeyAction action;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << "key" << c.key << "_mods" << int(c.mods);
}

class KeyMapTest : public ::testing::TestWithParam<KeyCase> {};

// Ctrl alone and Shift alone have their own tables. Any other modifier set, including none,
// Ctrl+Shift and Alt, reads the plain table. A key missing from the chosen table gives None, as
// Shift+E, Ctrl+X and plain D show.
TEST_P(KeyMapTest, ExactModifierRule) {
    EXPECT_EQ(keyAction(GetParam().key, GetParam().mods), GetParam().action);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyMapTest,
    ::testing::Values(KeyCase{Qt::Key_E, Qt::NoModifier, KeyAction::ToggleEdges},
                      KeyCase{Qt::Key_E, Qt::ShiftModifier, KeyAction::None},  // Shift+E does nothing
                      KeyCase{Qt::Key_E, Qt::ControlModifier, KeyAction::DumpEdgeList},
                      // Any other combination uses the plain table.
                      KeyCase{Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, KeyAction::ToggleEdges},
                      KeyCase{Qt::Key_E, Qt::AltModifier, KeyAction::ToggleEdges},
                      KeyCase{Qt::Key_S, Qt::NoModifier, KeyAction::ToggleHeatColors},
                      KeyCase{Qt::Key_S, Qt::ControlModifier, KeyAction::ScreenShot},
                      KeyCase{Qt::Key_Left, Qt::ShiftModifier, KeyAction::CircleSizeDown},
                      KeyCase{Qt::Key_Right, Qt::ShiftModifier, KeyAction::CircleSizeUp},
                      KeyCase{Qt::Key_Left, Qt::NoModifier, KeyAction::None},
                      KeyCase{Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, KeyAction::None},
                      KeyCase{Qt::Key_Up, Qt::ShiftModifier, KeyAction::None},
                      KeyCase{Qt::Key_Comma, Qt::NoModifier, KeyAction::LoadEdgeWeights},
                      KeyCase{Qt::Key_Period, Qt::NoModifier, KeyAction::ResetEdgeWeights},
                      KeyCase{Qt::Key_1, Qt::NoModifier, KeyAction::ShowControlPanel},
                      KeyCase{Qt::Key_D, Qt::ControlModifier, KeyAction::DefaultCamera},
                      KeyCase{Qt::Key_D, Qt::NoModifier, KeyAction::None},
                      KeyCase{Qt::Key_Escape, Qt::NoModifier, KeyAction::Escape},
                      KeyCase{Qt::Key_Escape, Qt::ShiftModifier, KeyAction::None},
                      KeyCase{Qt::Key_X, Qt::NoModifier, KeyAction::StopJob},
                      KeyCase{Qt::Key_X, Qt::ControlModifier, KeyAction::None}));

// Steps down stop at 0 and steps up stop at maximum − 1. nextComboIndex wraps from the last item
// to 0, moves from −1 to 0 and gives −1 for an empty combo. pointSizeDown stops at 1.
TEST(KeyMapTest, SliderBoundsAndComboWrapAround) {
    EXPECT_EQ(sliderStepDown(0), 0);
    EXPECT_EQ(sliderStepDown(1), 0);
    EXPECT_EQ(sliderStepUp(4998, 5000), 4999);
    EXPECT_EQ(sliderStepUp(4999, 5000), 4999);  // at most maximum - 1
    EXPECT_EQ(nextComboIndex(2, 3), 0);         // last -> first
    EXPECT_EQ(nextComboIndex(0, 3), 1);
    EXPECT_EQ(nextComboIndex(-1, 3), 0);
    EXPECT_EQ(nextComboIndex(0, 0), -1);
    EXPECT_EQ(pointSizeDown(2), 1);
    EXPECT_EQ(pointSizeDown(1), 1);
}

// ---- zoom and pan ------------------------------------------------------------------------------

sg::Camera orthoCamera(double zoom) {
    // A top-down orthographic camera: the eye is 100 above the origin looking down, up is −z, and
    // the near and far range is wide.
    sg::Camera cam;
    cam.setOrthoView({0, 100, 0}, {0, 0, 0}, {0, 0, -1}, zoom, -1e6, 1e6);
    // A viewport of 800 × 400; with zoom 500 this gives the 1000 × 500 box used by the pan test.
    cam.setViewport(0, 0, 800, 400, 2.0);
    return cam;
}

TEST(CameraInputTest, WheelAndCtrlDragZoomSteps) {
    sg::Camera cam = orthoCamera(50);
    // One notch (delta 120) at speed 1.0 takes the orthographic zoom from 50 to 47.
    wheelCamera(cam, 1.0f, 120);
    EXPECT_NEAR(cam.orthoZoom, 47.0, 1e-4);

    cam = orthoCamera(300);
    // A Ctrl-drag of 12 pixels down takes the zoom from 300 to 330.
    dragCamera(cam, 0, 12, Qt::ControlModifier);
    EXPECT_NEAR(cam.orthoZoom, 330.0, 1e-3);

    // The delta is scaled by the speed and truncated: 1.5 × 120 = 180, and 0.3 × −121 = −36.3
    // becomes −36.
    EXPECT_EQ(wheelZoomAmount(1.5f, 120), 180);
    EXPECT_EQ(wheelZoomAmount(0.3f, -121), -36);  // truncated toward zero

    cam = orthoCamera(0.15);
    // Fifty large steps from 0.15 would pass zero; the zoom is held at no less than 0.1.
    for (int i = 0; i < 50; ++i) wheelCamera(cam, 1.0f, 1200);
    EXPECT_GE(cam.orthoZoom, 0.1 - 1e-9);
}

TEST(CameraInputTest, PerspectiveWheelMovesTowardTheLookAtPoint) {
    sg::Camera cam;
    cam.camType = 0;
    cam.eye = {0, 0, 100};
    cam.lookAt = {0, 0, 0};
    cam.up = {0, 1, 0};
    // With camType 0 the wheel moves the eye instead: one notch takes it from z = 100 to 97 along
    // the line to lookAt.
    wheelCamera(cam, 1.0f, 120);
    EXPECT_NEAR(cam.eye.z, 97.0, 1e-6);
}

TEST(CameraInputTest, ShiftPanFactorsComeFromTheCamera) {
    // Viewport 800 x 400, zoom 500: ortho box 1000 x 500 wide, so P[0] = 0.002 and P[5] = 0.004.
    sg::Camera cam = orthoCamera(500);
    const Point3d off = panOffset(cam, 10, 8);
    // 10 / (0.002 × −1000) = −5 in x and 8 / (0.004 × 1000) = 2 in y; z is left at 0.
    EXPECT_NEAR(off.x, 10 / (0.002 * -1000.0), 1e-9);
    EXPECT_NEAR(off.y, 8 / (0.004 * 1000.0), 1e-9);
    EXPECT_EQ(off.z, 0.0);
    sg::Camera persp;
    persp.camType = 0;
    // A perspective camera uses the pixel move as it is, with x negated.
    const Point3d p = panOffset(persp, 10, 8);
    EXPECT_EQ(p.x, -10.0);
    EXPECT_EQ(p.y, 8.0);
}

// ---- connect -----------------------------------------------------------------------------------

//   0     1     2        (no edges)     0 -x- 3  an inactive edge
TEST(ConnectToolTest, StateMachine) {
    TestGraph g;
    g.nodes(4);
    Edge* off = g.edge(0, 3, 1.0);
    off->_active = false;
    // The connect tool's state: the node waiting for a partner, or null. connectClick reads and
    // writes it.
    Node* held = nullptr;

    // A click on no node does nothing, whatever is held.
    EXPECT_EQ(connectClick(held, nullptr, g.net), ConnectResult::Ignored);
    EXPECT_EQ(connectClick(held, g.n[0], g.net), ConnectResult::Held);
    EXPECT_EQ(held, g.n[0]);
    EXPECT_TRUE(g.n[0]->_selected);
    // Clicking the held node again lets it go and clears its mark.
    EXPECT_EQ(connectClick(held, g.n[0], g.net), ConnectResult::Released);
    EXPECT_EQ(held, nullptr);
    EXPECT_FALSE(g.n[0]->_selected);

    // Hold 0, then 1: a new manual edge of type 0, up 0, down 1.
    connectClick(held, g.n[0], g.net);
    EXPECT_EQ(connectClick(held, g.n[1], g.net), ConnectResult::Connected);
    // The new edge joins nodes 0 and 1, and both marks are gone once it is made.
    Edge* e = g.net.findEdge(g.n[0], g.n[1]);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->_manual);
    EXPECT_EQ(e->_type, 0);
    EXPECT_EQ(held, nullptr);
    EXPECT_FALSE(g.n[0]->_selected || g.n[1]->_selected);

    // 3 then 0 share an inactive edge: it is switched on, no second edge.
    const std::size_t edges = g.net._edges.size();
    connectClick(held, g.n[3], g.net);
    EXPECT_EQ(connectClick(held, g.n[0], g.net), ConnectResult::EdgeSwitchedOn);
    EXPECT_TRUE(off->_active);
    EXPECT_EQ(g.net._edges.size(), edges);

    // A node left marked is cleared, with every other mark.
    g.n[2]->_selected = true;
    g.n[1]->_selected = true;
    EXPECT_EQ(connectClick(held, g.n[2], g.net), ConnectResult::MarksCleared);
    EXPECT_EQ(held, nullptr);
    EXPECT_FALSE(g.n[1]->_selected);
}

TEST(ConnectToolTest, EscapeTwiceReleasesThenQuits) {
    TestGraph g;
    g.nodes(2);
    Node* held = nullptr;
    // Holding node 1 marks it, so the Esc checks cover both the release and the mark.
    connectClick(held, g.n[1], g.net);
    EXPECT_TRUE(connectEscape(held));  // first Esc: released, the program keeps running
    EXPECT_EQ(held, nullptr);
    EXPECT_FALSE(g.n[1]->_selected);
    EXPECT_FALSE(connectEscape(held));  // second Esc: nothing held, so the program quits
}

// ---- click and drag actions on a City ----------------------------------------------------------

// A City holding a small network:
//
//   0 ---- 1 ---- 2        screen positions x = 100, 200, 300 at y = 100
//          |
//          3               (200, 200)
class CityActionTest : public ::testing::Test {
protected:
    // The network is built directly in _cnetwork. Each edge costs 100 each way and is 100 long, so
    // nodes 2 and 3 are 100 from node 1 and 200 from node 0.
    void SetUp() override {
        for (int i = 0; i < 4; ++i) {
            Node* n = new Node(i, Point3d(i, 0, 0), 0);
            city._cnetwork._nodes.push_back(n);
            nodes.push_back(n);
        }
        link(0, 1);
        link(1, 2);
        link(1, 3);
        place(nodes[0], 100, 100);
        place(nodes[1], 200, 100);
        place(nodes[2], 300, 100);
        place(nodes[3], 200, 200);
    }
    // Asks any job started by a click to stop before the fixture is destroyed.
    void TearDown() override { city.stopJob(); }
    Edge* link(int a, int b) {
        Edge* e = city._cnetwork.addEdge(nodes[a], nodes[b], false, 0, 0.0, 0.0);
        e->_cost_ab = e->_cost_ba = e->_length = 100.0;
        return e;
    }
    // hitRange2 400 is a 20-pixel radius. connectFrom keeps the connect tool's held node across
    // clicks.
    ClickResult click(int mode, Node* hovered, double cx = 0, double cy = 0) {
        ClickInput in;
        in.selMode = mode;
        in.hovered = hovered;
        in.cx = cx;
        in.cy = cy;
        in.hitRange2 = 400;
        return leftClickAction(city, in, connectFrom);
    }
    City city;
    std::vector<Node*> nodes;
    Node* connectFrom = nullptr;
};

TEST_F(CityActionTest, HoverFollowsTheModes) {
    bool reset = false;
    // The fifth argument is whether the left button is down, and reset is the per-drag flag. (101,
    // 100) is 1 from node 0.
    MoveResult r = mouseMoveAction(city, sel_mode_none, 101, 100, 400, false, reset);
    EXPECT_EQ(r.hovered, nodes[0]);
    EXPECT_EQ(r.cursor, Qt::PointingHandCursor);
    EXPECT_EQ(mouseMoveAction(city, sel_mode_none, 200, 100, 400, false, reset).hovered, nodes[1]);
    // (150, 150) is 50² + 50² = 5 000 from nodes 0, 1 and 3, well over 400.
    EXPECT_EQ(mouseMoveAction(city, sel_mode_none, 150, 150, 400, false, reset).hovered, nullptr);
    // The no-hover and disconnect modes hover no node.
    EXPECT_EQ(mouseMoveAction(city, sel_mode_no_hover, 101, 100, 400, false, reset).hovered, nullptr);
    EXPECT_EQ(mouseMoveAction(city, sel_mode_disconnect, 101, 100, 400, false, reset).hovered, nullptr);
}

// What a click would pick is known before it: the street in the disconnect mode, the picked
// destination in the removal mode, nothing in the drag modes.
TEST_F(CityActionTest, HoverFindsWhatTheClickOfTheModePicks) {
    Edge* e01 = city._cnetwork.findEdge(nodes[0], nodes[1]);
    Edge* e12 = city._cnetwork.findEdge(nodes[1], nodes[2]);
    e01->_screen_pos = {{150.0, 100.0, 0.0}};
    e12->_screen_pos = {{250.0, 100.0, 0.0}};
    city._cnetwork.findEdge(nodes[1], nodes[3])->_screen_pos = {{200.0, 150.0, 0.0}};
    // (240, 105) is 10² + 5² = 125 from the 1–2 midpoint, inside 400; the 0–1 midpoint is 90²
    // away.
    MoveResult r = hoverAt(city, sel_mode_disconnect, 240, 105, 400);
    EXPECT_EQ(r.hoveredEdge, e12);
    EXPECT_EQ(r.hovered, nullptr);
    EXPECT_EQ(r.cursor, Qt::PointingHandCursor);
    // Only picked destinations count in the removal mode: node 1 is nearer but not picked.
    city._network_destinations = {nodes[0], nodes[2]};
    // (115, 100) is 225 from node 0. At (200, 100) the cursor sits on node 1, which is not picked,
    // and nodes 0 and 2 are 100² away, so nothing is found.
    r = hoverAt(city, sel_mode_routing_remove, 115, 100, 400);
    EXPECT_EQ(r.hovered, nodes[0]);
    EXPECT_EQ(hoverAt(city, sel_mode_routing_remove, 200, 100, 400).hovered, nullptr);
    for (int mode : {sel_mode_node_off, sel_mode_node_on, sel_mode_no_hover}) {
        r = hoverAt(city, mode, 101, 100, 400);
        EXPECT_EQ(r.hovered, nullptr) << mode;
        EXPECT_EQ(r.hoveredEdge, nullptr) << mode;
    }
    // In connect mode nodes are hovered but edges never are.
    EXPECT_EQ(hoverAt(city, sel_mode_connect, 101, 100, 400).hoveredEdge, nullptr);
    EXPECT_EQ(hoverAt(city, sel_mode_connect, 101, 100, 400).hovered, nodes[0]);
}

TEST_F(CityActionTest, PickingClicksWriteTheCityFields) {
    // Both origin modes add to _network_pickups, so two clicks give two entries.
    click(sel_mode_add_origin, nodes[0]);
    click(sel_mode_add_origin_2, nodes[2]);
    EXPECT_EQ(city._network_pickups.size(), 2u);
    click(sel_mode_add_destination, nodes[3]);
    EXPECT_EQ(city._network_destinations.count(nodes[3]), 1u);
    click(sel_mode_routing_base, nodes[2]);
    EXPECT_EQ(city._root_node, nodes[2]);
    // Removing a destination searches at the click.
    EXPECT_FALSE(click(sel_mode_routing_remove, nullptr, 0, 0).acted);
    EXPECT_TRUE(click(sel_mode_routing_remove, nullptr, 201, 201).acted);
    EXPECT_TRUE(city._network_destinations.empty());
    // No hovered node, or a mode without a click action: nothing.
    EXPECT_FALSE(click(sel_mode_add_origin, nullptr).acted);
    // sel_mode_none and node-off have no click action, even with a hovered node.
    EXPECT_FALSE(click(sel_mode_none, nodes[0]).acted);
    EXPECT_FALSE(click(sel_mode_node_off, nodes[0]).acted);
}

TEST_F(CityActionTest, DeliveryOrderClickAppendsAFreeOrder) {
    // Without a hovered node no order is made.
    EXPECT_FALSE(click(sel_mode_delivery_order, nullptr).acted);
    const ClickResult r = click(sel_mode_delivery_order, nodes[1]);
    EXPECT_TRUE(r.acted);
    ASSERT_EQ(city._missions.size(), 1u);
    Mission* m = city._missions[0];
    EXPECT_EQ(r.newOrder, m);
    EXPECT_EQ(m->_node, nodes[1]);
    EXPECT_EQ(m->_kind, Mission::order);
    EXPECT_TRUE(m->isFree());
    EXPECT_FALSE(m->_fixed);
}

TEST_F(CityActionTest, SupplierClickAppendsASupplierThatIsAlwaysOpenAndOffersNothingYet) {
    // As with orders, a supplier needs a hovered node.
    EXPECT_FALSE(click(sel_mode_add_supplier, nullptr).acted);
    const ClickResult r = click(sel_mode_add_supplier, nodes[2]);
    EXPECT_TRUE(r.acted);
    EXPECT_FALSE(r.started);
    ASSERT_EQ(city._missions.size(), 1u);
    Mission* m = city._missions[0];
    EXPECT_EQ(r.newOrder, m);
    EXPECT_EQ(m->_node, nodes[2]);
    EXPECT_EQ(m->_kind, Mission::supplier);
    EXPECT_FALSE(m->_start_time.isValid()) << "no window: the trip never waits for it";
    EXPECT_TRUE(m->_items.empty());
    EXPECT_TRUE(m->_suppliers.empty());
}

TEST_F(CityActionTest, MarkWithinClicksPickAndMarkTheNodesWithinTheRange) {
    for (Node* n : nodes) n->_value = 1.0;
    // Distances here run along the edges, not across the screen. A click picks the node as a
    // pickup and sets the value of each node within 150 of it to −0.3.
    city._unsolved_range = 150.0;
    EXPECT_TRUE(click(sel_mode_mark_within, nodes[0]).acted);
    EXPECT_EQ(city._network_pickups.size(), 1u);
    // 0 and 1 lie within 150 of node 0; 2 and 3 are 200 away.
    std::vector<double> v;
    for (const Node* n : nodes) v.push_back(n->_value);
    EXPECT_EQ(v, (std::vector<double>{-0.3, -0.3, 1.0, 1.0}));
    // From node 2, node 1 is 100 away and node 3 is 200, so only node 2 changes; node 0 keeps its
    // earlier mark.
    EXPECT_TRUE(click(sel_mode_mark_within, nodes[2]).acted);
    v.clear();
    for (const Node* n : nodes) v.push_back(n->_value);
    EXPECT_EQ(v, (std::vector<double>{-0.3, -0.3, -0.3, 1.0}));
    // One search per click, both counted.
    EXPECT_EQ(city._within_distances.searchCount(), 2u);
}

TEST_F(CityActionTest, RouteTracingChoosesTheEvaluation) {
    city._routes.emplace_back();
    // Tracing starts a job, and wait() lets it finish before the fields it set are read.
    ClickResult r = click(sel_mode_trace_route, nodes[2]);
    EXPECT_TRUE(r.started);
    city.wait();
    EXPECT_EQ(city._eval_mode, mode_shortestpath_simple);
    EXPECT_EQ(city._target_node, nodes[2]);
    ASSERT_EQ(city._trace_destinations.size(), 1u);
    EXPECT_EQ(city._trace_destinations[0], nodes[2]);

    city._path_buffer = 10.0;
    // The add variant of tracing, clicked after a path buffer is set, runs the complex-add
    // evaluation.
    click(sel_mode_trace_route_add, nodes[0]);
    city.wait();
    EXPECT_EQ(city._eval_mode, mode_shortestpath_complex_add);
}

TEST_F(CityActionTest, DisconnectSwitchesTheEdgeOffAndKeepsTheMajorGroup) {
    Edge* e = city._cnetwork.findEdge(nodes[1], nodes[3]);
    // (200, 151) is 1 from this midpoint, inside a radius of 20.
    e->_screen_pos = {{200, 150, 0}};
    const std::uint64_t version = city.drawVersion();
    // The edge is switched off without starting a job, and node 3, left outside the major group,
    // goes off with it. A higher drawVersion tells the view to redraw.
    ClickResult r = click(sel_mode_disconnect, nullptr, 200, 151);
    EXPECT_TRUE(r.changedNetwork);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(e->_active);
    EXPECT_FALSE(nodes[3]->_active);  // cut off from the major group
    EXPECT_GT(city.drawVersion(), version);
}

TEST_F(CityActionTest, ConnectClicksRedrawTheHeldNodesRing) {
    // Holding and releasing a node change only its mark, which the drawing shows as a ring.
    std::uint64_t version = city.drawVersion();
    click(sel_mode_connect, nodes[0]);
    EXPECT_EQ(connectFrom, nodes[0]);
    EXPECT_GT(city.drawVersion(), version);
    version = city.drawVersion();
    click(sel_mode_connect, nodes[0]);
    EXPECT_EQ(connectFrom, nullptr);
    EXPECT_GT(city.drawVersion(), version);
}

TEST_F(CityActionTest, NodeOffDragResetsTheFlagsOncePerDrag) {
    // The first move with the button down clears the evaluated flags and sets reset. Later moves
    // of the same drag find reset set and leave the flags alone.
    bool reset = false;
    city._isEvaluated[0] = true;
    // (100, 100) is on node 0, which is switched off; the cursor becomes an open hand.
    MoveResult r = mouseMoveAction(city, sel_mode_node_off, 100, 100, 400, true, reset);
    EXPECT_EQ(r.cursor, Qt::OpenHandCursor);
    EXPECT_FALSE(nodes[0]->_active);
    EXPECT_TRUE(reset);
    EXPECT_FALSE(city._isEvaluated[0]);
    EXPECT_EQ(city._edge_count, city._cnetwork.activeEdgeCount(false));
    const std::uint64_t versionAfterFirst = city.drawVersion();
    // Later moves of the same drag recount but leave the flags alone.
    city._isEvaluated[0] = true;
    mouseMoveAction(city, sel_mode_node_off, 300, 100, 400, true, reset);
    EXPECT_FALSE(nodes[2]->_active);
    EXPECT_TRUE(city._isEvaluated[0]);
    EXPECT_EQ(city._edge_count, city._cnetwork.activeEdgeCount(false));
    EXPECT_GT(city.drawVersion(), versionAfterFirst);
    // Without the left button nothing is switched; node-on switches the node alone back on.
    mouseMoveAction(city, sel_mode_node_off, 200, 200, 400, false, reset);
    EXPECT_TRUE(nodes[3]->_active);
    mouseMoveAction(city, sel_mode_node_on, 100, 100, 400, true, reset);
    EXPECT_TRUE(nodes[0]->_active);
    // Node-on brings back the node but not its edge to node 1, which stays off.
    EXPECT_FALSE(city._cnetwork.findEdge(nodes[0], nodes[1])->_active);
}

// A City whose job blocks until released, to click while it runs.
class BlockingCity : public City {
public:
    // Set by the test to let runJob return.
    std::atomic<bool> release{false};

protected:
    // Sleeps in 1 ms steps until released or asked to stop, so the City stays busy for as long as
    // the test needs.
    void runJob() override {
        while (!release.load() && !_progress.stopRequested()) QThread::msleep(1);
    }
};

TEST(CityBusyTest, NetworkAndPickingClicksAreIgnoredWhileAJobRuns) {
    BlockingCity city;
    Node* a = new Node(0, Point3d(), 0);
    Node* b = new Node(1, Point3d(), 0);
    city._cnetwork._nodes = {a, b};
    place(a, 10, 10);
    place(b, 500, 500);
    // Launches runJob, so every click below meets a busy City.
    city.start();
    Node* held = nullptr;
    // Each mode that writes the network, the picks or the missions refuses with kBusyToast. The
    // checks after the loop confirm that no field was written and nothing was held.
    for (int mode : {sel_mode_root, sel_mode_add_origin, sel_mode_connect, sel_mode_shortestpath_furthest,
                     sel_mode_destination_start, sel_mode_routing_base, sel_mode_mark_within,
                     sel_mode_add_supplier}) {
        ClickInput in;
        in.selMode = mode;
        in.hovered = a;
        ClickResult r = leftClickAction(city, in, held);
        EXPECT_FALSE(r.acted) << mode;
        EXPECT_EQ(r.toast, QString(kBusyToast)) << mode;
    }
    EXPECT_EQ(city._root_node, nullptr);
    EXPECT_TRUE(city._network_pickups.empty());
    EXPECT_TRUE(city._network_destinations.empty());
    EXPECT_TRUE(city._missions.empty());
    EXPECT_EQ(held, nullptr);
    bool reset = false;
    // A node-off drag is refused too, so node a stays on.
    MoveResult m = mouseMoveAction(city, sel_mode_node_off, 10, 10, 400, true, reset);
    EXPECT_EQ(m.toast, QString(kBusyToast));
    EXPECT_TRUE(a->_active);
    // Releasing before wait() lets runJob return, so the City is destroyed with its job done.
    city.release = true;
    city.wait();
}

// A City whose job holds the mutex for a while and then frees the network, as a load that
// replaces it does.
class ReplacingCity : public City {
public:
    // Set once runJob holds _mutex, so the test knows the locked section has begun.
    std::atomic<bool> locked{false};

protected:
    // Holds _mutex for 300 ms and then clears the network while still holding it.
    void runJob() override {
        QMutexLocker lock(&_mutex);
        locked = true;
        QThread::msleep(300);
        clearNetworkLocked();
    }
};

TEST(CityBusyTest, PicksAtTheClickWaitForTheWorkersLockedSection) {
    //   0 ---- 1     edge midpoint and destination 1 at the click
    for (int mode : {sel_mode_disconnect, sel_mode_routing_remove}) {
        ReplacingCity city;
        Node* a = new Node(0, Point3d(), 0);
        Node* b = new Node(1, Point3d(), 0);
        city._cnetwork._nodes = {a, b};
        Edge* e = city._cnetwork.addEdge(a, b, false, 0, 0.0, 0.0);
        e->_screen_pos = {{100, 100, 0}};
        place(a, 500, 500);
        place(b, 100, 100);
        city._network_destinations.insert(b);
        city.start();
        while (!city.locked.load()) QThread::msleep(1);
        ClickInput in;
        in.selMode = mode;
        in.cx = 100;
        in.cy = 100;
        in.hitRange2 = 400;
        Node* held = nullptr;
        // The pick waits until the network is replaced: it finds nothing of the freed one.
        const ClickResult r = leftClickAction(city, in, held);
        // With the network cleared, neither the edge at (100, 100) nor destination b is found, so
        // there is no hand cursor and no action.
        EXPECT_FALSE(r.handCursor) << mode;
        EXPECT_FALSE(r.acted) << mode;
        // Each City waits for its job before the next mode builds a new one.
        city.wait();
    }
}

}  // namespace
