#pragma once

#include <QWidget>

class Scene;

// The "evaluation(total)" tab: measures over the whole network.
// Its controls come with its own step; until then the tab holds a note.
class EvaluationPanel : public QWidget {
    Q_OBJECT

public:
    explicit EvaluationPanel(Scene* root);

    Scene* _root;
};
