// The repaint timer's gate: a tick paints only when something moves, the fingerprint of the frame
// changed, or input arrived since the last painted frame.
#include "frame_gate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <cmath>

namespace {

TEST(FrameGateTest, PaintsOnlyWhenSomethingChangedOrMoves) {
    FrameGate gate;
    const std::vector<double> key = {1.0, 2.0, std::nan("")};
    EXPECT_TRUE(gate.wanted(false, key)) << "the first frame";
    gate.painted(key);
    EXPECT_FALSE(gate.wanted(false, key)) << "nothing changed (an unchanged NaN included)";
    EXPECT_TRUE(gate.wanted(true, key)) << "something moves by itself";
    EXPECT_TRUE(gate.wanted(false, {1.0, 2.5, std::nan("")}));
    EXPECT_TRUE(gate.wanted(false, {1.0, 2.0}));
    EXPECT_TRUE(gate.wanted(false, {1.0, 2.0, 0.0}));
}

TEST(FrameGateTest, InputAnywhereInTheApplicationPaintsOneFrame) {
    FrameGate gate;
    const std::vector<double> key = {3.0};
    gate.painted(key);
    ASSERT_FALSE(gate.wanted(false, key));
    QObject somewhere;  // a panel's widget, say
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&somewhere, &press);
    EXPECT_TRUE(gate.wanted(false, key));
    gate.painted(key);
    EXPECT_FALSE(gate.wanted(false, key));
    // Other events (a timer, a paint) are no input.
    QEvent other(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&somewhere, &other);
    EXPECT_FALSE(gate.wanted(false, key));
}

}  // namespace
