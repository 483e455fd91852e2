/*
 * Checks the click-mode helpers against every selection mode. clickTarget maps each mode to what
 * its click picks, clickModeLine gives an empty line for sel_mode_none and a framed "click mode:
 * …" line for modes 1 through 22, and clickModeName names each of those modes.
 */
#include <gtest/gtest.h>

#include "click_mode.h"
#include "selection_mode.h"

namespace {

// What each click mode picks, and that the plain mode has no line while every other mode has one.
TEST(ClickModeTest, TargetsAndLines) {
    struct Case {
        int mode;
        ClickTarget target;
    };
    const Case cases[] = {
        {sel_mode_none, ClickTarget::Nothing},          {sel_mode_node_off, ClickTarget::Nothing},
        {sel_mode_node_on, ClickTarget::Nothing},       {sel_mode_no_hover, ClickTarget::Nothing},
        {sel_mode_disconnect, ClickTarget::Edge},       {sel_mode_routing_remove, ClickTarget::Destination},
        {sel_mode_connect, ClickTarget::Node},          {sel_mode_root, ClickTarget::Node},
        {sel_mode_delivery_order, ClickTarget::Node},   {sel_mode_add_destination, ClickTarget::Node},
        {22, ClickTarget::Node},
    };
    for (const Case& c : cases) EXPECT_EQ(clickTarget(c.mode), c.target) << c.mode;
    EXPECT_TRUE(clickModeLine(sel_mode_none).isEmpty());
    // 22 is written as a bare number, and the last check expects its name to be "add supplier".
    for (int mode = 1; mode <= 22; ++mode) {
        const QString line = clickModeLine(mode);
        EXPECT_TRUE(line.startsWith(QStringLiteral("click mode: "))) << mode;
        EXPECT_TRUE(line.endsWith(QStringLiteral("(Esc or right click: leave)"))) << mode;
        // A name beginning with "mode " is what the message below treats as a mode without a name
        // of its own.
        EXPECT_FALSE(clickModeName(mode).startsWith(QStringLiteral("mode "))) << mode << " has no name";
    }
    EXPECT_EQ(clickModeName(sel_mode_connect), QStringLiteral("connect nodes"));
    EXPECT_EQ(clickModeName(22), QStringLiteral("add supplier"));
}

}  // namespace
