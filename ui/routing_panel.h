#pragma once

#include <QWidget>

class Scene;

// The "Routing" tab: visiting-order routing and delivery missions.
// The tab holds only a note that its controls are not available.
class RoutingPanel : public QWidget {
    Q_OBJECT

public:
    explicit RoutingPanel(Scene* root);

    Scene* _root;
};
