/*
 * Looks key presses up in three fixed tables, chosen by the exact modifier set. It also supplies
 * the clamped step helpers for sliders, combo boxes and the point size.
 */
#include "key_map.h"

namespace {

struct KeyEntry {
    int key;
    KeyAction action;
};

constexpr KeyEntry kShiftKeys[] = {
    {Qt::Key_Left, KeyAction::CircleSizeDown},
    {Qt::Key_Right, KeyAction::CircleSizeUp},
};

constexpr KeyEntry kCtrlKeys[] = {
    {Qt::Key_B, KeyAction::ToggleBlackBackground},
    {Qt::Key_D, KeyAction::DefaultCamera},
    {Qt::Key_E, KeyAction::DumpEdgeList},
    {Qt::Key_N, KeyAction::ExportCsv},
    {Qt::Key_S, KeyAction::ScreenShot},
};

constexpr KeyEntry kPlainKeys[] = {
    {Qt::Key_Comma, KeyAction::LoadEdgeWeights}, {Qt::Key_Period, KeyAction::ResetEdgeWeights},
    {Qt::Key_1, KeyAction::ShowControlPanel},    {Qt::Key_E, KeyAction::ToggleEdges},
    {Qt::Key_F, KeyAction::ToggleFrame},         {Qt::Key_H, KeyAction::ToggleEdgeLabels},
    {Qt::Key_M, KeyAction::NextEdgeColor},       {Qt::Key_O, KeyAction::Orthographic},
    {Qt::Key_P, KeyAction::Perspective},         {Qt::Key_R, KeyAction::ToggleRoutes},
    {Qt::Key_S, KeyAction::ToggleHeatColors},    {Qt::Key_T, KeyAction::ToggleDataText},
    {Qt::Key_Up, KeyAction::PointSizeUp},        {Qt::Key_Down, KeyAction::PointSizeDown},
    {Qt::Key_Escape, KeyAction::Escape},         {Qt::Key_X, KeyAction::StopJob},
};

// A linear scan: the first entry with the key wins, so a key listed twice in one table acts only
// as its first entry.
template <std::size_t N>
KeyAction lookUp(const KeyEntry (&table)[N], int key) {
    for (const KeyEntry& e : table)
        if (e.key == key) return e.action;
    return KeyAction::None;
}

}  // namespace

KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers) {
    // The comparison is exact, so Shift together with any other modifier falls through to the
    // plain table.
    if (modifiers == Qt::ShiftModifier) return lookUp(kShiftKeys, key);
    if (modifiers == Qt::ControlModifier) return lookUp(kCtrlKeys, key);
    return lookUp(kPlainKeys, key);
}

int sliderStepDown(int value) {
    // Example: 5 becomes 4, while 0 stays 0.
    return value - 1 >= 0 ? value - 1 : value;
}

int sliderStepUp(int value, int maximum) {
    // Example: with maximum 10, 8 becomes 9 and 9 stays 9.
    return value + 1 < maximum ? value + 1 : value;
}

int nextComboIndex(int index, int count) {
    if (count <= 0) return -1;
    const int next = index + 1;
    // Example: with 3 items, 2 wraps to 0. An index of -1 (no current item) gives 0, and any lower
    // index also restarts at 0.
    return next >= count || next < 0 ? 0 : next;
}

int pointSizeDown(int size) {
    return size > 1 ? size - 1 : size;
}
