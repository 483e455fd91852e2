#include "panel_page.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

QSize PanelPage::neededSize(const QWidget* panel) {
    return panel->sizeHint().expandedTo(panel->minimumSizeHint()).expandedTo(panel->minimumSize());
}

PanelPage::PanelPage(QWidget* panel, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page sizes the panel itself (fitPanel): a panel of fixed width fills the page's width all
    // the same, as a tab's page does.
    setWidgetResizable(false);
    setWidget(panel);
    fitPanel();
}

bool PanelPage::event(QEvent* event) {
    // The panel's widgets changed (the edit tab's edge-type rows after a load, for one).
    const bool done = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest) fitPanel();
    return done;
}

void PanelPage::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitPanel();
}

bool PanelPage::viewportEvent(QEvent* event) {
    // The viewport narrows and widens as the scroll bar comes and goes.
    const bool done = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) fitPanel();
    return done;
}

void PanelPage::fitPanel() {
    QWidget* panel = widget();
    if (!panel) return;
    // The panel's widgets at their size; a page taller than they need is filled.
    const QSize least = neededSize(panel);
    const QSize size(std::max(viewport()->width(), least.width()),
                     std::max(viewport()->height(), least.height()));
    if (panel->size() != size) panel->resize(size);
}

int PanelPage::chromeWidth() const {
    return 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
}

QSize PanelPage::sizeHint() const {
    const QWidget* panel = widget();
    if (!panel) return QScrollArea::sizeHint();
    const QSize wanted = neededSize(panel);
    return QSize(wanted.width() + chromeWidth(), wanted.height() + 2 * frameWidth());
}

QSize PanelPage::minimumSizeHint() const {
    const QSize least = QScrollArea::minimumSizeHint();
    const QWidget* panel = widget();
    if (!panel) return least;
    const int width = neededSize(panel).width() + chromeWidth();
    return QSize(std::max(least.width(), width), least.height());
}
