#pragma once

#include <QWidget>

class Scene;

// The "evaluation(specify)" tab: measures from chosen origins and destinations.
// Its controls come with its own step; until then the tab holds a note.
class EvaluationPanel2 : public QWidget {
    Q_OBJECT

public:
    explicit EvaluationPanel2(Scene* root);

    Scene* _root;
};
