#include "app_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>

#include "app.h"
#include "area_panel.h"
#include "city.h"
#include "control_panel.h"
#include "control_panel_area.h"
#include "data_board_fill.h"
#include "edit_panel.h"
#include "element_layer_panel.h"
#include "graphics_view.h"
#include "job_progress_row.h"
#include "key_map.h"
#include "routing_panel.h"
#include "routing_setting_panel.h"
#include "scene.h"
#include "visual_panel.h"

AppWindows::AppWindows(App& app) : QObject(nullptr) {
    _scene = new Scene(app);

    _controlpanel = new ControlPanel(_scene);
    _controlpanel->setupTabs();

    _controlpanelarea = new ControlPanelArea(_controlpanel);
    _controlpanelarea->setWidget(_controlpanel);
    _controlpanelarea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _controlpanelarea->setMinimumWidth(_controlpanel->width());
    // At (10, 10), 930 pixels tall, or as tall as the screen has room for: the progress row at the
    // window's bottom stays on the screen.
    _controlpanelarea->placeOnScreen(QPoint(10, 10), QSize(_controlpanel->width(), 930));
    // Closing the main window ends the program, even while the panel window is open.
    _controlpanelarea->setAttribute(Qt::WA_QuitOnClose, false);
    _controlpanelarea->setFooter(new JobProgressRow(_scene, _controlpanelarea));
    // Esc in the panel window steps back as in the view (it never quits from there).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), _controlpanelarea);
    Scene* scene = _scene;
    connect(escape, &QShortcut::activated, scene, [scene] { scene->endFlight() || scene->stepBack(); });
    _controlpanelarea->show();

    // A window of its own, not a child of the panel window: a window manager that minimises a window
    // together with its transient children would otherwise take the panel with the board.
    _databoard = new QPlainTextEdit(nullptr);
    _databoard->setAttribute(Qt::WA_QuitOnClose, false);
    // Long tables lay out line by line, as plain text.
    _databoard->setLineWrapMode(QPlainTextEdit::NoWrap);
    _databoard->setUndoRedoEnabled(false);
    _databoard->resize(420, 600);
    _databoard->setWindowFlags(Qt::Tool);
    _databoard->setWindowTitle(QStringLiteral("data board"));
    _databoard->move(_controlpanelarea->x() + _controlpanelarea->width() + 50, 50);
    _databoard->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _databoard_fill = new DataBoardFill(_databoard, this);
    _scene->_databoard = _databoard;
    _scene->_databoard_fill = _databoard_fill;

    _routingsettingpanel = new RoutingSettingPanel(_scene);
    _routingsettingpanel->resize(200, 200);
    _routingsettingpanel->setAttribute(Qt::WA_QuitOnClose, false);
    _routingsettingpanel->hide();
    _controlpanel->_routingpanel->_routingsettingpanel = _routingsettingpanel;

    // Opens beside the panel window (see GraphicsView); shown by show().
    _view = new GraphicsView(_scene, QStringLiteral("Orlaquin"), _controlpanelarea);

    // What the Scene asks of the windows. Direct connections: each runs before the emit returns (the
    // network is listed while the Scene holds the City's _mutex).
    VisualPanel* visual = _controlpanel->_visualpanel;
    EditPanel* edit = _controlpanel->_editpanel;
    ElementLayerPanel* layers = _controlpanel->_elementlayerpanel;
    connect(scene, &Scene::signal_control_panel_wanted, this, &AppWindows::raiseControlPanel,
            Qt::DirectConnection);
    connect(scene, &Scene::signal_order_made, this, &AppWindows::showOrder, Qt::DirectConnection);
    connect(scene, &Scene::signal_label_mode_reset, visual, &VisualPanel::syncLabelMode,
            Qt::DirectConnection);
    connect(scene, &Scene::signal_model_load_started, layers, &ElementLayerPanel::refresh,
            Qt::DirectConnection);
    connect(scene, &Scene::signal_element_columns, this, &AppWindows::listElementColumns,
            Qt::DirectConnection);
    connect(
        scene, &Scene::signal_network_listed, this, [this] { listNetwork(*_scene->_app._city); },
        Qt::DirectConnection);
    connect(scene, &Scene::signal_camera_keys_changed, visual, &VisualPanel::refreshCameraKeys,
            Qt::DirectConnection);
    connect(scene, &Scene::signal_recording_changed, visual, &VisualPanel::syncRecording,
            Qt::DirectConnection);
    connect(scene, &Scene::signal_visual_key, this, &AppWindows::pressVisualKey, Qt::DirectConnection);
    connect(scene, &Scene::signal_edge_weights_file, edit, &EditPanel::loadEdgeWeights, Qt::DirectConnection);
    connect(scene, &Scene::signal_edge_weights_reset, edit, &EditPanel::resetEdgeWeights,
            Qt::DirectConnection);
    _scene->_load_labels = [this] { return editLabels(); };
}

AppWindows::~AppWindows() {
    // The Scene reaches no window while they go; the drawing widget goes with the view.
    disconnect(_scene, nullptr, this, nullptr);
    _scene->_load_labels = nullptr;
    _scene->_databoard = nullptr;
    _scene->_databoard_fill = nullptr;
    delete _view;
    delete _databoard_fill;
    delete _routingsettingpanel;
    delete _databoard;
    delete _controlpanelarea;
    delete _scene;
}

void AppWindows::show() {
    _view->show();
}

void AppWindows::raiseControlPanel() {
    QWidget* panel = _controlpanelarea;
    if (panel->windowState() & Qt::WindowMinimized)
        panel->showNormal();
    else
        panel->show();
    panel->raise();
    panel->activateWindow();
}

void AppWindows::showOrder(Mission* order) {
    _routingsettingpanel->setCurrent(order);
    _routingsettingpanel->show();
}

void AppWindows::listElementColumns(const QStringList& columns) {
    QComboBox* values = _controlpanel->_elementlayerpanel->_cbbox_2;
    const QSignalBlocker block(values);
    values->clear();
    values->addItem(QString());
    values->addItems(columns);
}

void AppWindows::listNetwork(const City& city) {
    QStringList layers;
    for (const ElementLayer& layer : city._generatrixpoints) layers << layer.name;
    _controlpanel->_elementlayerpanel->setLayerNames(layers);
    // A load puts the clustering back to its default; a failed one keeps the user's choice.
    _controlpanel->_areapanel->setLayerNames(layers, city._cluster_items);

    // Set without running the sliders' slots: those re-cost edges and restart the job.
    EditPanel* edit = _controlpanel->_editpanel;
    edit->clearEdgeTypeRows();
    edit->setLoadSliders(int(city._cnetwork._up_load * 10), int(city._cnetwork._down_load * 10));
    for (const auto& type : city._cnetwork._edge_types) edit->addEdgeTypeRow(type.first, type.second);

    // The delivery items are those the supplier missions offer.
    _routingsettingpanel->listSupplierItems(city._missions);
}

void AppWindows::pressVisualKey(KeyAction action) {
    VisualPanel* p = _controlpanel->_visualpanel;
    switch (action) {
        case KeyAction::CircleSizeDown:
            p->_slider_0->setValue(sliderStepDown(p->_slider_0->value()));
            break;
        case KeyAction::CircleSizeUp:
            p->_slider_0->setValue(sliderStepUp(p->_slider_0->value(), p->_slider_0->maximum()));
            break;
        case KeyAction::ToggleBlackBackground:
            p->_check_06->setChecked(!p->_check_06->isChecked());
            break;
        case KeyAction::NextEdgeColor:
            p->_cbbox_0->setCurrentIndex(nextComboIndex(p->_cbbox_0->currentIndex(), p->_cbbox_0->count()));
            break;
        default:
            break;
    }
}

LoadLabels AppWindows::editLabels() const {
    LoadLabels labels;
    const EditPanel* edit = _controlpanel->_editpanel;
    if (edit->_label_slider_0 && edit->_label_slider_1) {
        labels.shown = true;
        labels.up = edit->_label_slider_0->text();
        labels.down = edit->_label_slider_1->text();
    }
    for (const QLabel* label : edit->_edge_type_labels)
        labels.edgeTypes << (label ? label->text() : QString());
    return labels;
}
