#pragma once

#include <QWidget>

class City;
class ControlPanel;
class Scene;

// The base of the control panel's tabs: the Scene they act on, the City it shows, and the control
// panel whose tabs they stand among (null for a panel made alone).
class ScenePanel : public QWidget {
public:
    explicit ScenePanel(Scene* root, ControlPanel* owner = nullptr);

    Scene* _root;
    ControlPanel* _owner;

protected:
    // The City of the Scene's program; null without a Scene.
    City* city() const;
    // A City is there and runs no job.
    bool idle() const;
};
