#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QTime>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "aabox.h"
#include "cluster.h"
#include "cluster_items.h"
#include "creation_order.h"
#include "element.h"
#include "mission.h"
#include "eval_mode.h"
#include "evaluation_flags.h"
#include "measure_raw_ranges.h"
#include "network.h"
#include "path_cache.h"
#include "point3d.h"
#include "progress.h"
#include "route.h"
#include "search_snapshot.h"
#include "spheres.h"
#include "status_text.h"
#include "ward.h"

class Agent;
class EXONX_Model;
class Grid;
class SpatialToolBase;
struct ModelLoad;

// What a load puts in place of the City's network, in one section under _mutex
// (City::swapInLoadedNetwork).
struct LoadedNetwork {
    cNetwork network;
    QVector<ElementLayer> layers;
    gmtl::AABoxd frame;         // the picture frame, or the network's box marked empty
    QString texture;            // the checked ground picture, empty without one
    Point3d centre;             // of the network's box
    std::unique_ptr<SpatialToolBase> tool;  // the openness tool of the model
    std::unique_ptr<Grid> grid;             // the value grid over the picture frame, or none
    QString gridProblem;                    // why a frame gives no grid, empty otherwise
    QString noGridStatus;                   // without a grid: what a contour job then says
    bool geographic = false;
    bool directed = true;
    bool valid = false;         // all connected
    int maxPagerankSteps = 1000;
    // The evaluation flags of a network file, as many as it saved; none for a model, whose flags all
    // start false.
    std::optional<std::vector<bool>> flags;
};

// The model of the whole program and its one worker thread. The user interface writes the public
// members, chooses the next job with _eval_mode and starts the thread; run() performs one job and
// returns, which ends the thread.
//
// Jobs and locking:
// - A running job is stopped with stopJob(): it asks the job to stop and waits until it has ended
//   (never QThread::terminate). Every long function receives _progress and checks its stop request.
// - _mutex guards what the view draws; the worker holds it only in short sections that publish
//   results, never during a long computation. Whoever waits for the worker must not hold it.
// - _status_text has a lock of its own; _progress is atomic.
// - QThread::finished is queued to the GUI thread and may arrive after the next job has started:
//   a slot answering it checks isRunning(), and may compare jobGeneration() with the generation it
//   handled last.
class City : public QThread {
    Q_OBJECT

public:
    City();
    ~City() override;

    // Asks the running job to stop and waits until it has ended; returns at once when none runs.
    // Must be called on the GUI thread without holding _mutex.
    void stopJob();
    // Starts the job of `mode`: a running job is stopped first (it sees no change of mode while it
    // runs), then _eval_mode := mode and the worker starts. Must be called on the GUI thread without
    // holding _mutex.
    void requestJob(int mode);
    // Number of jobs started so far; a job's run() takes the next number when it begins.
    std::uint64_t jobGeneration() const { return _job_generation.load(); }
    // Counts every freeing of the network's nodes (clearNetwork): a holder of Node* taken under an
    // older count holds freed nodes.
    std::uint64_t networkGeneration() const { return _network_generation.load(); }
    // The drawing version: every writer of something the view draws (the network, node values and
    // positions, routes, picked sets, element layers, the spatial tool's lists) bumps it, after its
    // write, so that the view compiles its picture again. Any thread may call it.
    void touchDrawing() { ++_draw_version; }
    std::uint64_t drawVersion() const { return _draw_version.load(); }

    void updateNetworkStats();
    void clearNodeMarks();
    // Frees the network and empties, in one section under _mutex, every holder of its nodes and
    // edges. Takes _mutex itself; the caller must not hold it.
    void clearNetwork();
    // The same for a caller that already holds _mutex (a load that replaces the network).
    void clearNetworkLocked();
    // Applies an edge-type weight: weight <= 1 switches the type's edges on and recomputes their costs,
    // a larger weight (or NaN) switches them off. Empties the path cache, so it must not run while a
    // job may read it: stop the job first.
    void setEdgeTypeWeight(int type, double up, double down, double weight);
    // Switches off every node at or below the level and on (with its edges) every node above it.
    void setWaterLevel(double level);
    // The one way for the user interface to change what found paths depend on (edge weights and
    // costs, load factors, k, the cost buffer): stops the running job, empties the path cache
    // (pathInputsChanged, under _mutex), applies the change, and starts the job of _eval_mode again
    // when one was running or a network is loaded. For the layer and simple path modes (44..47) the routes are emptied and the node
    // values refreshed from the root first, so the view shows the new distances at once. A call made
    // inside `apply` only applies: the outermost call restarts, once. GUI thread, without _mutex.
    void changePathInputs(const std::function<void()>& apply);
    // The one place for every change of what found paths depend on (edge costs, weights, on/off
    // state, k, the buffers, the network): empties the path cache. Called on the GUI thread while no
    // job runs, or by the worker holding _mutex. A job that reads the cache also checks, before it
    // starts, that k, the buffer, the network and its costs are those the cache was filled with.
    void pathInputsChanged();
    // Keeps the suppliers of _missions and deletes the orders (also from _routing_missions). Takes
    // _mutex itself; called from another thread, it first stops a running mission routing.
    void compactOrders();
    // Deletes every order and supplier and empties the routing order, in one section under _mutex
    // (taken here), then bumps the drawing version. Called from another thread, it first stops a
    // running job.
    void deleteMissions();
    // Appends the missions (owned by the City from now on) to _missions under _mutex (taken here),
    // then bumps the drawing version.
    void addMissions(const std::vector<Mission*>& missions);
    // A new order at the node without a time window (Mission::freeOrder, today), added by addMissions.
    Mission* addFreeOrder(Node* node);
    // A new supplier at the node, always open and without items until the order window names them,
    // added by addMissions.
    Mission* addSupplier(Node* node);
    // Empties _routes, and _betweenness_routes with `betweenness`, in one section under _mutex (taken
    // here), then bumps the drawing version.
    void clearRoutes(bool betweenness = false);
    // Sets the annealing schedule when it is valid (a finite positive start, a positive end, a ratio
    // strictly between 0 and 1); otherwise keeps the current one and returns false.
    bool setAnnealingSchedule(double initialTemperature, double finalTemperature, double coolingRatio);

    // The final steps of a job: range and display values, the stored range unless held, the status
    // text, the order of _sorted_nodes, and the sphere street lengths of mode_sphere_to_come.
    // `reshown`: the job showed a measure computed before again (its raw range is the one kept then).
    void evaluationTail(bool reshown = false);

    // Loads a .3dm model into the network and the element layers (the worker calls it when
    // _isLoaded is false). Everything is read and built in local storage and replaces the current
    // network in one short section under _mutex; a stopped load, an unreadable model and a name that
    // is no model change nothing and leave _isLoaded as it was. Takes _mutex itself.
    // A network file (.ntwk2, or .ntwk as automatic saves are named) is read the same way: its
    // network, element layers, evaluation flags, directedness and grid replace the current ones.
    void reload(QString filename);
    // Appends the element to the element layer of that name, or to a new layer at the end.
    void addAreaElement(QString layerName, Element element);

    // Whether the user has changed the network since it was loaded or saved: switched or connected
    // streets and nodes, edge weights and load factors, delivery orders. A load and every save (by
    // hand or automatic) mark the current state as saved. Both take _mutex.
    bool hasUnsavedEdits();
    void markContentSaved();

    // Sets the status text to a note naming the file the network was just saved to or loaded from
    // ("saved <file>", "loaded <file>"). The note holds only while the network is as it was then:
    // shownStatusTextLocked() leaves it out once the user's edits change the network, and shows it
    // again when they are undone. Takes _mutex.
    void setFileStatus(const QString& text);
    // The status text as the view shows it (see setFileStatus). _mutex must be held.
    QString shownStatusTextLocked() const;

    // Copies the nodes' search state into _search_info and publishes it under _mutex (taken here).
    // Runs after every job; whoever else searches calls it on the thread that searched, while no
    // other search runs.
    void publishSearchInfo();

    // Whether the worker is writing the network to a .3dm file (exportNetwork) rather than running a
    // job of _eval_mode. Any thread.
    bool exporting() const { return _exporting.load(); }

    // Writes the node values of the current mode as CSV. Refused, with a message, while a job runs
    // (it would read values that are being written) and for a mode without a table; false then.
    bool exportNodeValues(QString filename);
    // The same with the file named by `askFileName`, which is asked only when the export is not
    // refused; an empty name writes nothing. A file that cannot be written is reported in a message.
    bool exportNodeValues(const std::function<QString()>& askFileName);
    // The name of an automatic save made at `time`, without its extension: "yyyyMMdd_hh_mm_ss",
    // "_", the note, and "_spl%1m" with the setting "split_segment" (one decimal) when it is above 0.
    static QString autoSaveName(const QDateTime& time, const QString& note, double splitSegment);

    cNetwork _cnetwork;
    bool _network_valid = false;
    std::vector<Node*> _sorted_nodes;
    std::set<Node*, NodeOrder> _network_pickups;
    std::set<Node*, NodeOrder> _network_destinations;
    std::vector<Node*> _trace_destinations;
    QVector<ElementLayer> _generatrixpoints;
    int _element_layer_id = 0;
    int _origin_layer_id = -1;
    int _destination_layer_id = -1;
    int _cluster_count = 5;
    // Which items the clustering jobs group: a ClusterItemsChoice, or from 0 on an element layer.
    // Written by the panel under _mutex; every load puts back cluster_items_default.
    int _cluster_items = cluster_items_default;
    // The seed of the clustering draws; negative: the milliseconds of the clock at the job's start.
    std::int64_t _cluster_seed = -1;
    // The last clustering result, and the grouping of the last network Ward clustering (guarded by
    // _mutex).
    std::vector<Cluster> _clusters;
    std::vector<PCluster> _ward_clusters;
    // What _clusters were made by and of, as the job's status named it ("k-means (network) of 6
    // picked node(s)"); empty when no clustering has run on this network (guarded by _mutex).
    QString _clusters_of;
    int _element_weight_id = -1;
    std::vector<std::vector<Edge*>> _betweenness_routes;
    std::vector<Route> _routes;
    // The search state the overlay's node info shows, as the last job left it (guarded by _mutex).
    SearchSnapshot _search_info;
    Node* _root_node = nullptr;
    Node* _target_node = nullptr;
    gmtl::AABoxd _picture_frame;
    // The checked file of the picture frame's ground picture, empty without one.
    QString _picture_texture;
    // The loaded model is in longitude/latitude: its meshes are not projected, so no openness.
    bool _geographic = false;
    Point3d _network_center;
    bool _directedgraph = true;
    std::int64_t _node_count = 0;
    std::int64_t _edge_count = 0;
    PathCache _map_path;
    // The legs of the visiting-order routing and the missions, emptied with the path cache.
    LegCache _leg_cache;
    // Delivery orders and suppliers (owned), and the visiting order of the last mission routing
    // (the same records). Changed under _mutex.
    std::vector<Mission*> _missions;
    std::vector<Mission*> _routing_missions;
    // Fixes the annealing draws of the routing when at least 0; below 0 they follow the clock.
    std::int64_t _routing_seed = -1;
    // Where the simulated delivery trip starts; unset: today at 08:00.
    QDateTime _mission_clock_start;
    SpatialToolBase* _spatial_tool = nullptr;
    // The value grid over the picture frame (owned; null without a frame). Its cells and contours are
    // changed under _mutex.
    Grid* _grid = nullptr;
    // Without a grid: what the contour jobs say is missing and what gives a grid (noGridStatus).
    QString _no_grid_status;
    StatusText _status_text;
    Progress _progress;
    int _eval_mode = mode_none;
    int _pagerank_step = 0;
    int _max_pagerank_steps = 0;
    EvaluationFlags _isEvaluated;
    bool _spheres_evaluated = false;
    int _gravity_index = 0;
    bool _eval_2edgenodes = false;
    bool _round_trip = false;
    int _routing_method = 0;
    double _sa_initial_temperature = 1000.0;
    double _sa_final_temperature = 0.01;
    double _sa_cooling_ratio = 0.99;
    double _unsolved_range = 0.0;
    double _peak = 1.0;
    double _bottom = 0.0;
    double _raw_peak = 1.0;
    double _raw_bottom = 0.0;
    MeasureRawRanges _measure_raw_ranges;  // written by the worker, emptied with the evaluated flags
    bool _hold_peak_bottom = false;
    // The searches of the marking within a distance (selection mode 6), kept across slider moves.
    NetworkTool::WithinDistanceCache _within_distances;
    double _buffer_dijkstra = 0.0;
    double _sphere_radius = DBL_MAX;
    int _hamilton_buffer = 0;
    int _k_paths = 1;
    double _path_buffer = 0.0;
    std::set<Edge*, EdgeOrder> _off_edges;
    int _closeness_node_count = 1;
    QString _filename;
    bool _isLoaded = false;
    QDateTime _starttime;
    QTime _starttimetime;
    int _agent_count = 10;
    int _agent_interval_ms = 100;
    // The walkers of the last agent run (owned; guarded by _mutex), kept for drawing.
    std::vector<Agent*> _agents;
    double _check_range = 0.0;
    QMutex _mutex;

signals:
    void signal_fileLoaded();
    void singal_network_generated();

public slots:
    void resetPageRank();
    void stepPageRank();
    void resetNodeRoot();
    void resetNodeSelection();
    // Writes the network to a .3dm file on the worker (exportNetwork3dm), with the City's progress and
    // stop like a job, and returns at once; refused, with a message, while a job runs. The export
    // changes nothing of the City and is no job of _eval_mode: jobGeneration() does not count it.
    // The status text says how it ended; a failure is also shown in a message box.
    void exportNetwork(QString filename, double csize, int edge_color_mode);
    void saveNetwork(QString fileName);
    void autoSave(QString note);
    void autoSave();
    void reloadAndEvaluate(QString filepath);
    void resetEvaluationFlags();

protected:
    void run() override;
    // The job itself: the load when nothing is loaded, then the job of _eval_mode.
    virtual void runJob();

    // The one decision of a job whether it has finished, made where it publishes its result: a job
    // that decides it finished publishes everything (values, range, status, node order), whatever
    // stop request comes after; one that decides it was stopped publishes nothing. The first call
    // decides (`finished`, or without an argument: no stop has been requested), later calls return
    // that decision. A finished job clears the evaluated flags of the measures whose slot it wrote.
    // A job that never decides is taken as stopped when a stop was requested by its end.
    bool settleJob(bool finished);
    bool settleJob();
    // Called on the worker right before a job's decision and right after it; nothing here. A test
    // stops the job at exactly these moments.
    virtual void jobSettling() {}
    virtual void jobSettled(bool finished) { (void)finished; }

private:
    // The jobs of the dispatch; each returns true when the job has ended and false when it continues
    // with the standard part.
    void dispatch(int mode);
    bool runLocalCheck();
    void runSpatialCheck();
    bool runLayerPaths(int mode);
    bool runSimplePaths();
    bool runPickedCloseness(int mode);
    bool runLayerCloseness(int mode);
    void runLayerBetweenness();
    void runKShortestAdd();
    // The betweenness measures of the standard part; false when the job ends here (stopped, or no
    // target).
    bool runBetweenness(int mode);
    // Before a job reads or fills the path cache with `buffer`: empties it (through
    // pathInputsChanged) when what it was filled with has changed since.
    void usePathCache(double buffer);
    // Empties _betweenness_routes under _mutex.
    void emptyBetweennessRoutes();
    void runFurthest();
    bool runCost();
    void runAllPaths();
    // The k shortest or buffered routes from the root to the target into _routes, through the path
    // cache.
    void runKShortest();
    void runClustering(int mode);
    // The agent simulation (city_agents.cpp); false when a stop ended it (what was there is put
    // back). deleteAgents takes _mutex itself.
    bool runAgents();
    void deleteAgents();
    void runStandardPart(int mode);
    // Modes 20 (kriging contour) and 21 (plain contour) on _grid.
    void runContours(int mode);
    // Spheres, unsolved nodes, gravity, parking capacity, trees and return paths (jobs/, a file each).
    bool runSpheres(int mode);
    void runUnsolvedNodes();
    void runGravity();
    void runParkingCapacity();
    void runTrees(int mode);
    void runReturnPaths();
    // Modes 52 (visiting order of the picked destinations) and 53 (delivery missions), city_routing.cpp.
    void runRouting();
    void runMissionRouting();
    // The radial layout of the grid's cells around the root (after a search with radial positions).
    void placeGridRadially();
    // The value grid of a load over its picture frame (none for an empty frame), with the ground
    // picture and the nodes attached. A frame that gives no sound grid gives none, and problem says why.
    static std::unique_ptr<Grid> buildGrid(const gmtl::AABoxd& frame, const QString& texture,
                                           const cNetwork& network, QString* problem);
    // Publishes routes made by a job: appended to _routes (or replacing them) under _mutex.
    void publishRoutes(std::vector<Route>& routes, bool replace);
    void publishSortedNodes();
    // The timed frame around a long measure.
    void startTimer();
    void finishTimer(const QString& measure, const QString& saveNote);
    // Ends a job for want of an input: the status text says why, nothing changes.
    void missingInput(const QString& what);
    // The export of exportNetwork, run by run() in place of a job.
    void runExport();
    struct ExportRequest {
        QString filename;
        double csize = 1.0;
        int edgeColorMode = 0;
    };
    ExportRequest _export_request;
    // What the next start of the thread runs: set to true by exportNetwork, taken back by run().
    bool _export_next = false;
    std::atomic<bool> _exporting{false};
    // A line the job adds below the status text of its final steps (what a cap cut short); emptied
    // when a job starts.
    QString _job_note;
    // The running job's decision (settleJob); open until it is made.
    enum class JobEnd { Open, Finished, Stopped };
    JobEnd _job_end = JobEnd::Open;
    // settleJob with the job's own decision, or none: then the stop request decides.
    bool settle(std::optional<bool> given);
    // The network-file branch of reload(): the file is read and checked into new objects, which
    // replace the network in one section under _mutex; a bad file changes nothing and says so.
    void loadNetworkFile(const QString& filename);

    // What the path cache was filled with: k, buffer, network generation and a digest of the edge
    // costs and the on/off state.
    struct PathCacheInputs {
        int k = 0;
        double buffer = 0.0;
        std::uint64_t network = 0;
        std::uint64_t costs = 0;
        bool operator==(const PathCacheInputs& o) const {
            return k == o.k && buffer == o.buffer && network == o.network && costs == o.costs;
        }
    };
    PathCacheInputs _path_cache_inputs;

    // The steps of a model load (reload), in their order. Each works on the load alone and returns
    // false when the load ends there (stopped, or failed with the status text saying why); only
    // swapInLoadedNetwork changes the City.
    bool readModel(ModelLoad& load, EXONX_Model& model);
    bool walkModelObjects(ModelLoad& load, const EXONX_Model& model);
    // Splitting, snapping and the build.
    bool buildLoadedNetwork(ModelLoad& load);
    bool labelLoadedNodes(ModelLoad& load);
    bool buildLoadedElementLayers(ModelLoad& load);
    // The picture frame and its ground picture, the network's box and connectedness.
    void placeLoadedFrame(ModelLoad& load);
    // The value grid over the picture frame with its ground picture, the nodes attached.
    void buildLoadedGrid(ModelLoad& load);
    // The openness world over the model's meshes and the points of its check area.
    bool prepareLoadedOpenness(ModelLoad& load, const EXONX_Model& model);
    // Replaces the network, its element layers, frame and openness tool, resets the evaluation state
    // and marks the City loaded, in one section under _mutex (taken here); the old network and tool
    // are freed after it.
    void swapInLoadedNetwork(LoadedNetwork& loaded);
    // True, with the status text saying so, when the load is asked to stop.
    bool loadStopped(const ModelLoad& load);
    // Ends a load that changes nothing: the status text (also printed) and singal_network_generated.
    void loadFailed(const QString& text);

    void markContentSavedLocked();
    // The digest of the editable content when it was last loaded or saved (city_saved.cpp).
    std::atomic<std::uint64_t> _saved_content{0};
    // The last note of setFileStatus and the digest of the editable content it holds for (_mutex).
    QString _file_status;
    std::uint64_t _file_status_content = 0;

    // Depth of changePathInputs calls on the GUI thread.
    int _path_change_depth = 0;
    std::atomic<std::uint64_t> _job_generation{0};
    std::atomic<std::uint64_t> _network_generation{0};
    std::atomic<std::uint64_t> _draw_version{0};
    // The file of the last completed load: a later name that is no model falls back to it.
    QString _loaded_filename;
};
