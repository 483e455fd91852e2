/*
 * Builds the "visualize" tab from a table of widget rows and passes each widget's changes on to
 * the view's drawing settings (OpenglDraw), the Scene's display flags and City's evaluation jobs.
 * The constructor seeds the widgets from the current drawing values, turning fractions into
 * integer slider steps, and then binds each built widget to its member by object name. The slots
 * undo that scaling. Slots that touch City stop the running job before they change what the job
 * reads, and then request a new job. The camera-key and recording controls work on the key files
 * that refreshCameraKeys counts and on the Scene's recorder, whose state syncRecording copies back
 * into its box.
 */
#include "visual_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QPlainTextEdit>

#include "app.h"
#include "city.h"
#include "data_board_fill.h"
#include "eval_mode.h"
#include "opengl_draw.h"
#include "panel_layout.h"
#include "scene.h"
#include "screen_shot.h"
#include "camera_keys.h"
#include "message_sink.h"

namespace {

// A missing box counts as unticked, and so does a partially checked one: only Qt::Checked gives
// true.
bool ticked(const QCheckBox* box) {
    return box && box->checkState() == Qt::Checked;
}

}  // namespace

VisualPanel::VisualPanel(Scene* root, ControlPanel* owner) : ScenePanel(root, owner) {
    // The rows below are placed in the grid this returns.
    QGridLayout* layout = setupPanel(this, QStringLiteral("visualize"));
    // This is null when there is no scene, and then the fallbacks below seed the widgets.
    const OpenglDraw* gl = draw();
    // Without a view (a panel built on its own) the drawing's initial values stand in.
    const int labelFontSize = root ? root->_label_font_size : 8;
    const bool showNodeInfo = root && root->_show_node_info;
    // Fractions become slider steps. An edge alpha of 0.6 gives step 6 of the 0..10 slider, and
    // slot_slider_6 divides by 10 again. int() truncates, so 0.65 shows as 6.
    const int edgeAlpha = int((gl ? gl->_edge_alpha : 0.6) * 10);
    const int nodeAlpha = int((gl ? gl->_node_alpha : 0.5) * 10);
    // Grid opacity uses twentieths: an alpha of 0.35 gives step 7 of the 0..20 slider, and
    // slot_slider_2 undoes it.
    const int gridAlpha = int((gl ? gl->_grid_alpha : 0.0) * 20);
    const int opacMap = int((gl ? gl->_opac_map : 0.7) * 10);
    // The flow slider runs 0..20 in tenths, so the flow factor can reach 2.0.
    const int flow = int((gl ? gl->_flow_factor : 0.6) * 10);
    const bool obstacles = gl ? gl->_show_obstacles : true;
    // The box is ticked for label mode 0, the same test that syncLabelMode and slot_check_17 use.
    const bool labels = gl ? gl->_label_mode == 0 : true;

    using K = PanelWidgetKind;
    // clang-format off
    buildPanel(this, layout, {
        {K::Label,  "_label_slider_0", "node circle size", 0, 0, 0, 0},
        {K::Slider, "_slider_0", "", 10, 5000, 10, 1, 0, 2, "slot_slider_0(int)"},
        {K::Label,  "_label_slider_8", "node font size", 0, 0, 0, 2},
        {K::Slider, "_slider_8", "", 6, 20, labelFontSize, 3, 0, 2, "slot_slider_8(int)"},
        {K::Check,  "_check_01", "show node info", 0, 0, showNodeInfo, 4, 0, 2, "slot_check_01(int)"},
        {K::Check,  "_check_15", "show element info", 0, 0, 1, 5, 0, 2, "slot_check_15(int)"},
        {K::Check,  "_check_16", "show emphasis mark", 0, 0, 1, 5, 1, 1, "slot_check_16(int)"},
        {K::Check,  "_check_02", "show high speed network", 0, 0, 1, 6, 0, 2, "slot_check_02(int)"},
        {K::Check,  "_check_03", "fixed node circle size", 0, 0, 0, 7, 0, 2, "slot_check_03(int)"},
        {K::Check,  "_check_04", "evaluate 2 edge node", 0, 0, 0, 8, 0, 2, "slot_check_04(int)"},
        {K::Check,  "_check_05", "show nodes as dot", 0, 0, 0, 9, 0, 2, "slot_check_05(int)"},
        {K::Check,  "_check_07", "show edge section", 0, 0, 0, 10, 0, 2, "slot_check_07(int)"},
        {K::Label,  "_label_cbbox_0", "edge color", 0, 0, 0, 11},
        {K::Combo,  "_cbbox_0", "none|bk|weight|evaluation|openness", 0, 0, 1, 12, 0, 2, "slot_cbbox_0(int)"},
        {K::Check,  "_check_06", "black background", 0, 0, 0, 13, 0, 2, "slot_check_06(int)"},
        {K::Button, "_button_0", "save view setting", 0, 0, 0, 14, 0, 1, "slot_button_0()"},
        {K::Button, "_button_1", "import view setting", 0, 0, 0, 14, 1, 1, "slot_button_1()"},
        {K::Button, "_button_4", "default view(ctrl + 'd')", 0, 0, 0, 15, 0, 2, "slot_button_4()"},
        {K::Label,  "_label_slider_6", "edge opacity", 0, 0, 0, 16},
        {K::Slider, "_slider_6", "", 0, 10, edgeAlpha, 17, 0, 2, "slot_slider_6(int)", true},
        {K::Label,  "_label_slider_1", "spectrum opacity", 0, 0, 0, 18},
        {K::Slider, "_slider_1", "", 0, 10, nodeAlpha, 19, 0, 2, "slot_slider_1(int)", true},
        {K::Label,  "_label_slider_2", "grid opacity", 0, 0, 0, 20},
        {K::Slider, "_slider_2", "", 0, 20, gridAlpha, 21, 0, 2, "slot_slider_2(int)", true},
        {K::Label,  "_label_slider_3", "texture opacity", 0, 0, 0, 22},
        {K::Slider, "_slider_3", "", 0, 10, opacMap, 23, 0, 2, "slot_slider_3(int)", true},
        {K::Label,  "_label_slider_4", "high rank: all", 0, 0, 0, 24},
        {K::Slider, "_slider_4", "", 0, 100, 0, 25, 0, 2, "slot_slider_4(int)"},
        {K::Label,  "_label_slider_5", "h = 100%", 0, 0, 0, 26},
        {K::Slider, "_slider_5", "", 1, 100, 1, 27, 0, 2, "slot_slider_5(int)"},
        {K::Check,  "_check_10", "3D grid", 0, 0, 0, 28, 0, 2, "slot_check_10(int)"},
        {K::Button, "_button_2", "save screen shot", 0, 0, 0, 29, 0, 2, "slot_button_2()"},
        {K::Button, "_button_3", "open data board", 0, 0, 0, 30, 0, 2, "slot_button_3()"},
        {K::Check,  "_check_17", "show node labels", 0, 0, labels, 31, 0, 2, "slot_check_17(int)"},
        {K::Check,  "_check_08", "contour", 0, 0, 0, 32, 0, 1, "slot_check_08(int)"},
        {K::Check,  "_check_09", "kriging contour", 0, 0, 0, 32, 1, 1, "slot_check_09(int)"},
        {K::Check,  "_check_11", "grid surface", 0, 0, 0, 33, 0, 1, "slot_check_11(int)"},
        {K::Check,  "_check_12", "kriging surface", 0, 0, 0, 33, 1, 1, "slot_check_12(int)"},
        {K::Check,  "_check_13", "gravity", 0, 0, 0, 34, 0, 1, "slot_check_13(int)"},
        {K::Check,  "_check_14", "obstacles", 0, 0, obstacles, 35, 0, 2, "slot_check_14(int)"},
        {K::Spin,   "_spin_0", "", 0, 99, 0, 34, 1, 1, "slot_spin_0(int)"},
        {K::Label,  "_label_slider_7", "force arrows", 0, 0, 0, 36},
        {K::Slider, "_slider_7", "", 0, 20, flow, 37, 0, 2, "slot_slider_7(int)"},
        {K::Label,  "_label_button_5", "camera keys: 0", 0, 0, 0, 38},
        {K::Button, "_button_5", "add camera key", 0, 0, 0, 39, 0, 1, "slot_button_5()"},
        {K::Button, "_button_6", "clear camera keys", 0, 0, 0, 39, 1, 1, "slot_button_6()"},
        {K::Button, "_button_7", "play camera path", 0, 0, 0, 40, 0, 2, "slot_button_7()"},
        {K::Check,  "_check_18", "record frames", 0, 0, 0, 41, 0, 1, "slot_check_18(int)"},
        {K::Button, "_button_8", "frames folder", 0, 0, 0, 41, 1, 1, "slot_button_8()"},
    },
    [this] {

        // These strings repeat the object names of the rows above, so a row that is renamed must
        // be renamed here too.
        _slider_0 = panelWidget<QSlider>(this, "_slider_0");
        _slider_8 = panelWidget<QSlider>(this, "_slider_8");
        _check_01 = panelWidget<QCheckBox>(this, "_check_01");
        _check_15 = panelWidget<QCheckBox>(this, "_check_15");
        _check_16 = panelWidget<QCheckBox>(this, "_check_16");
        _check_02 = panelWidget<QCheckBox>(this, "_check_02");
        _check_03 = panelWidget<QCheckBox>(this, "_check_03");
        _check_04 = panelWidget<QCheckBox>(this, "_check_04");
        _check_05 = panelWidget<QCheckBox>(this, "_check_05");
        _check_07 = panelWidget<QCheckBox>(this, "_check_07");
        _cbbox_0 = panelWidget<QComboBox>(this, "_cbbox_0");
        _check_06 = panelWidget<QCheckBox>(this, "_check_06");
        _button_0 = panelWidget<QPushButton>(this, "_button_0");
        _button_1 = panelWidget<QPushButton>(this, "_button_1");
        _button_4 = panelWidget<QPushButton>(this, "_button_4");
        _slider_6 = panelWidget<QSlider>(this, "_slider_6");
        _slider_1 = panelWidget<QSlider>(this, "_slider_1");
        _slider_2 = panelWidget<QSlider>(this, "_slider_2");
        _slider_3 = panelWidget<QSlider>(this, "_slider_3");
        _label_slider_4 = panelWidget<QLabel>(this, "_label_slider_4");
        _slider_4 = panelWidget<QSlider>(this, "_slider_4");
        _label_slider_5 = panelWidget<QLabel>(this, "_label_slider_5");
        _slider_5 = panelWidget<QSlider>(this, "_slider_5");
        _check_10 = panelWidget<QCheckBox>(this, "_check_10");
        _button_2 = panelWidget<QPushButton>(this, "_button_2");
        _button_3 = panelWidget<QPushButton>(this, "_button_3");
        _check_17 = panelWidget<QCheckBox>(this, "_check_17");
        _check_08 = panelWidget<QCheckBox>(this, "_check_08");
        _check_09 = panelWidget<QCheckBox>(this, "_check_09");
        _check_11 = panelWidget<QCheckBox>(this, "_check_11");
        _check_12 = panelWidget<QCheckBox>(this, "_check_12");
        _check_13 = panelWidget<QCheckBox>(this, "_check_13");
        _check_14 = panelWidget<QCheckBox>(this, "_check_14");
        _spin_0 = panelWidget<QSpinBox>(this, "_spin_0");
        _slider_7 = panelWidget<QSlider>(this, "_slider_7");
        _label_button_5 = panelWidget<QLabel>(this, "_label_button_5");
        _button_5 = panelWidget<QPushButton>(this, "_button_5");
        _button_6 = panelWidget<QPushButton>(this, "_button_6");
        _button_7 = panelWidget<QPushButton>(this, "_button_7");
        _check_18 = panelWidget<QCheckBox>(this, "_check_18");
        _button_8 = panelWidget<QPushButton>(this, "_button_8");
    });
    // clang-format on
    _button_7->setToolTip(QStringLiteral("fly once through the camera keys of cambox/ (stop: the stop button, X or Esc)"));
    // The tooltip starts at the default folder name, and slot_button_8 rewrites it once a folder
    // is chosen.
    _button_8->setToolTip(QStringLiteral("the folder the frames are saved in: frames"));
    // The key-count label starts from the files present at construction. The add, clear and play
    // buttons refresh it again.
    refreshCameraKeys();
}

// Every drawing slot does nothing when this is null.
OpenglDraw* VisualPanel::draw() const {
    return _root ? _root->_opengldraw : nullptr;
}

void VisualPanel::syncLabelMode() {
    if (OpenglDraw* gl = draw()) {
        // With signals blocked, updating the box from the drawing does not run slot_check_17 and
        // write the mode straight back.
        const QSignalBlocker block(_check_17);
        _check_17->setChecked(gl->_label_mode == 0);
    }
}

void VisualPanel::slot_slider_0(int val) {
    // The slider steps are thousandths, so the range 10..5000 gives a circle scale of 0.01 to 5.0.
    if (OpenglDraw* gl = draw()) gl->_circle_scale = val / 1000.0;
}

void VisualPanel::slot_check_00(int) {}

void VisualPanel::slot_check_01(int) {
    // Only the scene flag is written; the drawing is not touched here.
    if (_root) _root->_show_node_info = ticked(_check_01);
}

void VisualPanel::slot_check_02(int) {
    if (OpenglDraw* gl = draw()) gl->_show_high_speed = ticked(_check_02);
}

void VisualPanel::slot_check_03(int) {
    if (OpenglDraw* gl = draw()) gl->_fixed_circle_size = ticked(_check_03);
}

void VisualPanel::slot_check_04(int) {
    City* c = city();
    if (!c) return;
    // The running job reads the flag and the path cache that the reset empties.
    c->stopJob();
    c->_eval_2edgenodes = ticked(_check_04);
    c->resetEvaluationFlags();
}

void VisualPanel::slot_check_05(int) {
    if (OpenglDraw* gl = draw()) gl->_nodes_as_dots = ticked(_check_05);
}

void VisualPanel::slot_check_06(int) {
    if (OpenglDraw* gl = draw()) gl->_black_background = ticked(_check_06);
}

void VisualPanel::slot_check_07(int) {
    if (OpenglDraw* gl = draw()) gl->_show_edge_section = ticked(_check_07);
}

void VisualPanel::switchContour(QCheckBox* box, QCheckBox* other, int mode) {
    City* c = city();
    if (ticked(box)) {
        // Unticking the other box runs that box's slot. Its else branch stops the job and clears
        // the mode before this box requests its own job, so at most one contour job is ever asked
        // for.
        if (ticked(other)) other->setChecked(false);
        // With no city the box stays ticked and nothing starts.
        if (c) c->requestJob(mode);
    } else if (c) {
        c->stopJob();
        // Only unticking resets the mode. Ticking leaves the mode to the job that is requested.
        c->_eval_mode = mode_none;
    }
}

void VisualPanel::slot_check_08(int) {
    switchContour(_check_08, _check_09, mode_contour);
}

void VisualPanel::slot_check_09(int) {
    switchContour(_check_09, _check_08, mode_kriging_contour);
}

void VisualPanel::slot_check_10(int) {
    if (OpenglDraw* gl = draw()) gl->_grid_3d = ticked(_check_10);
}

void VisualPanel::slot_check_11(int) {
    if (OpenglDraw* gl = draw()) gl->_show_grid_surface = ticked(_check_11);
}

void VisualPanel::slot_check_12(int) {
    if (OpenglDraw* gl = draw()) gl->_show_kriging_surface = ticked(_check_12);
}

void VisualPanel::startGravity() {
    City* c = city();
    if (!c) return;
    c->stopJob();
    // The index is read only when the job starts, so a new spin value reaches a running job only
    // through the restart in slot_spin_0.
    c->_gravity_index = _spin_0->value();
    c->requestJob(mode_gravity);
}

void VisualPanel::slot_check_13(int) {
    if (ticked(_check_13)) {
        // startGravity stops any running job before it requests the gravity job.
        startGravity();
    } else if (City* c = city()) {
        c->stopJob();
        c->_eval_mode = mode_none;
    }
}

void VisualPanel::slot_check_14(int) {
    if (OpenglDraw* gl = draw()) gl->_show_obstacles = ticked(_check_14);
}

void VisualPanel::slot_check_15(int) {
    // One box drives two flags: the scene's element labels and the drawing's element display.
    const bool on = ticked(_check_15);
    if (_root) _root->_show_element_labels = on;
    if (OpenglDraw* gl = draw()) gl->_show_elements = on;
}

void VisualPanel::slot_check_16(int) {
    if (OpenglDraw* gl = draw()) gl->_show_emphasis = ticked(_check_16);
}

void VisualPanel::slot_check_17(int) {
    // Ticked gives label mode 0 and unticked gives 1.
    if (OpenglDraw* gl = draw()) gl->_label_mode = ticked(_check_17) ? 0 : 1;
}

void VisualPanel::slot_cbbox_0(int index) {
    OpenglDraw* gl = draw();
    if (!gl) return;
    // Combo index -> edge colour mode of the drawing.
    static const int kColorModes[] = {-1, 0, 2, 1, 3};
    if (index == 0) {
        gl->_show_edges = false;
    } else if (index > 0 && index < int(sizeof kColorModes / sizeof kColorModes[0])) {
        gl->_show_edges = true;
        gl->_edge_color_mode = kColorModes[index];
    }
}

void VisualPanel::slot_spin_0(int) {
    // The gravity job restarts only while the gravity box is ticked. Otherwise the new index waits
    // for the next start.
    if (ticked(_check_13)) startGravity();
}

void VisualPanel::slot_button_0() {
    if (!_root) return;
    const QString name = askSaveFileName(QStringLiteral("Save camera"), QStringLiteral("setting (*.ini)"),
                                         QStringLiteral("ini"));
    // An empty name, as when the dialog is cancelled, saves nothing.
    if (!name.isEmpty()) _root->_camera.save(name, QString());
}

void VisualPanel::slot_button_1() {
    if (!_root) return;
    const QString name = askOpenFileName(QStringLiteral("Read camera"), QStringLiteral("setting (*.ini)"));
    if (!name.isEmpty()) _root->_camera.load(name);
}

void VisualPanel::slot_slider_1(int val) {
    // Tenths: the 0..10 slider gives an alpha of 0.0 to 1.0.
    if (OpenglDraw* gl = draw()) gl->_node_alpha = val / 10.0;
}

void VisualPanel::slot_slider_2(int val) {
    // Twentieths: step 7 gives 0.35.
    if (OpenglDraw* gl = draw()) gl->_grid_alpha = val / 20.0;
}

void VisualPanel::slot_slider_3(int val) {
    if (OpenglDraw* gl = draw()) gl->_opac_map = val / 10.0;
}

void VisualPanel::slot_button_2() {
    // The frame is grabbed before the dialog opens; a cancelled dialog saves nothing.
    if (_root) _root->saveScreenShot();
}

void VisualPanel::slot_button_3() {
    if (_root && _root->_databoard) {
        // The current state, unless a job is writing it (its end fills the board again).
        City* c = city();
        if (c && !c->isRunning()) _root->fillDataBoard();
        // Also out of a minimised state: without a task bar nothing else brings it back.
        QWidget* board = _root->_databoard;
        board->setWindowState(board->windowState() & ~Qt::WindowMinimized);
        board->show();
        board->raise();
    }
}

void VisualPanel::slot_button_4() {
    // The path is relative to the working directory.
    if (_root) _root->_camera.load(QStringLiteral("var/camera_default.ini"));
}

void VisualPanel::slot_slider_4(int val) {
    // Step 0 shows "all". Step 25 shows "high rank: 25" and sets _top_n to 25.
    _label_slider_4->setText(val == 0 ? QStringLiteral("high rank: all")
                                      : QStringLiteral("high rank: %1").arg(val));
    if (OpenglDraw* gl = draw()) gl->_top_n = val;
}

void VisualPanel::slot_slider_5(int val) {
    // The slider is a height factor. Step 3 shows "h = 300%" and sets _y_scale to 3, and step 1 is
    // the unscaled 100%.
    _label_slider_5->setText(val == 1 ? QStringLiteral("h = 100%")
                                      : QStringLiteral("h = %1%").arg(val * 100));
    if (OpenglDraw* gl = draw()) gl->_y_scale = val;
}

void VisualPanel::slot_slider_6(int val) {
    if (OpenglDraw* gl = draw()) gl->_edge_alpha = val / 10.0;
}

void VisualPanel::slot_slider_7(int val) {
    if (OpenglDraw* gl = draw()) gl->_flow_factor = val / 10.0;
}

void VisualPanel::slot_slider_8(int val) {
    if (_root) _root->_label_font_size = val;
}

void VisualPanel::refreshCameraKeys() {
    // The label shows how many key files cameraKeyFiles finds at this moment.
    _label_button_5->setText(QStringLiteral("camera keys: %1").arg(cameraKeyFiles().size()));
}

void VisualPanel::syncRecording() {
    // With signals blocked, setting the box does not run slot_check_18, so setRecording is not
    // called back.
    const QSignalBlocker block(_check_18);
    // Without a scene the box is unticked.
    _check_18->setChecked(_root && _root->_recording.on());
}

void VisualPanel::slot_button_5() {
    if (!_root) return;
    QString error;
    // An empty path means no key was added, and error then holds the reason for the warning.
    const QString path = addCameraKey(_root->_camera, &error);
    if (path.isEmpty())
        postMessage(MessageLevel::Warning, QStringLiteral("add camera key"),
                    QStringLiteral("No camera key was added: %1.").arg(error));
    else
        _root->showToast(QStringLiteral("camera key %1").arg(path));
    // The label is refreshed whether or not the add succeeded.
    refreshCameraKeys();
}

void VisualPanel::slot_button_6() {
    const QStringList keys = cameraKeyFiles();
    // With no files there is no dialog. The label is still refreshed, since it may have counted
    // files that have since gone.
    if (keys.isEmpty()) {
        refreshCameraKeys();
        if (_root) _root->showToast(QStringLiteral("no camera keys to clear"));
        return;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("clear camera keys"),
                    QStringLiteral("Remove the %1 camera key file(s) of the folder %2?")
                        .arg(keys.size())
                        .arg(QDir::toNativeSeparators(QDir(cameraKeyFolder()).absolutePath())),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    // Cancel is the default, so that pressing Enter does not remove the files.
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Yes) return;
    int failed = 0;
    // failed receives the number of files that could not be removed.
    clearCameraKeys(&failed);
    if (failed > 0)
        postMessage(MessageLevel::Warning, QStringLiteral("clear camera keys"),
                    QStringLiteral("%1 camera key file(s) of %2 could not be removed.")
                        .arg(failed)
                        .arg(cameraKeyFolder()));
    refreshCameraKeys();
}

void VisualPanel::slot_button_7() {
    // The label is refreshed even when there is no scene.
    if (_root) _root->playCameraPath();
    refreshCameraKeys();
}

void VisualPanel::slot_check_18(int) {
    // When the scene ends a recording on its own, syncRecording sets the box back.
    if (_root) _root->setRecording(ticked(_check_18));
}

void VisualPanel::slot_button_8() {
    if (!_root) return;
    // An empty scene folder means the recorder's default folder.
    const QString current = _root->_frames_folder.isEmpty() ? FrameRecorder::defaultFolder() : _root->_frames_folder;
    QDir().mkpath(current);  // the dialog opens in it
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, QStringLiteral("frames folder"), current);
    // A cancelled dialog keeps the folder and the tooltip as they were.
    if (chosen.isEmpty()) return;
    _root->_frames_folder = chosen;
    _button_8->setToolTip(QStringLiteral("the folder the frames are saved in: %1").arg(QDir::toNativeSeparators(chosen)));
    // A recording goes on in the new folder.
    if (_root->_recording.on()) {
        // The recording is turned off and on again through setRecording so that it picks up the
        // new folder.
        _root->setRecording(false);
        _root->setRecording(true);
    }
}
