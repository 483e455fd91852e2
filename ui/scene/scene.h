#pragma once

// The Scene of the main window: the network drawn with its overlay, the keys, clicks and drops it
// takes, and the signals by which it asks the windows around it for what they show.

#include <QFont>
#include <QGraphicsScene>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "cam_box.h"
#include "camera.h"
#include "color_legend.h"
#include "data_board_fill.h"
#include "frame_recorder.h"
#include "frame_recording.h"
#include "key_map.h"
#include "node_label_flags.h"

class App;
struct DataTextInput;
enum class EditsLoss;
class Edge;
class FrameGate;
class GraphicsView;
class Mission;
class Node;
class OpenglDraw;
class QPlainTextEdit;
class QTimer;

// The edit panel's load and edge-type labels, as the overlay's data text quotes them.
struct LoadLabels {
    bool shown = false;  // the up and down load labels are there
    QString up;
    QString down;
    QStringList edgeTypes;  // one per edge-type row, in row order
};

// The graphics scene of the main window: it holds the cameras and the drawing widget, answers the
// City's signals, accepts dropped files, takes the view's keys and clicks and renders every frame in
// two passes (drawBackground: the network; drawForeground: the overlay). Scene coordinates are
// window pixels. The windows around it (the control panel, the order window, the data board) are
// built by the program's shell (AppWindows), which connects the scene's signals to them; the scene
// knows none of them. Everything here runs on the GUI thread.
class Scene : public QGraphicsScene {
    Q_OBJECT

public:
    explicit Scene(App& app);
    ~Scene() override;

    // What a drop does, for the URLs of a drop in their order: the first local regular file with a
    // model suffix (.3dm, .ntwk2, .ntwk) is loaded and evaluated, or the first .csv file is read as
    // element attributes; nothing happens while the worker runs. A model that would replace a network
    // with unsaved edits asks first (confirmEditsLoss); Cancel keeps the network. True when a file was
    // taken.
    bool dropUrls(const QList<QUrl>& urls);
    // Whether dropping these URLs would ask before it replaces the network.
    bool dropAsks(const QList<QUrl>& urls);
    // Loads and evaluates the model file `path` in place of the network (the City's worker replaces
    // it): the picks and the edge list of the old network are dropped, and signal_model_load_started
    // tells the windows. Asks nothing: the caller has settled unsaved edits.
    void reloadModel(const QString& path);
    // Reads a dropped element-attribute table into the elements of every layer and lists its
    // columns in the element-layer panel's value combo box. A file that cannot be opened changes
    // nothing. Call it only while the worker is idle. False when nothing was read.
    bool loadElementAttributes(const QString& path);
    // Reads the speed factors of the edge-type rows from an edge-weight file and applies them with the
    // load factors 3 and -1, through the edit panel (EditPanel::loadEdgeWeights): the sliders show
    // them, and the job is stopped, re-costed and started again once. A toast says what was set.
    void loadEdgeWeights(const QString& path);
    // Replaces the ground picture with the grid's image; an image of width 0 leaves the current
    // texture.
    void setMapImage(const QImage& image);
    // The data board's table for the City's current mode (empty for a mode without one); call it
    // only while the worker is idle.
    QString dataBoardText() const;
    // Fills the data board with that table; a long one's text is made on another thread (see
    // DataBoardFill). Only while the worker is idle.
    void fillDataBoard();
    // The data text of the overlay as the next frame draws it (whether it is shown or not).
    QString overlayDataText() const;

    GraphicsView* _view = nullptr;
    App& _app;
    // The labels the overlay's data text quotes, as the edit panel shows them; set by the shell
    // (without it the data text quotes none).
    std::function<LoadLabels()> _load_labels;
    OpenglDraw* _opengldraw = nullptr;
    sg::Camera _camera;
    sg::Camera _camera_default;
    CamBox _cambox;
    bool _interpolating = false;
    QFont _data_font;
    QFont _label_font;
    QFont _message_font;
    QFont _large_font;
    QFont _small_font;
    QTimer* _repaint_timer = nullptr;
    bool _show_texture = false;
    bool _show_data_text = false;
    bool _show_node_info = false;
    bool _show_element_labels = true;
    int _label_font_size = 8;
    Node* _connect_from = nullptr;
    Node* _hovered = nullptr;
    QPointF _cursor_pos;
    int _autoslide_step = 0;
    QTimer* _cam_reset_timer = nullptr;
    int _sel_mode = 0;
    bool _show_edge_labels = false;
    QString _toast;
    QString _status;
    double _toast_alpha = 0.0;
    int _hit_range2 = 0;
    bool _record_frames = false;
    FrameRecorder _frame_recorder;
    bool _autoslide = false;
    double _edge_length_average = 0.0;
    std::vector<Edge*> _sorted_edges;
    QImage _logo;
    // The data board window, which shows each finished job's table, and what puts the table into it
    // without holding the window; both made by the shell (null without them).
    QPlainTextEdit* _databoard = nullptr;
    DataBoardFill* _databoard_fill = nullptr;
    int _defaultview_interpolate = 0;

    // Input and overlay state kept between events and frames.
    NodeLabelFlags _label_flags;           // the node-label checks, computed when the network changes
    std::uint64_t _picked_generation = 0;  // network generation that _hovered and _connect_from belong to
    bool _drag_reset = false;              // this node-off / node-on drag has reset the evaluation flags
    NodeLegendTracker _node_legend;        // the legend of the node colours and the values it describes
    // The network that _sorted_edges and _edge_length_average were built from: its generation and its
    // number of edges (a network only ever gains edges, by a connect, until it is replaced).
    std::uint64_t _sorted_edges_generation = 0;
    std::size_t _sorted_edges_source = 0;
    bool _sorted_edges_built = false;
    // What a click picks, shown before the click (scene_clicks.cpp): the street under the cursor in
    // the disconnect mode, its polyline in window points as the last frame projected it, and a right
    // button press that has not yet moved far enough to be a camera drag.
    Edge* _hovered_edge = nullptr;
    QPolygonF _hovered_edge_outline;
    QPointF _right_press_pos;
    bool _right_click = false;
    // The camera moved under a still cursor: the next frame picks again (in the same network only).
    bool _rehover = false;

    // One step back, as Esc and a right click take it: releases the node the connect mode holds, or
    // else leaves the click mode for the plain one. False when there was nothing to step back from.
    bool stepBack();
    // Leaves the click mode for the plain one (releasing a held connect node); false when plain already.
    bool leaveClickMode();
    // Ends the program as Esc does: asks first when the network has edits that are not saved
    // (confirmQuit), then saves the camera to "var/camera.ini" and closes every window. False when the
    // user chose to stay.
    bool quitProgram();
    // Whether the network's edits may be lost to `loss` (`file`: what would replace the network): true
    // at once without unsaved edits; otherwise asks (save / discard / cancel). Save asks for the
    // network file and saves it; Cancel, a cancelled dialog or a failed save keep the network and its
    // edits (false).
    bool confirmEditsLoss(EditsLoss loss, const QString& file);
    // Whether the program may end: confirmEditsLoss for the end of the program.
    bool confirmQuit();
    bool _quit_confirmed = false;  // quitProgram is closing the windows: the main window asks no more

    // Stops what runs in the background: the City's job, exactly as a new job request stops it (the
    // "stop" button of the panel window's progress row and the X key of the view).
    void stopRunning();
    // The camera path of "cambox/" and the recording of frames (scene_flight.cpp).
    // Loads the key cameras of "cambox/" and flies through them once; with fewer than two keys it says
    // so and returns false. While frames are recorded the flight is the recording, from the first key's
    // camera (the frames saved before the flight are removed) to the last key's.
    bool playCameraPath();
    // Ends a camera flight where it is (the stop control, Esc); false when none flies.
    bool endFlight();
    // Starts (into _frames_folder, "frames" when empty) or ends the recording of every painted frame.
    void setRecording(bool on);
    QString _frames_folder;      // the frame folder the user chose in this run; empty: "frames"
    FrameRecording _recording;
    int _legends_bottom = 0;        // below the legends of the last frame: the recording line goes under them
    QRectF _recording_line_box;     // where the recording line was drawn last

    // Key 1: shows the control-panel window whatever state it is in (hidden, minimised, behind other
    // windows), raised and active.
    void showControlPanel();

    // The pointer left the view: a click there picks nothing until the pointer is back.
    void pointerLeft();
    // Forgets the hovered and held nodes when the City has freed the network they belong to.
    void dropStalePicks();
    // Starts the fading message.
    void showToast(const QString& text);
    // Whether something in the view changes by itself (an animation, a camera flight, a running job,
    // a fading message): every tick paints while it does.
    bool frameMoving() const;
    // The fingerprint of what a frame would show now: the camera, the window, the scene's and the
    // drawing's switches, the City's versions and what the overlay quotes. Takes the City's _mutex.
    std::vector<double> frameKey();
    // Renders a fresh frame, asks for a file name and saves the picture; false when nothing was saved.
    bool saveScreenShot();
    // What the overlay's data text shows now: the network's counts (as followEdgeList left them), the
    // routes, the edit panel's labels and the status text as the view shows it. The City's _mutex
    // must be held.
    DataTextInput dataTextInput() const;
    // Rebuilds _sorted_edges and _edge_length_average from the City's network when it was replaced or
    // gained a street since they were built, so that the counts shown follow the network. The City's
    // _mutex must be held.
    void followEdgeList();
    // Drops the edge list (the network is about to be replaced); the next followEdgeList rebuilds it.
    void forgetEdgeList();

public slots:
    // Declared in their meta-object order, the repaint tick last.
    void cam_reset();
    void slot_fileLoaeded();
    void slot_adjust_fitview();
    void slot_network_generated();
    // Writes the sorted edge list into "edges.csv" in the working folder.
    void slot_out_edgelistCsv();
    // Prints the mean edge length per edge type (while no job runs).
    void slot_dump_edgelist();
    // loadEdgeWeights("var/edge_weight.ini").
    void slot_apply_tawe_edge_weight();
    // Load factors 0, every edge-type row weight 1.
    void slot_apply_reset_edge_weight();
    // Fills the data board with the table of the finished job (once per job, only while idle).
    void slot_databorad_update();
    void slot_city_thread_destroyed();
    // The repaint timer's tick: paints when something moves, changed or was touched (see FrameGate).
    void slot_repaint_tick();

    // The latest job whose finished() both slots have handled and whose table is all on the data
    // board (0 before the first).
    std::uint64_t handledJobGeneration() const {
        const std::uint64_t handled = std::min(_databoard_generation, _relabel_generation);
        return _databoard_fill && _databoard_fill->filling() && handled > 0 ? handled - 1 : handled;
    }

signals:
    // What the windows around the scene are to show; each is emitted on the GUI thread and runs its
    // receivers at once.
    // The label mode was set back to none.
    void signal_label_mode_reset();
    // A model load has started.
    void signal_model_load_started();
    // The columns of a dropped element-attribute table.
    void signal_element_columns(const QStringList& columns);
    // A new network was generated: its element layers, edge types, load factors and delivery items are
    // to be listed. Emitted holding the City's _mutex.
    void signal_network_listed();
    // The camera keys of a flight, or the recording of frames, changed.
    void signal_camera_keys_changed();
    void signal_recording_changed();
    // A key that acts through the visual panel's widgets, so that their slots run (circle size, black
    // background, next edge colour).
    void signal_visual_key(KeyAction action);
    // A click made a delivery order.
    void signal_order_made(Mission* order);
    // Key 1: the control-panel window is wanted.
    void signal_control_panel_wanted();
    // An edge-weight file is to be read into the edit panel's rows and applied; or every row set back.
    void signal_edge_weights_file(const QString& path);
    void signal_edge_weights_reset();

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void acceptDrag(QGraphicsSceneDragDropEvent* event);
    // True once per finished job, and only while the worker is idle: a stopped job's finished()
    // may be delivered after the next job has started, or twice for one idle period.
    bool takeFinishedJob(std::uint64_t& handledGeneration) const;
    void stepAutoslide();
    // Picks again what lies under a still cursor once a frame has projected the network with a camera
    // that moved since the last pick (the wheel, a drag, a camera key: _rehover; or a camera flight).
    // Holding the City's _mutex.
    void refreshHover();
    // The hovered street's outline: its drawn line as the frame projected it for the pick (background
    // pass).
    void outlineHoveredEdge();
    // Draws the highlight of what a click picks and the line naming the click mode (overlay pass,
    // holding the City's _mutex).
    void paintClickFeedback(QPainter& painter, const QRectF& rect);

    // Overlay pass, at its end: saves the frame while recording, then draws the recording line, which
    // is therefore not recorded. A recorded flight that has ended ends the recording.
    void recordFrame(QPainter& painter, const QRectF& rect);

    FrameGate* _frame_gate = nullptr;
    std::uint64_t _databoard_generation = 0;
    std::uint64_t _relabel_generation = 0;
};
