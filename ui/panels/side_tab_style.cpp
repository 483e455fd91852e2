#include "side_tab_style.h"

#include <QStyleOptionTab>
#include <QTabBar>

namespace {

bool sideways(QTabBar::Shape shape) {
    switch (shape) {
        case QTabBar::RoundedWest:
        case QTabBar::RoundedEast:
        case QTabBar::TriangularWest:
        case QTabBar::TriangularEast:
            return true;
        default:
            return false;
    }
}

}  // namespace

QSize SideTabStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                     const QWidget* widget) const {
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The base style measures a side tab for its name turned on end: the name across needs the
    // width and height exchanged.
    if (type == CT_TabBarTab)
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option))
            if (sideways(tab->shape)) s.transpose();
    return s;
}

void SideTabStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element == CE_TabBarTabLabel) {
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
            if (sideways(tab->shape)) {
                // The name as a tab at the top draws it, in the side tab's rectangle.
                QStyleOptionTab across(*tab);
                across.shape = QTabBar::RoundedNorth;
                QProxyStyle::drawControl(element, &across, painter, widget);
                return;
            }
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
