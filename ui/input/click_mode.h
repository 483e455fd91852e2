#pragma once

#include <QString>

// What the view's click modes (the scene's _sel_mode) are called and what a left click in them picks.

enum class ClickTarget {
    Nothing,      // the plain mode and the drag modes: a click picks nothing
    Node,         // the hovered node
    Edge,         // the street whose drawn line is nearest (disconnect)
    Destination,  // the picked destination nearest to the cursor (remove routing node)
};

ClickTarget clickTarget(int selMode);

// The name of the mode as the panel button that sets it says, or empty for the plain mode.
QString clickModeName(int selMode);

// The overlay's one line for the mode, telling how to leave it; empty for the plain mode.
QString clickModeLine(int selMode);
