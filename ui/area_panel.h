#pragma once

#include <QWidget>

class Scene;

// The "area" tab: spheres, parking and the area tools.
// The tab holds only a note that its controls are not available.
class AreaPanel : public QWidget {
    Q_OBJECT

public:
    explicit AreaPanel(Scene* root);

    Scene* _root;
};
