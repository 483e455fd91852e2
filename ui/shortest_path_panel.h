#pragma once

#include <QWidget>

class Scene;

// The "shortest path" tab: what a click in the view means for the path searches.
// Its controls come with its own step; until then the tab holds a note.
class ShortesetPathPanel : public QWidget {
    Q_OBJECT

public:
    explicit ShortesetPathPanel(Scene* root);

    Scene* _root;
};
