#pragma once

#include <QString>
#include <QWidget>

class City;
class QProgressBar;
class QPushButton;
class QTimer;
class Scene;

// The progress row of the control-panel window: the running job's progress (or the .3dm export's,
// said so) and its "stop" button, which stops the job as the view's stop key does (Scene::stopRunning). It polls the City while a job
// runs; an idle row shows an empty bar and a disabled button.
class JobProgressRow : public QWidget {
    Q_OBJECT

public:
    JobProgressRow(Scene* root, QWidget* parent);

    Scene* _root;
    QProgressBar* _bar = nullptr;
    QPushButton* _button_stop = nullptr;

public slots:
    void slot_button_stop();
    // Shows the City's state now (the timer calls it).
    void slot_refresh();

private:
    QTimer* _timer = nullptr;
};

// The running job's progress in per cent, 0..100: the City's progress, or the kriging's while a
// contour job runs on the grid.
double jobProgressPercent(City& city);

// The row's text for a progress in per cent: one decimal, two below 1 % and three below 0.1 %; when
// the job counts its steps (a total above 0), then how many of them are done.
QString jobProgressText(double percent, double stepsDone = 0.0, double stepsTotal = 0.0);
