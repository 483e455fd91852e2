#pragma once

#include <QObject>

class QWidget;

// Keeps the mouse wheel from changing the sliders, spin boxes and combo boxes of the panel windows
// (the control panel and the order window), and the tab shown, when the cursor merely passes over
// them: such a control takes the wheel only while it has the keyboard focus (a click or Tab gives it),
// the tab bar never; otherwise the wheel scrolls the panel under it (over the tab names, the tab
// shown; nothing where no panel scrolls). The wheel no longer gives these controls the focus either.
// One guard watches the whole application.
class WheelGuard : public QObject {
public:
    // Installs the application's guard once; later calls do nothing.
    static void install();

    // Whether `widget` is a control the guard keeps the wheel from (inside a panel window).
    static bool guards(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelGuard(QObject* parent);
};
