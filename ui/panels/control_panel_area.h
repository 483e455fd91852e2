#pragma once

#include <QScrollArea>

// The scrolling window that shows the control panel. The panel follows the window's size: the
// window's width, and the window's height or, when its widgets cannot do with less, their least height
// (the vertical scroll bar then reaches the rest), also when the panel's widgets change. The control
// panel's tabs scroll by themselves, so the window scrolls only when it is lower than the tab names.
// The window is at least as wide as the panel's widgets want.
class ControlPanelArea : public QScrollArea {
    Q_OBJECT

public:
    explicit ControlPanelArea(QWidget* inner);

    // A row kept under the scrolling panel, always in sight (the job's progress row); it becomes a
    // child of this window.
    void setFooter(QWidget* footer);

    QWidget* _inner;
    QWidget* _footer = nullptr;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void fitInner();
    void placeFooter();
};
