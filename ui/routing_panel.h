#pragma once

#include <QWidget>

class Scene;

// The "Routing" tab: visiting-order routing and delivery missions.
// Its controls come with its own step; until then the tab holds a note.
class RoutingPanel : public QWidget {
    Q_OBJECT

public:
    explicit RoutingPanel(Scene* root);

    Scene* _root;
};
