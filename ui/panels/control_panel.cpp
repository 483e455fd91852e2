#include "control_panel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "area_panel.h"
#include "edit_panel.h"
#include "element_layer_panel.h"
#include "evaluation_panel.h"
#include "evaluation_panel2.h"
#include "mas_tool_panel.h"
#include "panel_page.h"
#include "routing_panel.h"
#include "shortest_path_panel.h"
#include "side_tab_style.h"
#include "spatial_tool_panel.h"
#include "visual_panel.h"

ControlPanel::ControlPanel(Scene* root) : QWidget(nullptr, Qt::WindowStaysOnTopHint), _root(root) {
    setWindowTitle(QStringLiteral("Control Panel"));
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Preferred);
    setSizePolicy(policy);
}

void ControlPanel::setupTabs() {
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Expanding);
    setSizePolicy(policy);
    auto* layout = new QVBoxLayout(this);
    _tab = new QTabWidget(this);
    _tab->setMovable(true);
    // Eight tab names do not fit side by side across the panel: they stand one under the other at its
    // left, written across, so that every one can be read.
    _tab->setTabPosition(QTabWidget::West);
    auto* sideTabs = new SideTabStyle(nullptr);
    sideTabs->setParent(_tab->tabBar());
    _tab->tabBar()->setStyle(sideTabs);
    layout->addWidget(_tab, 0);
    layout->setContentsMargins(0, 0, 0, 0);

    _visualpanel = new VisualPanel(_root, this);
    _editpanel = new EditPanel(_root, this);
    _elementlayerpanel = new ElementLayerPanel(_root, this);
    _shortestpathpanel = new ShortesetPathPanel(_root, this);
    _evaluationpanel = new EvaluationPanel(_root, this);
    _evaluationpanel2 = new EvaluationPanel2(_root, this);
    _routingpanel = new RoutingPanel(_root, this);
    _areapanel = new AreaPanel(_root, this);
    // Each panel is the page of its tab, not a window, in a scroll area of its own: a tab scrolls only
    // as far as its own panel reaches, and the tab names stay in view while it scrolls.
    for (QWidget* panel :
         std::initializer_list<QWidget*>{_visualpanel, _editpanel, _elementlayerpanel, _shortestpathpanel,
                                         _evaluationpanel, _evaluationpanel2, _routingpanel, _areapanel})
        _tab->addTab(new PanelPage(panel), panel->windowTitle());

    // The agent and openness tools under the area tab's controls.
    _mastoolpanel = new MASToolPanel(_root, this);
    _spatialtoolpanel = new SpatialToolPanel(_root, this);
    if (auto* grid = qobject_cast<QGridLayout*>(_areapanel->layout())) {
        int row = grid->rowCount();
        for (QWidget* tool : std::initializer_list<QWidget*>{_mastoolpanel, _spatialtoolpanel}) {
            auto* box = new QGroupBox(tool->windowTitle(), _areapanel);
            auto* inside = new QVBoxLayout(box);
            inside->setContentsMargins(4, 4, 4, 4);
            inside->addWidget(tool);
            grid->addWidget(box, row++, 1, 1, 2);
        }
    }
}

PanelPage* ControlPanel::pageOf(const QWidget* panel) const {
    if (!_tab || !panel) return nullptr;
    for (int i = 0; i < _tab->count(); ++i) {
        auto* page = qobject_cast<PanelPage*>(_tab->widget(i));
        if (page && page->widget() == panel) return page;
    }
    return nullptr;
}

void ControlPanel::showPanel(const QWidget* panel) {
    if (PanelPage* page = pageOf(panel)) _tab->setCurrentWidget(page);
}
