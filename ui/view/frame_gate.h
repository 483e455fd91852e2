#pragma once

#include <QObject>
#include <vector>

// Decides at each tick of the view's repaint timer whether a frame is to be painted: only when
// something moves by itself (an animation, a running job, a fading message), when the fingerprint of
// what the frame shows differs from the one of the last painted frame, or after user input anywhere
// in the application (a panel's widget may write what the view shows). An idle window then paints
// nothing.
class FrameGate : public QObject {
public:
    explicit FrameGate(QObject* parent = nullptr);
    ~FrameGate() override;

    // Whether the next tick should paint: `moving` says something changes by itself, `key` is the
    // fingerprint of what a frame would show now.
    bool wanted(bool moving, const std::vector<double>& key) const;
    // A frame is being painted with this fingerprint.
    void painted(std::vector<double> key);

    // Fingerprints are compared number by number as bit patterns: an unchanged NaN is unchanged.
    static bool same(const std::vector<double>& a, const std::vector<double>& b);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<double> _painted;
    bool _input = true;  // input arrived since the last painted frame (and before the first)
};
