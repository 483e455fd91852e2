#pragma once

#include <QScrollArea>

// The scrolling window that shows the control panel; the panel follows the window's width.
class ControlPanelArea : public QScrollArea {
    Q_OBJECT

public:
    explicit ControlPanelArea(QWidget* inner);

    QWidget* _inner;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
