#pragma once

#include <QMargins>
#include <QPoint>
#include <QScrollArea>
#include <QSize>

class QTimer;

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

    // Places the window with its frame's top left at `at` and its size `size` (without the frame), both
    // cut to the available area of its screen (panelWindowFrame): the window is never taller or wider
    // than the screen offers, and lies inside it. When the window manager's frame becomes known after
    // the window is shown (within a few seconds), the window is placed again with it.
    void placeOnScreen(const QPoint& at, const QSize& size);

    QWidget* _inner;
    QWidget* _footer = nullptr;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void fitInner();
    void placeFooter();
    // The place and size asked for, cut to the screen with the frame as it is now.
    void fitScreen();
    // Places the window again when its frame has become known since it was placed.
    void watchFrame();
    QMargins frameMargins() const;

    bool _placed = false;
    QPoint _placed_at;
    QSize _placed_size;
    // The frame the window was last placed with.
    QMargins _placed_frame;
    QTimer* _frame_watch = nullptr;
    int _frame_ticks = 0;
};
