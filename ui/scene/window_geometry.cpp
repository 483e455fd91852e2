/*
 * Places the main window and the control-panel window by plain rectangle arithmetic on the
 * available screen area, with no window involved. mainWindowGeometry tries the saved setting
 * through clampedScreenGeometry and falls back to defaultMainWindowGeometry when that gives an
 * invalid rectangle. panelWindowFrame fits the panel inside a margin. Every position is clamped
 * through placeWithin so a span lies inside its room.
 */
#include "window_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// A start in [lo, lo + room - size], or lo when the size fills the room.
int placeWithin(long long start, int size, int lo, int room) {
    // For example, with lo 0, room 1920 and size 800, last is 1120, so a start of 1500 becomes
    // 1120. With a size of 2000, last is 0.
    const long long last = static_cast<long long>(lo) + std::max(0, room - size);
    return static_cast<int>(std::clamp(start, static_cast<long long>(lo), last));
}

}  // namespace

QRect clampedScreenGeometry(const std::vector<int>& screen, const QRect& available) {
    if (screen.size() != 4 || screen[2] <= 0 || screen[3] <= 0 || !available.isValid()) return QRect();
    // The minimum is cut to the area so that std::clamp always gets lo <= hi: on an area 80 pixels
    // wide, minW is 80.
    const int minW = std::min(kMainWindowMinimumSide, available.width());
    const int minH = std::min(kMainWindowMinimumSide, available.height());
    const int w = std::clamp(screen[2], minW, available.width());
    const int h = std::clamp(screen[3], minH, available.height());
    const int x = placeWithin(screen[0], w, available.left(), available.width());
    const int y = placeWithin(screen[1], h, available.top(), available.height());
    return QRect(x, y, w, h);
}

QRect defaultMainWindowGeometry(const QRect& available, const QRect& panel) {
    if (!available.isValid()) return QRect(0, 0, 1024, 768);
    // For example, 0.8 of a 1920-wide area gives 1536.
    const int wantW = std::max(1, int(std::lround(available.width() * kMainWindowScreenShare)));
    const int wantH = std::max(1, int(std::lround(available.height() * kMainWindowScreenShare)));
    // This y is centred vertically and is kept for the placement beside the panel too.
    const int y = available.top() + (available.height() - wantH) / 2;
    const QRect centred(available.left() + (available.width() - wantW) / 2, y, wantW, wantH);
    // Only the part of the panel on this area counts; a panel elsewhere leaves p empty, and the
    // window is centred.
    const QRect p = panel.intersected(available);
    if (p.isEmpty()) return centred;

    // The room left and right of the panel, gaps kept.
    const int rightStart = p.right() + 1 + kMainWindowPanelGap;
    const int rightRoom = available.right() + 1 - rightStart;
    const int leftRoom = p.left() - kMainWindowPanelGap - available.left();
    // When both sides have equal room, the window goes to the right.
    const bool right = rightRoom >= leftRoom;
    const int room = right ? rightRoom : leftRoom;
    // Too narrow beside the panel: a window over it is better than a sliver.
    if (room < std::min(wantW, kMainWindowMinimumBeside)) return centred;
    const int w = std::min(wantW, room);
    const int start = right ? rightStart : available.left();
    return QRect(start + (room - w) / 2, y, w, wantH);
}

QRect mainWindowGeometry(const std::vector<int>& screen, const QRect& available, const QRect& panel) {
    const QRect set = clampedScreenGeometry(screen, available);
    return set.isValid() ? set : defaultMainWindowGeometry(available, panel);
}

QRect panelWindowFrame(const QPoint& at, const QSize& size, const QMargins& frame, const QRect& available) {
    // The frame margins are added to the asked size, and the result is at least 1 by 1.
    const QSize wanted = size.grownBy(frame).expandedTo(QSize(1, 1));
    if (!available.isValid()) return QRect(at, wanted);
    const QRect inset =
        available.adjusted(kPanelWindowMargin, kPanelWindowMargin, -kPanelWindowMargin, -kPanelWindowMargin);
    // The inset is invalid when the area is 20 pixels or less across, so the whole area is used.
    const QRect room = inset.isValid() ? inset : available;
    const int w = std::min(wanted.width(), room.width());
    const int h = std::min(wanted.height(), room.height());
    return QRect(placeWithin(at.x(), w, room.left(), room.width()),
                 placeWithin(at.y(), h, room.top(), room.height()), w, h);
}
