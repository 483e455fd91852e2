#pragma once

#include <QProxyStyle>

// Tabs along the side of a tab widget (QTabWidget::West or East) with their names written across, as
// on a tab bar at the top, instead of turned on end: the names of many tabs stand one under the other
// and each can be read in full.
class SideTabStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};
