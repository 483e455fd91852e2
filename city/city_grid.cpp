// The City's value grid: its creation at a load, the contour jobs (modes 20 and 21) and the radial
// layout of its cells.
//
// The contour jobs compute in scratch storage: the kriging works on the grid's own estimator, which
// the view never reads (only its progress), and the values, levels and segments are made in a copy of
// the contour grid that replaces the drawn one in a short section under _mutex. A stopped job
// publishes nothing and sets no evaluated flag.

#include <QElapsedTimer>
#include <QImage>
#include <QMutexLocker>
#include <cstdio>

#include "city.h"
#include "grid.h"
#include "model_conventions.h"
#include "job_status.h"
#include "node.h"

std::unique_ptr<Grid> City::buildGrid(const gmtl::AABoxd& frame, const QString& texture, const cNetwork& network,
                                      QString* problem) {
    if (frame.isEmpty()) return nullptr;
    QString why;
    if (!Grid::canBuild(frame, -1.0, &why)) {
        if (problem) *problem = QString("no value grid (%1)").arg(why);
        std::printf("no value grid: %s\n", qPrintable(why));
        return nullptr;
    }
    auto grid = std::make_unique<Grid>(frame, -1.0);
    // The load has already found the picture's file and checked its size; the file is read again as
    // safely (a regular file only, within its cap).
    if (!texture.isEmpty()) ModelConventions::readGroundPicture(texture, grid->_image, nullptr);
    grid->attachNodes(network);
    std::printf("value grid: %d x %d cells of %g\n", grid->columns(), grid->rows(), grid->_unit);
    return grid;
}

void City::placeGridRadially() {
    if (!_grid || !_root_node) return;
    QMutexLocker lock(&_mutex);  // the view moves the cells toward these positions
    _grid->setRadialPositions(_root_node->_pos);
}

void City::runContours(int mode) {
    // Names what is missing and what gives a grid (a picture frame, or a network file with a grid).
    if (!_grid)
        return missingInput(_no_grid_status.isEmpty() ? noGridStatus(NoGrid::NothingLoaded)
                                                      : _no_grid_status);
    QElapsedTimer timer;
    timer.start();
    if (mode == mode_kriging_contour) {
        _starttime = QDateTime::currentDateTime();
        _status_text = "generating kriging contour";
        KrigingContourGrid& contour = _grid->_contour;
        for (const Node* n : _cnetwork._nodes) contour.addSample({n->_pos.x, 0.0, n->_pos.z}, n->_value);
        if (!settleJob(contour._k.run(1, &_progress))) return;
        ContourGrid result = contour;
        contour.applyEstimates(result);
        result.extractContours();
        {
            QMutexLocker lock(&_mutex);
            static_cast<ContourGrid&>(contour) = std::move(result);
            _isEvaluated[evaluated_kriging_contour] = true;
        }
        const Kriging& k = contour._k;
        if (k.lastStatus() > 0)
            _status_text = "generating kriging contour: the system cannot be solved, every value is 0";
        else if (k.usedSampleCount() < k._voisin.size())
            _status_text = QString("generating kriging contour: %1 of %2 nodes used, more do not fit in memory")
                               .arg(k.usedSampleCount())
                               .arg(k._voisin.size());
        std::printf("kriging contour: %lld ms\n", static_cast<long long>(timer.elapsed()));
    } else {
        _status_text = "generating contour";
        ContourGrid result = _grid->_plain_contour;
        for (const Node* n : _cnetwork._nodes) result.splat({n->_pos.x, 0.0, n->_pos.z}, n->_value, -1.0);
        if (!settleJob()) return;
        result.extractContours();
        QMutexLocker lock(&_mutex);
        _grid->_plain_contour = std::move(result);
        _isEvaluated[evaluated_contour] = true;
    }
    _progress.set(100.0);
    touchDrawing();
}
