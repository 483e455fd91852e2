#pragma once

#include <QWidget>

class City;
class Scene;

// The base of the control panel's tabs: the Scene they act on and the City it shows.
class ScenePanel : public QWidget {
public:
    explicit ScenePanel(Scene* root);

    Scene* _root;

protected:
    // The City of the Scene's program; null without a Scene.
    City* city() const;
    // A City is there and runs no job.
    bool idle() const;
};
