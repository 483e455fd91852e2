/*
 * Polls the City every 100 ms and shows its running job in a progress bar next to a stop button.
 * jobProgressPercent takes the City's progress, or the kriging run's progress while a loaded city
 * is in a contour mode, and keeps it between 0 and 100. jobProgressText turns that value into the
 * bar's text and adds a step count when the job has one. slot_refresh picks one of three displays:
 * a camera flight, idle, or the job. It sets the bar's range every time, because the flight
 * display counts cameras while the other two count kBarSteps.
 */
#include "job_progress_row.h"

#include <QHBoxLayout>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app.h"
#include "camera_keys.h"
#include "city.h"
#include "eval_mode.h"
#include "grid.h"
#include "scene.h"

namespace {

// The bar counts tenths of a per cent.
constexpr int kBarSteps = 1000;

}  // namespace

double jobProgressPercent(City& city) {
    double percent = city._progress.value();
    if (city._isLoaded && (city._eval_mode == mode_kriging_contour || city._eval_mode == mode_contour)) {
        QMutexLocker lock(&city._mutex);  // the grid is replaced by a load
        if (city._grid) {
            const double kriging = city._grid->_contour._k.runProgress();
            // A kriging progress of exactly 1.0 means the run is done or not running, so the
            // City's own progress stays. Any other value replaces it, for example 0.25 becomes 25
            // %.
            if (kriging != 1.0) percent = kriging * 100.0;
        }
    }
    // A NaN or infinite progress is shown as 0, so it never reaches lround or the bar.
    if (!std::isfinite(percent)) return 0.0;
    return std::clamp(percent, 0.0, 100.0);
}

QString jobProgressText(double percent, double stepsDone, double stepsTotal) {
    // Enough decimals that a job which moves slowly is seen to move, and for a job that counts its
    // steps (the pairs of an all-pairs search) the count, which moves with every step.
    const int decimals = percent < 0.1 ? 3 : percent < 1.0 ? 2 : 1;
    // Traced: 0.05 gives "0.050 %", 0.5 gives "0.50 %" and 37.26 gives "37.3 %".
    QString text = QStringLiteral("%1 %").arg(percent, 0, 'f', decimals);
    // The count appears only for a positive, finite total. Done is capped at the total, and the
    // total at 9e18 so that it fits a qint64: 1500 done of 1200 shows "(1200 / 1200)".
    if (stepsTotal > 0.0 && std::isfinite(stepsTotal) && stepsDone >= 0.0)
        text += QStringLiteral("  (%1 / %2)")
                    .arg(qint64(std::min(stepsDone, stepsTotal)))
                    .arg(qint64(std::min(stepsTotal, 9e18)));
    return text;
}

JobProgressRow::JobProgressRow(Scene* root, QWidget* parent) : QWidget(parent), _root(root) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    _bar = new QProgressBar(this);
    _bar->setObjectName(QStringLiteral("_bar"));
    _bar->setRange(0, kBarSteps);
    _bar->setTextVisible(true);
    _button_stop = new QPushButton(QStringLiteral("stop"), this);
    _button_stop->setObjectName(QStringLiteral("_button_stop"));
    _button_stop->setToolTip(QStringLiteral("stop the running job (key X in the view)"));
    layout->addWidget(_bar, 1);
    layout->addWidget(_button_stop, 0);
    connect(_button_stop, SIGNAL(clicked()), this, SLOT(slot_button_stop()));
    _timer = new QTimer(this);
    _timer->setInterval(100);
    connect(_timer, SIGNAL(timeout()), this, SLOT(slot_refresh()));
    _timer->start();
    // Refreshes once at once, so the row is right before the first timer tick.
    slot_refresh();
}

void JobProgressRow::slot_button_stop() {
    if (_root) _root->stopRunning();
    // Refreshes now, so the button and the bar show the stop without waiting up to 100 ms for the
    // timer.
    slot_refresh();
}

void JobProgressRow::slot_refresh() {
    City* city = _root ? _root->_app._city : nullptr;
    const bool running = city && city->isRunning();
    // A camera flight is ended by the same button.
    const bool flying = _root && _root->_interpolating;
    _button_stop->setEnabled(running || flying);
    if (!running && flying) {
        // The range is at least 1, so a path with no cameras still makes a valid bar; %p then
        // shows the share done, for example 3 of 4 cameras is 75 %.
        const int total = std::max(1, pathCameraCount(_root->_cambox));
        _bar->setRange(0, total);
        _bar->setValue(std::min(total, pathCamerasDone(_root->_cambox)));
        _bar->setFormat(QStringLiteral("camera path %p %"));
        return;
    }
    if (!running) {
        _bar->setRange(0, kBarSteps);
        _bar->setValue(0);
        _bar->setFormat(QStringLiteral("idle"));
        return;
    }
    const double percent = jobProgressPercent(*city);
    // The range is set again because the flight display replaced it with the camera count.
    _bar->setRange(0, kBarSteps);
    // The bar counts tenths of a per cent: 37.26 % becomes lround(372.6) = 373 of 1000.
    _bar->setValue(int(std::lround(percent * kBarSteps / 100.0)));
    const QString text = jobProgressText(percent, city->_progress.stepsDone(), city->_progress.stepsTotal());
    _bar->setFormat(city->exporting() ? QStringLiteral("export ") + text : text);
}
