/*
 * Builds the edit panel: four disabled buttons, two load sliders whose labels show a tenth of the
 * value, and rows for edge types. Each edge type row is a label, a colour bar and a slider, placed
 * at _next_row and torn down again by clearEdgeTypeRows.
 */
#include "edit_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "opengl_draw.h"
#include "panel_layout.h"
#include "scene.h"

EditPanel::EditPanel(Scene* root) : QWidget(nullptr), _root(root) {
    _layout = setupPanel(this, QStringLiteral("edit"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    const char* buttons[] = {"connect nodes", "disconnect nodes", "Revert Street", "Export(.3dm)"};
    QPushButton** targets[] = {&_button_0, &_button_1, &_button_2, &_button_3};
    for (int i = 0; i < 4; ++i) {
        *targets[i] = new QPushButton(QString::fromLatin1(buttons[i]));
        (*targets[i])->setEnabled(false);  // no actions are connected to them
        _layout->addWidget(*targets[i], _next_row++, 1, 1, 2);
    }
    _label_slider_0 = new QLabel;
    _layout->addWidget(_label_slider_0, _next_row++, 1, 1, 2);
    _slider_0 = new QSlider(Qt::Horizontal);
    _slider_0->setTickPosition(QSlider::TicksBelow);
    _slider_0->setRange(0, 100);
    _layout->addWidget(_slider_0, _next_row++, 1, 1, 2);
    _label_slider_1 = new QLabel;
    _layout->addWidget(_label_slider_1, _next_row++, 1, 1, 2);
    _slider_1 = new QSlider(Qt::Horizontal);
    _slider_1->setTickPosition(QSlider::TicksBelow);
    _slider_1->setRange(-100, 0);
    _layout->addWidget(_slider_1, _next_row++, 1, 1, 2);
    connect(_slider_0, SIGNAL(valueChanged(int)), this, SLOT(slot_slider_0(int)));
    connect(_slider_1, SIGNAL(valueChanged(int)), this, SLOT(slot_slider_1(int)));
    slot_slider_0(0);
    slot_slider_1(0);
}

// A weight above 1 shows "off"; otherwise the label shows its reciprocal, so type 3 with weight
// 0.5 reads "edge_3: 2".
QString EditPanel::edgeTypeLabelText(int type, double weight) {
    if (weight > 1.0) return QStringLiteral("edge_%1: off").arg(type);
    return QStringLiteral("edge_%1: %2").arg(type).arg(1.0 / weight);
}

// A value of 25 reads 2.5; the down slider's range of -100 to 0 makes its label read from -10 to
// 0.
QString EditPanel::upLoadLabelText(int value) {
    return QStringLiteral("up load: %1").arg(value / 10.0);
}

QString EditPanel::downLoadLabelText(int value) {
    return QStringLiteral("down load: %1").arg(value / 10.0);
}

// Empty padding labels keep _edge_type_labels indexed by type when types arrive in increasing
// order. They are never added to the layout, and the slider and colour bar lists get no padding.
void EditPanel::addEdgeTypeRow(int type, double weight) {
    auto* label = new QLabel(edgeTypeLabelText(type, weight), this);
    // The id comes from a layer name ("edge_2000000000"): padding up to a huge id would make
    // billions of labels. Past kMaxPaddedEdgeType the row is appended unpadded, as a negative id is.
    if (type <= kMaxPaddedEdgeType)
        while (int(_edge_type_labels.size()) < type) _edge_type_labels.push_back(new QLabel(this));
    _edge_type_labels.push_back(label);

    auto* bar = new QFrame(this);
    bar->setFrameStyle(QFrame::Box);
    bar->setFixedSize(50, 3);
    bar->setLineWidth(3);
    // The bar takes the palette colour only when the scene, its draw object and a palette entry
    // for this type exist. The components, scaled from 0 to 1, are mapped to 0 to 255.
    const OpenglDraw* draw = _root ? _root->_opengldraw : nullptr;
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
    // The value is 5 / weight, truncated: weight 0.25 gives 20. Weights above 1.25 fall below the
    // minimum and are clamped to 4.
    slider->setValue(int((1.0 / weight) * 5));
    _layout->addWidget(slider, _next_row, 1, 1, 2);
    ++_next_row;
    _edge_type_sliders.push_back(slider);
}

// Deletes the widgets of every row, padding labels included, and restarts rows at 12 however many
// were added.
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
    _next_row = 12;
}

// Signals are blocked so the slots do not run for each setValue. The labels are then set from the
// sliders' clamped values, so an up value of 150 reads 10.
void EditPanel::setLoadSliders(int up, int down) {
    {
        const QSignalBlocker blockUp(_slider_0);
        const QSignalBlocker blockDown(_slider_1);
        _slider_0->setValue(up);
        _slider_1->setValue(down);
    }
    _label_slider_0->setText(upLoadLabelText(_slider_0->value()));
    _label_slider_1->setText(downLoadLabelText(_slider_1->value()));
}

void EditPanel::slot_slider_0(int val) {
    _label_slider_0->setText(upLoadLabelText(val));
}

void EditPanel::slot_slider_1(int val) {
    _label_slider_1->setText(downLoadLabelText(val));
}
