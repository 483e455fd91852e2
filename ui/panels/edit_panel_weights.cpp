// The edit panel's edge-weight actions: the speed factors of a weight file or the reset to weight 1,
// shown on the rows' sliders and applied in one restart of the job.
#include <QLabel>
#include <QMutexLocker>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "city.h"
#include "edit_panel.h"
#include "message_sink.h"
#include "scene.h"
#include "scene_files.h"

namespace {

// The slider value of a speed factor: int(factor × 5), held in the slider's range.
int factorSliderValue(const QSlider* slider, double factor) {
    const double v = std::clamp(factor * 5.0, double(slider->minimum()), double(slider->maximum()));
    return int(v);
}

}  // namespace

int EditPanel::setEdgeTypeFactors(int upLoad, int downLoad, const std::vector<double>& factors) {
    // The sliders only show the new state: their slots would re-cost the edges and restart the job
    // once per slider, with weights rounded to the slider's steps.
    setLoadSliders(upLoad, downLoad);
    const std::size_t rows = std::min(_edge_type_sliders.size(), _edge_type_ids.size());
    std::vector<std::pair<int, double>> changed;
    for (std::size_t i = 0; i < rows && i < factors.size(); ++i) {
        const double factor = factors[i];
        if (std::isnan(factor)) continue;  // the row keeps its weight
        const double w = 1.0 / factor;
        const int type = _edge_type_ids[i];
        QSlider* slider = _edge_type_sliders[i];
        {
            const QSignalBlocker block(slider);
            slider->setValue(factorSliderValue(slider, factor));
        }
        const auto label = _edge_type_label_by_id.find(type);
        if (label != _edge_type_label_by_id.end()) label->second->setText(edgeTypeLabelText(type, w));
        changed.emplace_back(type, w);
    }

    City* city = this->city();
    if (!city || !city->_network_valid) {
        // Without a network the weights are only noted for the rows.
        if (city) {
            QMutexLocker lock(&city->_mutex);
            for (const auto& c : changed) city->_cnetwork._edge_types[c.first] = c.second;
        }
        return int(changed.size());
    }
    std::vector<int> types(_edge_type_ids.begin(), _edge_type_ids.begin() + long(rows));
    const double up = upLoad / 10.0;
    const double down = downLoad / 10.0;
    // Stops the job, empties the path cache, re-costs every row's type once and starts it again.
    restartEvaluation([city, changed, types, up, down] {
        {
            QMutexLocker lock(&city->_mutex);
            for (const auto& c : changed) city->_cnetwork._edge_types[c.first] = c.second;
        }
        for (int type : types) {
            const auto it = city->_cnetwork._edge_types.find(type);
            const double w = it == city->_cnetwork._edge_types.end() ? 1.0 : it->second;
            city->setEdgeTypeWeight(type, up, down, w);
        }
    });
    return int(changed.size());
}

void EditPanel::loadEdgeWeights(const QString& path) {
    // Only the lines of the rows are kept; a FIFO, a device or a file over the cap is refused unread.
    const EdgeWeightFile file = readEdgeWeightFile(path, _edge_type_ids.size());
    if (!file.problem.isEmpty())
        postMessage(MessageLevel::Warning, QStringLiteral("edge weights"), file.problem);
    // A missing file still sets the load factors; the user is told what was set.
    const int set = setEdgeTypeFactors(30, -10, file.read.factors);
    const QString text = edgeWeightsSetText(path, file.state, set, 30, -10);
    std::printf("%s\n", qPrintable(text));
    if (_root) _root->showToast(text);
}

void EditPanel::resetEdgeWeights() {
    setEdgeTypeFactors(0, 0, std::vector<double>(_edge_type_ids.size(), 1.0));
}
