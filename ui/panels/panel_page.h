#pragma once

#include <QScrollArea>

// One tab of the control panel: the panel in a scroll area of its own, so that a tab scrolls only as
// far as its own panel reaches while the tab names beside it stay in view. The panel takes the page's
// width and its height or, when its widgets need more, their height (the scroll bar then reaches the
// rest), also when its widgets change; a panel that fits does not scroll.
class PanelPage : public QScrollArea {
    Q_OBJECT

public:
    // Shows `panel`, which becomes a child of the page.
    explicit PanelPage(QWidget* panel, QWidget* parent = nullptr);

    // The whole panel beside the scroll bar.
    QSize sizeHint() const override;
    // As wide as the panel's widgets want beside the scroll bar, so that no text is cut; as low as a
    // scroll area can be.
    QSize minimumSizeHint() const override;

    // What the panel's widgets need: the height the page lets it have at least (beyond the page's,
    // it scrolls), and the width it makes the page want.
    static QSize neededSize(const QWidget* panel);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void fitPanel();
    // The width beside the viewport: the frame and the vertical scroll bar.
    int chromeWidth() const;
};
