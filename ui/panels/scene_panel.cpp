/*
 * Base of the panel tabs: finds the City through the Scene's program and tells whether it is idle.
 */
#include "scene_panel.h"

#include "app.h"
#include "city.h"
#include "scene.h"

ScenePanel::ScenePanel(Scene* root, ControlPanel* owner) : QWidget(nullptr), _root(root), _owner(owner) {}

City* ScenePanel::city() const {
    return _root ? _root->_app._city : nullptr;
}

bool ScenePanel::idle() const {
    City* c = city();
    return c && !c->isRunning();
}
