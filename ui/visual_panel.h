#pragma once

#include <QWidget>

class Scene;

// The "visualize" tab: what the view draws and how.
// Its controls come with its own step; until then the tab holds a note.
class VisualPanel : public QWidget {
    Q_OBJECT

public:
    explicit VisualPanel(Scene* root);

    Scene* _root;
};
