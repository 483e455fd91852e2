#pragma once

#include <QWidget>

class AreaPanel;
class EditPanel;
class ElementLayerPanel;
class EvaluationPanel;
class EvaluationPanel2;
class MASToolPanel;
class PanelPage;
class QTabWidget;
class RoutingPanel;
class Scene;
class ShortesetPathPanel;
class SpatialToolPanel;
class VisualPanel;

// The tabs of every control panel, shown inside the ControlPanelArea window. The tabs can be
// dragged into another order. Each panel stands in a scroll area of its own (a PanelPage), which is
// the tab's page: a tab scrolls only as far as its panel reaches, and the tab names stay in view.
class ControlPanel : public QWidget {
    Q_OBJECT

public:
    explicit ControlPanel(Scene* root);

    // Builds the eight panels and adds each as a tab titled with its window title, in this order:
    // "visualize", "edit", "element layer(s)", "shortest path", "evaluation(total)",
    // "evaluation(specify)", "Routing", "area". The agent and openness tool panels sit under the
    // area tab's controls, each in a box titled with its window title.
    void setupTabs();

    // The page that shows `panel` (one of the eight), or null.
    PanelPage* pageOf(const QWidget* panel) const;
    // Brings the tab of `panel` to the front.
    void showPanel(const QWidget* panel);

    Scene* _root;
    QTabWidget* _tab = nullptr;
    VisualPanel* _visualpanel = nullptr;
    EditPanel* _editpanel = nullptr;
    ElementLayerPanel* _elementlayerpanel = nullptr;
    ShortesetPathPanel* _shortestpathpanel = nullptr;
    EvaluationPanel* _evaluationpanel = nullptr;
    EvaluationPanel2* _evaluationpanel2 = nullptr;
    AreaPanel* _areapanel = nullptr;
    QWidget* _unused_panel_0 = nullptr;
    QWidget* _unused_panel_1 = nullptr;
    RoutingPanel* _routingpanel = nullptr;
    MASToolPanel* _mastoolpanel = nullptr;
    SpatialToolPanel* _spatialtoolpanel = nullptr;
};
