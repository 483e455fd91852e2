/*
 * Builds the edit tab's fixed rows from a table, then appends two grid rows per edge type: a label
 * beside a colour bar, and a weight slider under them. sliderWeight turns a slider value into a
 * weight, and weightSliderValue turns a weight back into a value. Every cost change is wrapped in
 * a closure that is handed to restartEvaluation, so the City applies it between stopping and
 * restarting the job. The sliders of types 0..61 reach edgeFunction1 through their named slots.
 */
#include "edit_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app.h"
#include "city.h"
#include "opengl_draw.h"
#include "panel_layout.h"
#include "quit_question.h"
#include "scene.h"
#include "screen_shot.h"
#include "selection_mode.h"

EditPanel::EditPanel(Scene* root, ControlPanel* owner) : ScenePanel(root, owner) {
    _layout = setupPanel(this, QStringLiteral("edit"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    using K = PanelWidgetKind;
    // Rows 0..7 in column 1, two columns wide. The load sliders are connected before their start
    // value is set, so their labels read "up load: 0" and "down load: 0"; no network is valid yet,
    // so nothing else changes.
    // clang-format off
    buildPanel(this, _layout, {
        {K::Button, "_button_0", "connect nodes", 0, 0, 0, 0, 1, 2, "slot_button_0()"},
        {K::Button, "_button_1", "disconnect nodes", 0, 0, 0, 1, 1, 2, "slot_button_1()"},
        {K::Button, "_button_2", "Revert Street", 0, 0, 0, 2, 1, 2, "slot_button_2()"},
        {K::Button, "_button_3", "Export(.3dm)", 0, 0, 0, 3, 1, 1, "slot_button_3()"},
        {K::Button, "_button_4", "Save Street", 0, 0, 0, 3, 2, 1, "slot_button_4()"},
        {K::Label,  "_label_slider_0", "", 0, 0, 0, 4, 1, 2},
        {K::Slider, "_slider_0", "", 0, 100, 0, 5, 1, 2, "slot_slider_0(int)", true, 100},
        {K::Label,  "_label_slider_1", "", 0, 0, 0, 6, 1, 2},
        {K::Slider, "_slider_1", "", -100, 0, 0, 7, 1, 2, "slot_slider_1(int)", true, -100},
        {K::Label,  "_label_slider_3"},
    },
    [this] {
        _button_0 = panelWidget<QPushButton>(this, "_button_0");
        _button_1 = panelWidget<QPushButton>(this, "_button_1");
        _button_2 = panelWidget<QPushButton>(this, "_button_2");
        _button_3 = panelWidget<QPushButton>(this, "_button_3");
        _button_4 = panelWidget<QPushButton>(this, "_button_4");
        _label_slider_0 = panelWidget<QLabel>(this, "_label_slider_0");
        _slider_0 = panelWidget<QSlider>(this, "_slider_0");
        _label_slider_1 = panelWidget<QLabel>(this, "_label_slider_1");
        _slider_1 = panelWidget<QSlider>(this, "_slider_1");
        _label_slider_3 = panelWidget<QLabel>(this, "_label_slider_3");
    });
    // clang-format on
    _next_row = 8;
}

// A weight above 1 reads as off. Otherwise the label shows the speed 1 / weight, so a weight of
// 0.5 reads "edge_3: 2".
QString EditPanel::edgeTypeLabelText(int type, double weight) {
    if (weight > 1.0) return QStringLiteral("edge_%1: off").arg(type);
    return QStringLiteral("edge_%1: %2").arg(type).arg(1.0 / weight);
}

QString EditPanel::upLoadLabelText(int value) {
    return QStringLiteral("up load: %1").arg(value / 10.0);
}

QString EditPanel::downLoadLabelText(int value) {
    return QStringLiteral("down load: %1").arg(value / 10.0);
}

// A value of 10 gives 0.5. The slider's least value, 4, gives 1.25, which type 0 lowers to 1. A
// value of 0 or below is taken as 1, which gives 5.
double EditPanel::sliderWeight(int type, int value) {
    double w = 5.0 / std::max(value, 1);
    if (type == 0 && w < 1.0) w = 1.0;
    return w;
}

// A weight of 0.5 gives 10. A weight of 10 gives 0.5, held up to 4. A weight of 0.001 gives 5000,
// held down to 100.
int EditPanel::weightSliderValue(double weight) {
    if (!(weight > 0.0) || !std::isfinite(weight)) return 5;
    // Held in floating point: a tiny weight would overflow the int.
    return int(std::clamp((1.0 / weight) * 5.0, 4.0, 100.0));
}

void EditPanel::addEdgeTypeRow(int type, double weight) {
    if (!(weight > 0.0) || !std::isfinite(weight)) {
        std::fprintf(stderr, "edge type %d: weight %g is not a positive number; shown as 1\n", type, weight);
        weight = 1.0;
    }
    auto* label = new QLabel(edgeTypeLabelText(type, weight), this);
    // The id comes from a layer name ("edge_2000000000"): padding up to a huge id would make
    // billions of labels. Past kMaxPaddedEdgeType the row is appended unpadded, as a negative id is.
    if (type <= kMaxPaddedEdgeType)
        while (int(_edge_type_labels.size()) < type) _edge_type_labels.push_back(new QLabel(this));
    // For type 3 in an empty list, three empty labels go first and this label lands at index 3. A
    // type already padded past is appended at the end, and the map keeps the latest label of each
    // id.
    _edge_type_labels.push_back(label);
    _edge_type_label_by_id[type] = label;

    auto* bar = new QFrame(this);
    bar->setFrameStyle(QFrame::Box);
    bar->setFixedSize(50, 3);
    bar->setLineWidth(3);
    const OpenglDraw* draw = _root ? _root->_opengldraw : nullptr;
    // Only a type inside the view's palette colours its bar, with each component times 255. Any
    // other type keeps the frame's default colour.
    if (draw && type >= 0 && type < int(draw->_palette.size())) {
        const auto& c = draw->_palette[type];
        QPalette palette = bar->palette();
        palette.setBrush(QPalette::All, QPalette::WindowText,
                         QColor(int(c[0] * 255), int(c[1] * 255), int(c[2] * 255), 255));
        bar->setPalette(palette);
    }
    _edge_type_colorbars.push_back(bar);
    _layout->addWidget(label, _next_row, 1, 1, 1);
    _layout->addWidget(bar, _next_row, 2, 1, 1);
    ++_next_row;

    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setRange(4, 100);
    // The value is set before any connection is made, so building a row changes no cost.
    slider->setValue(weightSliderValue(weight));
    // Only types 0..61 have a slot to connect to. A slider of any other type moves without effect.
    if (type >= 0 && type < kEdgeTypeSlots) {
        const QByteArray slot = "slot_slider_edge_" + QByteArray::number(type) + "(int)";
        panelConnect(slider, "valueChanged(int)", this, slot.constData());
    }
    _layout->addWidget(slider, _next_row, 1, 1, 2);
    ++_next_row;
    _edge_type_sliders.push_back(slider);
    _edge_type_ids.push_back(type);
}

// Each widget is taken out of the grid before it is deleted. The padding labels are deleted too,
// since they sit in _edge_type_labels.
void EditPanel::clearEdgeTypeRows() {
    auto drop = [this](auto& list) {
        for (QWidget* w : list) {
            if (!w) continue;
            _layout->removeWidget(w);
            delete w;
        }
        list.clear();
    };
    drop(_edge_type_labels);
    drop(_edge_type_sliders);
    drop(_edge_type_colorbars);
    _edge_type_label_by_id.clear();
    _edge_type_ids.clear();
    _next_row = 12;
}

void EditPanel::setLoadSliders(int up, int down) {
    {
        // The blockers keep the slots from re-costing the network. They end with the scope, so the
        // labels below read the values the sliders actually hold after clamping to their ranges:
        // an up value of 150 shows "up load: 10".
        const QSignalBlocker blockUp(_slider_0);
        const QSignalBlocker blockDown(_slider_1);
        _slider_0->setValue(up);
        _slider_1->setValue(down);
    }
    _label_slider_0->setText(upLoadLabelText(_slider_0->value()));
    _label_slider_1->setText(downLoadLabelText(_slider_1->value()));
}

void EditPanel::restartEvaluation(const std::function<void()>& apply) {
    City* c = city();
    // Without a City, the change is applied at once, with no job to stop or restart.
    if (!c) {
        if (apply) apply();
        return;
    }
    c->changePathInputs(apply);
    if (_root && _root->_opengldraw && _root->_opengldraw->_deformed) _root->_opengldraw->_animating = true;
}

void EditPanel::edgeFunction1(QString functionname, int val) {
    bool ok = false;
    // "EditPanel::slot_slider_edge_12" splits on "_" into "EditPanel::slot", "slider", "edge" and
    // "12", so field 3 is the type. A name without a numeric fourth field changes nothing.
    const int type = functionname.split(QLatin1Char('_')).value(3).toInt(&ok);
    if (!ok) return;
    const double up = _slider_0->value() / 10.0;
    const double down = _slider_1->value() / 10.0;
    const double w = sliderWeight(type, val);
    if (City* c = city()) {
        // The closure carries copies of type, loads and weight, and the City runs it between
        // stopping and restarting the job. The edge-type table entry is set before
        // setEdgeTypeWeight is called.
        restartEvaluation([c, type, up, down, w] {
            c->_cnetwork._edge_types[type] = w;
            c->setEdgeTypeWeight(type, up, down, w);
        });
    }
    // The label follows the slider even when there is no City.
    const auto label = _edge_type_label_by_id.find(type);
    if (label != _edge_type_label_by_id.end()) label->second->setText(edgeTypeLabelText(type, w));
}

void EditPanel::applyLoads(int up, int down) {
    City* c = city();
    if (!c || !c->_network_valid) return;
    std::vector<std::pair<int, double>> rows;
    // Each row's weight is read from its slider now and copied into the closure, so every row is
    // re-costed with the new loads in one restart. Only indices present in both lists count.
    for (size_t i = 0; i < _edge_type_sliders.size() && i < _edge_type_ids.size(); ++i)
        rows.emplace_back(_edge_type_ids[i], sliderWeight(_edge_type_ids[i], _edge_type_sliders[i]->value()));
    restartEvaluation([c, rows, up, down] {
        // The slider values become factors here: 30 becomes 3, and -10 becomes -1.
        for (const auto& row : rows) c->setEdgeTypeWeight(row.first, up / 10.0, down / 10.0, row.second);
    });
}

void EditPanel::slot_slider_0(int val) {
    _label_slider_0->setText(upLoadLabelText(val));
    applyLoads(val, _slider_1->value());
}

void EditPanel::slot_slider_1(int val) {
    _label_slider_1->setText(downLoadLabelText(val));
    applyLoads(_slider_0->value(), val);
}

void EditPanel::slot_button_0() {
    // The click mode changes only while idle() holds; otherwise the press does nothing.
    if (idle()) _root->_sel_mode = sel_mode_connect;
}

void EditPanel::slot_button_1() {
    if (idle()) _root->_sel_mode = sel_mode_disconnect;
}

void EditPanel::slot_button_2() {
    City* c = city();
    if (!idle() || c->_cnetwork._nodes.empty()) return;
    // Reading the file again drops the edits: with edits not saved, the user decides first.
    if (!_root->confirmEditsLoss(EditsLoss::Revert, c->_filename)) return;
    _root->reloadModel(c->_filename);
    // Shown until the load sets the network's own factor; the old edges are not re-costed.
    const QSignalBlocker block(_slider_0);
    _slider_0->setValue(30);
    _label_slider_0->setText(upLoadLabelText(30));
}

void EditPanel::slot_button_3() {
    if (!idle()) return;
    const QString name = askSaveFileName(QStringLiteral("Export Street"), QStringLiteral("3d model (*.3dm)"),
                                         QStringLiteral("3dm"));
    if (name.isEmpty()) return;
    _root->showToast(QStringLiteral("export street as ") + name);
    const OpenglDraw* draw = _root->_opengldraw;
    // The export gets the view's circle scale times its largest circle size, together with its
    // edge colour mode.
    city()->exportNetwork(name, draw->_circle_scale * draw->_size_max_circle, draw->_edge_color_mode);
}

void EditPanel::slot_button_4() {
    if (!idle()) return;
    const QString name = askSaveFileName(QStringLiteral("Save Street"), QStringLiteral("network (*.ntwk2)"),
                                         QStringLiteral("ntwk2"));
    if (name.isEmpty()) return;
    _root->showToast(QStringLiteral("save street as ") + name);
    city()->saveNetwork(name);
}

void EditPanel::slot_slider_3(int val) {
    _label_slider_3->setText(QStringLiteral("w.s. level: %1 m").arg(val));
    City* c = city();
    if (!c) return;
    // The job is stopped before the water level changes and is not started again here.
    c->stopJob();
    c->setWaterLevel(val);
}
