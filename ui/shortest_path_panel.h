#pragma once

#include <QWidget>

class Scene;

// The "shortest path" tab: what a click in the view means for the path searches.
// The tab holds only a note that its controls are not available.
class ShortesetPathPanel : public QWidget {
    Q_OBJECT

public:
    explicit ShortesetPathPanel(Scene* root);

    Scene* _root;
};
