#pragma once

#include <QWidget>

class Scene;

// The "area" tab: spheres, parking and the area tools.
// Its controls come with its own step; until then the tab holds a note.
class AreaPanel : public QWidget {
    Q_OBJECT

public:
    explicit AreaPanel(Scene* root);

    Scene* _root;
};
