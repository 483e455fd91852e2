/*
 * Watches the whole application's events to mark any input, and keeps the fingerprint of the last
 * painted frame. wanted reads both. painted stores a new fingerprint and clears the input mark, so
 * the caller reports each painted frame.
 */
#include "frame_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstring>

FrameGate::FrameGate(QObject* parent) : QObject(parent) {
    // Without an application instance no filter is installed; after the first painted call, only
    // motion or a changed fingerprint asks for a frame.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

FrameGate::~FrameGate() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool FrameGate::same(const std::vector<double>& a, const std::vector<double>& b) {
    // Two empty keys count as equal without calling memcmp on their data.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool FrameGate::wanted(bool moving, const std::vector<double>& key) const {
    return moving || _input || !same(key, _painted);
}

void FrameGate::painted(std::vector<double> key) {
    // The swap takes over the caller's vector without copying it; the old key leaves with the
    // parameter.
    _painted.swap(key);
    _input = false;
}

bool FrameGate::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
            _input = true;
            break;
        default:
            break;
    }
    // Input is only noted, never consumed, so every event still reaches its widget.
    return QObject::eventFilter(watched, event);
}
