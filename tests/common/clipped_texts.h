#pragma once
// The texts of a window that cannot be read in full, found by measuring its widgets: a tab name cut
// or out of sight, a label, button, check box or group title narrower than its text needs, or lying
// beyond the part of a scroll area that can be seen across. Every tab of every tab widget is shown in
// turn, so that the widgets of each page are laid out and measured.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

#include "side_tab_style.h"

namespace clipped_texts_detail {

inline QString describe(const QWidget* w, const QString& text) {
    return QStringLiteral("%1 \"%2\" (%3 px wide)").arg(w->metaObject()->className(), text).arg(w->width());
}

// The text a widget shows, or an empty text for widgets that are not measured.
inline QString shownText(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->wordWrap() ? QString() : label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) return box->title();
    return QString();
}

// The width the widget needs for its whole text.
inline int neededWidth(const QWidget* w) {
    if (const auto* box = qobject_cast<const QGroupBox*>(w))
        return box->fontMetrics().horizontalAdvance(box->title()) + 16;
    return w->sizeHint().width();
}

// Whether the widget lies across the visible width of every scroll area it is in.
inline bool seenAcross(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p);
        if (!area || !area->viewport()->isAncestorOf(w)) continue;
        const int left = w->mapTo(area->viewport(), QPoint(0, 0)).x();
        if (left < 0 || left + w->width() > area->viewport()->width()) return false;
    }
    return true;
}

inline void measurePage(QWidget* window, QWidget* page, const QString& where, QStringList& out) {
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        const QString text = shownText(w);
        if (text.isEmpty()) continue;
        if (w->width() < neededWidth(w))
            out << where + QStringLiteral(": ") + describe(w, text) +
                       QStringLiteral(" needs %1").arg(neededWidth(w));
        else if (!seenAcross(w))
            out << where + QStringLiteral(": ") + describe(w, text) +
                       QStringLiteral(" lies beyond the visible width");
    }
}

}  // namespace clipped_texts_detail

inline QStringList clippedTexts(QWidget* window) {
    using namespace clipped_texts_detail;
    QStringList out;
    const QList<QTabWidget*> tabWidgets = window->findChildren<QTabWidget*>();
    for (QTabWidget* tabs : tabWidgets) {
        QTabBar* bar = tabs->tabBar();
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect r = bar->tabRect(i);
            const int textWidth = bar->fontMetrics().horizontalAdvance(tabs->tabText(i));
            // Names of side tabs are turned on end, unless the side-tab style writes them across.
            const bool side =
                tabs->tabPosition() == QTabWidget::West || tabs->tabPosition() == QTabWidget::East;
            const bool across = !side || dynamic_cast<const SideTabStyle*>(bar->style());
            if (!bar->rect().contains(r) || !bar->isVisibleTo(window) || !seenAcross(bar))
                out << QStringLiteral("tab \"%1\" is out of sight").arg(tabs->tabText(i));
            else if ((across ? r.width() : r.height()) < textWidth + 8)
                out << QStringLiteral("tab \"%1\" is cut (%2 px for %3)")
                           .arg(tabs->tabText(i))
                           .arg(r.width())
                           .arg(textWidth);
        }
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            measurePage(window, tabs->widget(i), tabs->tabText(i), out);
        }
        tabs->setCurrentIndex(current);
    }
    if (tabWidgets.isEmpty()) measurePage(window, window, window->windowTitle(), out);
    return out;
}
