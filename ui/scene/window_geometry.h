#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

// Where the main window and the control-panel window open, worked out without any window so that it
// can be tested.

// The share of the available screen that the main window takes when no geometry is set.
constexpr double kMainWindowScreenShare = 0.8;
// The space kept between the control-panel window and the main window.
constexpr int kMainWindowPanelGap = 16;
// The smallest main window that a geometry is brought up to.
constexpr int kMainWindowMinimumSide = 100;
// Narrower room beside the control panel is not used: the window is centred over the panel instead.
constexpr int kMainWindowMinimumBeside = 400;

// The "screen" setting (x, y, width, height) inside the available area: the size is cut to the
// area's size and the window is moved so that it lies wholly inside. An invalid result (an empty
// rectangle) when the setting is not four numbers or its width or height is not positive.
QRect clampedScreenGeometry(const std::vector<int>& screen, const QRect& available);

// The main window without a usable setting: about 80 % of the available area, beside the control-panel
// window (on the side with more room) rather than under it; centred when there is no panel or no
// room beside it. `panel` is the panel window's frame (an empty rectangle when there is none).
QRect defaultMainWindowGeometry(const QRect& available, const QRect& panel);

// The setting when it is usable, else the default.
QRect mainWindowGeometry(const std::vector<int>& screen, const QRect& available, const QRect& panel);

// The space kept between the control-panel window and the edges of the available area.
constexpr int kPanelWindowMargin = 10;

// The control-panel window's frame (the window with the window manager's `frame` around it) for a
// window asked for with its frame's top left at `at` and `size` without the frame: cut to the
// available area less kPanelWindowMargin on each side (the whole area when that leaves nothing) and
// moved to lie wholly inside it. The window never gets taller or wider than the screen offers.
QRect panelWindowFrame(const QPoint& at, const QSize& size, const QMargins& frame, const QRect& available);
