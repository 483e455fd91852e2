// Buttons pressed with nothing to work on say why, through their real widgets: "routing" without a
// base or routing nodes (or delivery orders), "simulation start" with nothing set, "find shortest
// pathes between layer elements" without element layers or without chosen layers, and "unsolved nodes"
// without two picked nodes. Each starts no job, writes the reason into the status line and gives one
// message; with its input in place the same button starts its job.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "app/app_test_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "control_panel.h"
#include "element_layer_panel.h"
#include "eval_mode.h"
#include "evaluation_panel2.h"
#include "message_sink.h"
#include "mission.h"
#include "node.h"
#include "opengl_draw.h"
#include "routing_panel.h"
#include "scene.h"
#include "shortest_path_panel.h"

namespace {

// A City whose job only records the mode it was started with.
class ModeRecordingCity : public City {
public:
    // Stops any job before the record and its lock are destroyed.
    ~ModeRecordingCity() override { stopJob(); }
    // Returns a copy taken under the lock; runJob appends from the job's thread.
    std::vector<int> modes() {
        QMutexLocker lock(&_record_lock);
        return _modes;
    }

protected:
    // Records only the mode and returns at once, so city->wait finds the job ended without a stop.
    void runJob() override {
        QMutexLocker lock(&_record_lock);
        _modes.push_back(_eval_mode);
    }

private:
    QMutex _record_lock;
    std::vector<int> _modes;
};

using EmptyScene = WindowsOnOwnCity<ModeRecordingCity>;

// One city and window set built on first use and shared by every case in this file.
EmptyScene& emptyScene() {
    static EmptyScene s = EmptyScene::make();
    return s;
}

// Presses and releases the left button on the widget, so the button acts as it does on a user's
// click.
void press(QPushButton* button) {
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

class EmptyActionsTest : public ::testing::Test {
protected:
    // Adds four nodes at (i, 0, 0) for the cases to pick with node(0)…node(3). The refresh leaves
    // the element layer combos empty.
    void SetUp() override {
        EmptyScene& s = emptyScene();
        _in_place.emplace(s.city);
        city = s.city;
        windows = s.windows;
        scene = s.scene;
        for (int i = 0; i < 4; ++i) city->_cnetwork._nodes.push_back(new Node(i, Point3d(i, 0, 0), 0));
        panels = windows->_controlpanel;
        panels->_elementlayerpanel->refresh();  // no element layer, as after a model without any
    }
    // Deletes the missions and nodes that SetUp and the cases added, and empties the sets and the
    // base pointer that refer to them. The layer combos are refreshed back to empty, and the
    // routing-elements view is turned off when a draw object exists, so the next case starts from
    // nothing.
    void TearDown() override {
        city->stopJob();
        QCoreApplication::processEvents();
        for (Mission* m : city->_missions) delete m;
        city->_missions.clear();
        city->_routing_missions.clear();
        city->_network_pickups.clear();
        city->_network_destinations.clear();
        city->_root_node = nullptr;
        for (Node* n : city->_cnetwork._nodes) delete n;
        city->_cnetwork._nodes.clear();
        panels->_elementlayerpanel->refresh();
        if (scene->_opengldraw) scene->_opengldraw->_show_routing_elements = false;
        _in_place.reset();
    }

    // No bounds check; only indices 0–3 exist.
    Node* node(int i) const { return city->_cnetwork._nodes[std::size_t(i)]; }

    ModeRecordingCity* city = nullptr;
    AppWindows* windows = nullptr;
    Scene* scene = nullptr;
    ControlPanel* panels = nullptr;

private:
    std::optional<CityInPlace> _in_place;
};

TEST_F(EmptyActionsTest, EachSaysWhyItDidNothingAndStartsWithItsInput) {
    struct Case {
        const char* name;
        std::function<QPushButton*()> button;
        std::function<void()> setUp;  // what is there before the press
        // An empty string marks the case that must start its job; only then is mode checked.
        const char* why;              // the status line and the message; empty: the job starts
        int mode;                     // the job it starts when it starts one
    };
    auto routing = [&] { return panels->_routingpanel->_button_3; };
    auto simulation = [&] { return panels->_routingpanel->_button_8; };
    auto layerPaths = [&] { return panels->_shortestpathpanel->_button_6; };
    auto unsolved = [&] { return panels->_evaluationpanel2->_button_1; };
    // Showing routing elements makes the routing button need delivery orders, as the missions
    // cases show.
    auto missions = [&](bool shown) { scene->_opengldraw->_show_routing_elements = shown; };
    auto addOrder = [&] {
        auto* order = new Mission();
        order->_node = node(2);
        order->_kind = Mission::order;
        city->_missions.push_back(order);
    };
    // Lists two layer names in both the origin and destination combos without choosing either;
    // chooseOrigin then picks index 1 in the origin combo only.
    auto layersListed = [&] {
        for (QComboBox* combo : {panels->_elementlayerpanel->_cbbox_0, panels->_elementlayerpanel->_cbbox_1})
            combo->addItems({"stations", "parking"});
    };
    auto chooseOrigin = [&] {
        layersListed();
        panels->_elementlayerpanel->_cbbox_0->setCurrentIndex(1);
    };
    const Case cases[] = {
        {"routing, nothing set", routing, [] {},
         "routing: no routing base node and no routing node; set the base with \"set routing base node\" and "
         "add nodes with \"add routing node\" first",
         0},
        {"routing, no routing node", routing, [&] { city->_root_node = node(0); },
         "routing: no routing node; add nodes with \"add routing node\" first", 0},
        {"routing, no base", routing, [&] { city->_network_destinations.insert(node(1)); },
         "routing: no routing base node; set the base with \"set routing base node\" first", 0},
        {"routing, base and nodes", routing,
         [&] {
             city->_root_node = node(0);
             city->_network_destinations.insert(node(1));
         },
         "", mode_routing},
        {"routing missions, no order", routing,
         [&] {
             missions(true);
             city->_root_node = node(0);
             city->_network_destinations.insert(node(1));
         },
         "routing: no delivery order; add orders with \"add delivery order\" or \"random order\" first", 0},
        {"routing missions, base and order", routing,
         [&] {
             missions(true);
             city->_root_node = node(0);
             addOrder();
         },
         "", mode_routing_missions},
        {"simulation, nothing set", simulation, [] {},
         "simulation start: nothing to simulate: no routing base node, no routing node and no delivery "
         "order; "
         "set them in this tab first",
         0},
        {"simulation, an order", simulation, addOrder, "", mode_simulation},
        {"layer paths, no element layer", layerPaths, [] {},
         "find shortest pathes between layer elements: the model has no element layer", 0},
        {"layer paths, no layer chosen", layerPaths, layersListed,
         "find shortest pathes between layer elements: no origin and no destination layer is chosen; choose "
         "both in the \"element layer(s)\" tab",
         0},
        {"layer paths, no destination", layerPaths, chooseOrigin,
         "find shortest pathes between layer elements: no destination layer is chosen; choose one in the "
         "\"element layer(s)\" tab",
         0},
        {"unsolved, no node picked", unsolved, [] {},
         "unsolved nodes: no node is picked; pick two nodes with \"set nodes(unsolved)\" first", 0},
        {"unsolved, three picked", unsolved,
         [&] {
             // The pickups set holds three distinct nodes, one more than the button accepts.
             for (int i = 0; i < 3; ++i) city->_network_pickups.insert(node(i));
         },
         "unsolved nodes: it compares the routes from two picked nodes, and 3 are picked; pick two with "
         "\"set nodes(unsolved)\"",
         0},
        {"unsolved, two picked", unsolved,
         [&] {
             for (int i = 0; i < 2; ++i) city->_network_pickups.insert(node(i));
         },
         "", mode_unsolved_nodes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown then SetUp resets the shared city and panels between cases, so one case's base,
        // nodes or orders cannot satisfy the next.
        TearDown();
        SetUp();
        c.setUp();
        // A known value, so the equality check below shows that the press wrote the status line.
        city->_status_text = QStringLiteral("before");
        clearRecordedMessages();
        // The shared city keeps every mode recorded since it was made, so only growth past this
        // count is checked.
        const std::size_t before = city->modes().size();
        press(c.button());
        // Waits for any job the press started to end before the record is read.
        ASSERT_TRUE(city->wait(10000));
        QCoreApplication::processEvents();
        const std::vector<int> modes = city->modes();
        if (*c.why == '\0') {
            ASSERT_EQ(modes.size(), before + 1) << "the job starts";
            EXPECT_EQ(modes.back(), c.mode);
            EXPECT_TRUE(recordedMessages().isEmpty());
            continue;
        }
        // No new mode was recorded, the status line holds the reason, and the same text came as
        // exactly one information message.
        EXPECT_EQ(modes.size(), before) << "no job starts";
        EXPECT_EQ(city->_status_text.get(), QString::fromUtf8(c.why));
        ASSERT_EQ(recordedMessages().size(), 1);
        EXPECT_EQ(recordedMessages().front().level, MessageLevel::Information);
        EXPECT_EQ(recordedMessages().front().text, QString::fromUtf8(c.why));
    }
}

}  // namespace
