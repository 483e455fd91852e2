#pragma once

#include <Qt>

// The view's keyboard table as data. The modifier test is exact: the Shift table applies only when the
// modifiers are exactly Shift, the Ctrl table only when they are exactly Ctrl; every other combination,
// none included, uses the plain table. A key missing from the table it lands in does nothing.
enum class KeyAction {
    None,
    CircleSizeDown,         // Shift+Left
    CircleSizeUp,           // Shift+Right
    ToggleBlackBackground,  // Ctrl+B
    DefaultCamera,          // Ctrl+D
    DumpEdgeList,           // Ctrl+E
    ExportCsv,              // Ctrl+N
    ScreenShot,             // Ctrl+S
    LoadEdgeWeights,        // ,
    ResetEdgeWeights,       // .
    ShowControlPanel,       // 1
    ToggleEdges,            // E
    ToggleFrame,            // F
    ToggleEdgeLabels,       // H
    NextEdgeColor,          // M
    Orthographic,           // O
    Perspective,            // P
    ToggleRoutes,           // R
    ToggleHeatColors,       // S
    ToggleDataText,         // T
    PointSizeUp,            // Up
    PointSizeDown,          // Down
    Escape,                 // Esc
    StopJob,                // X
};

KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers);

// Slider steps of Shift+Left and Shift+Right: down to 0 at least, up to maximum - 1 at most; a step
// that would leave that range keeps the value.
int sliderStepDown(int value);
int sliderStepUp(int value, int maximum);

// The next item of a combo box of `count` items, wrapping from the last to the first (-1 when empty).
int nextComboIndex(int index, int count);

// Point size after Down: one less while it is above 1.
int pointSizeDown(int size);
