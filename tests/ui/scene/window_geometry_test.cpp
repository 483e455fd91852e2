// Where the main window opens: the "screen" setting kept inside the desktop, and without it most of
// the screen beside the control-panel window. Where the control-panel window opens: at its corner,
// as tall as it asks or as the screen has room for.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "window_geometry.h"

// Readable rectangles in test failures.
static void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace {

struct ScreenCase {
    const char* what;
    std::vector<int> screen;
    QRect available;
    QRect expected;  // invalid: the setting is not usable
};

class ScreenSettingTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenSettingTest, IsKeptInsideTheAvailableArea) {
    const ScreenCase& c = GetParam();
    const QRect r = clampedScreenGeometry(c.screen, c.available);
    EXPECT_EQ(r, c.expected) << c.what;
    if (r.isValid()) {
        EXPECT_TRUE(c.available.contains(r)) << c.what;
    }
}

const QRect desk(0, 0, 1600, 1000);
// A desktop whose top 24 pixels are a panel bar.
const QRect barred(0, 24, 1920, 1056);

INSTANTIATE_TEST_SUITE_P(
    Settings, ScreenSettingTest,
    ::testing::Values(
        ScreenCase{"fits", {100, 50, 1280, 720}, desk, QRect(100, 50, 1280, 720)},
        // The X limit: the window would abort the X library; it gets the desktop instead.
        ScreenCase{"largest X window", {0, 0, 32767, 32767}, desk, desk},
        // 8000 x 8000 would take gigabytes of frame buffers.
        ScreenCase{"far larger than the screen", {0, 0, 8000, 8000}, desk, desk},
        ScreenCase{"hanging over the right and bottom", {1500, 900, 400, 300}, desk, QRect(1200, 700, 400, 300)},
        ScreenCase{"left of and above the screen", {-500, -500, 300, 200}, desk, QRect(0, 0, 300, 200)},
        ScreenCase{"under a panel bar", {0, 0, 800, 600}, barred, QRect(0, 24, 800, 600)},
        ScreenCase{"extreme numbers", {INT_MIN, INT_MAX, INT_MAX, INT_MAX}, desk, QRect(0, 0, 1600, 1000)},
        ScreenCase{"too small to use", {10, 10, 5, 5}, desk, QRect(10, 10, kMainWindowMinimumSide, kMainWindowMinimumSide)},
        ScreenCase{"zero width", {0, 0, 0, 600}, desk, QRect()},
        ScreenCase{"negative height", {0, 0, 800, -1}, desk, QRect()},
        ScreenCase{"three numbers", {0, 0, 800}, desk, QRect()},
        ScreenCase{"empty", {}, desk, QRect()}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The control-panel window as the scene places it: at (10, 10), about 370 pixels wide.
const QRect panel(10, 10, 372, 950);

TEST(DefaultWindowGeometry, TakesMostOfTheScreenBesideThePanel) {
    for (const QRect& available : {QRect(0, 0, 1600, 1000), QRect(0, 0, 1920, 1080), QRect(0, 24, 2560, 1416),
                                   QRect(0, 0, 3840, 2160), QRect(0, 0, 1024, 768)}) {
        const QRect r = defaultMainWindowGeometry(available, panel);
        SCOPED_TRACE(std::to_string(available.width()) + "x" + std::to_string(available.height()));
        EXPECT_TRUE(available.contains(r));
        EXPECT_FALSE(r.intersects(panel.adjusted(0, 0, kMainWindowPanelGap - 1, 0)));
        EXPECT_EQ(r.height(), qRound(available.height() * kMainWindowScreenShare));
        // 80 % of the width, or all the room right of the panel where that is less.
        const int room = available.right() + 1 - (panel.right() + 1 + kMainWindowPanelGap);
        EXPECT_EQ(r.width(), std::min(qRound(available.width() * kMainWindowScreenShare), room));
        // Vertically centred.
        EXPECT_NEAR(r.center().y(), available.center().y(), 1);
    }
}

TEST(DefaultWindowGeometry, LargeScreenGivesEightyPercentCentredInTheRoom) {
    const QRect r = defaultMainWindowGeometry(QRect(0, 0, 3840, 2160), panel);
    EXPECT_EQ(r.size(), QSize(3072, 1728));
    const int start = panel.right() + 1 + kMainWindowPanelGap;
    EXPECT_EQ(r.x() - start, 3840 - r.right() - 1);  // even space either side
}

TEST(DefaultWindowGeometry, GoesToTheSideWithMoreRoom) {
    // A panel moved to the right edge: the window goes left of it.
    const QRect rightPanel(1220, 10, 372, 950);
    const QRect r = defaultMainWindowGeometry(QRect(0, 0, 1600, 1000), rightPanel);
    EXPECT_FALSE(r.intersects(rightPanel));
    EXPECT_LT(r.right(), rightPanel.left());
}

TEST(DefaultWindowGeometry, WithoutPanelOrRoomItIsCentred) {
    const QRect desk640(0, 0, 640, 480);
    EXPECT_EQ(defaultMainWindowGeometry(desk640, QRect()), QRect(64, 48, 512, 384));
    // 640 pixels leave too little beside the panel: over it rather than a sliver.
    EXPECT_EQ(defaultMainWindowGeometry(desk640, panel), QRect(64, 48, 512, 384));
    // A panel off the screen does not count.
    EXPECT_EQ(defaultMainWindowGeometry(desk640, QRect(5000, 0, 300, 300)), QRect(64, 48, 512, 384));
}

TEST(MainWindowGeometry, TheSettingWinsWhenUsable) {
    const QRect available(0, 0, 1600, 1000);
    EXPECT_EQ(mainWindowGeometry({100, 50, 1280, 720}, available, panel), QRect(100, 50, 1280, 720));
    EXPECT_EQ(mainWindowGeometry({}, available, panel), defaultMainWindowGeometry(available, panel));
    EXPECT_EQ(mainWindowGeometry({1, 2, 3}, available, panel), defaultMainWindowGeometry(available, panel));
}

// The control-panel window as the scene asks for it: its frame at (10, 10), 372 x 930 without the
// frame. `frame` is the window manager's frame (none, or a title bar and thin borders).
struct PanelCase {
    const char* what;
    QRect available;
    QMargins frame;
    QRect expected;  // the frame's place and size
};

class PanelWindowFrameTest : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelWindowFrameTest, LiesInsideTheAvailableArea) {
    const PanelCase& c = GetParam();
    const QRect r = panelWindowFrame(QPoint(10, 10), QSize(372, 930), c.frame, c.available);
    EXPECT_EQ(r, c.expected) << c.what;
    EXPECT_TRUE(c.available.contains(r)) << c.what;
    // The window itself (without its frame) is never taller than the screen offers.
    EXPECT_LE(r.height() - c.frame.top() - c.frame.bottom(),
              c.available.height() - c.frame.top() - c.frame.bottom())
        << c.what;
}

const QMargins noFrame;
const QMargins titleBar(1, 24, 1, 1);

INSTANTIATE_TEST_SUITE_P(
    Screens, PanelWindowFrameTest,
    ::testing::Values(
        // Room for all 930 pixels: where and as tall as asked.
        PanelCase{"1600x1200", QRect(0, 0, 1600, 1200), noFrame, QRect(10, 10, 372, 930)},
        PanelCase{"1600x1200 framed", QRect(0, 0, 1600, 1200), titleBar, QRect(10, 10, 374, 955)},
        // Less room: the bottom (the progress row and its stop button) stays 10 pixels above the
        // screen's edge, frame included.
        PanelCase{"1280x800", QRect(0, 0, 1280, 800), noFrame, QRect(10, 10, 372, 780)},
        PanelCase{"1280x800 framed", QRect(0, 0, 1280, 800), titleBar, QRect(10, 10, 374, 780)},
        PanelCase{"1366x768", QRect(0, 0, 1366, 768), noFrame, QRect(10, 10, 372, 748)},
        PanelCase{"1366x768 framed", QRect(0, 0, 1366, 768), titleBar, QRect(10, 10, 374, 748)},
        PanelCase{"1600x1000 framed", QRect(0, 0, 1600, 1000), titleBar, QRect(10, 10, 374, 955)},
        // A bar of 30 pixels at the top: the window goes below it.
        PanelCase{"1366x768 under a bar", QRect(0, 30, 1366, 738), titleBar, QRect(10, 40, 374, 718)},
        // A second screen right of the first: the window comes onto it.
        PanelCase{"second screen", QRect(1920, 0, 1280, 800), noFrame, QRect(1930, 10, 372, 780)},
        // Smaller than the window in both directions, then smaller than twice the margin: the whole
        // area.
        PanelCase{"320x240", QRect(0, 0, 320, 240), titleBar, QRect(10, 10, 300, 220)},
        PanelCase{"16x16", QRect(0, 0, 16, 16), titleBar, QRect(0, 0, 16, 16)}),
    [](const ::testing::TestParamInfo<PanelCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(PanelWindowFrame, AWindowAskedForOffTheScreenIsMovedOntoIt) {
    const QRect available(0, 0, 1280, 800);
    // Asked for below and right of the screen, and above and left of it.
    EXPECT_EQ(panelWindowFrame(QPoint(2000, 2000), QSize(372, 300), noFrame, available),
              QRect(1280 - 10 - 372, 800 - 10 - 300, 372, 300));
    EXPECT_EQ(panelWindowFrame(QPoint(-400, -50), QSize(372, 300), noFrame, available),
              QRect(10, 10, 372, 300));
    // Without a screen (an invalid area) the window is left as asked.
    EXPECT_EQ(panelWindowFrame(QPoint(10, 10), QSize(372, 930), titleBar, QRect()), QRect(10, 10, 374, 955));
}

}  // namespace
