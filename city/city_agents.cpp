#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "agent.h"
#include "city.h"
#include "evaluation_slot.h"
#include "measure_values.h"
#include "network_tool.h"
#include "node.h"

namespace {

// Longest single sleep of the agent run: a stop request is served within it.
constexpr int kSleepSliceMs = 20;

// The share of the progress bar of the searches made before the agents walk (the search graph, the
// first agent's tree toward the destination); the walk fills the rest.
constexpr double kSetupPercent = 5.0;

// Sleeps `ms` milliseconds in short slices; false when a stop was requested meanwhile.
bool pause(int ms, const Progress& progress) {
    while (ms > 0) {
        if (progress.stopRequested()) return false;
        const int slice = std::min(ms, kSleepSliceMs);
        QThread::msleep(static_cast<unsigned long>(slice));
        ms -= slice;
    }
    return !progress.stopRequested();
}

}  // namespace

void City::deleteAgents() {
    QMutexLocker lock(&_mutex);
    for (Agent* a : _agents) delete a;
    _agents.clear();
    touchDrawing();
}

bool City::runAgents() {
    std::vector<Route> kept;
    Node* const root = _root_node;
    Node* const target = _target_node;
    {
        QMutexLocker lock(&_mutex);
        for (Agent* a : _agents) delete a;
        _agents.clear();
        kept.swap(_routes);
        touchDrawing();
    }
    // What a stopped run puts back: the routes, the root and the target, the display values and the
    // pass counts (the walkers count their passes as they go).
    std::vector<double> values, passes;
    values.reserve(_cnetwork._nodes.size());
    passes.reserve(_cnetwork._nodes.size());
    for (const Node* n : _cnetwork._nodes) {
        values.push_back(n->_value);
        passes.push_back(n->_pass_count);
    }
    auto restore = [&] {
        deleteAgents();
        QMutexLocker lock(&_mutex);
        for (std::size_t i = 0; i < values.size() && i < _cnetwork._nodes.size(); ++i) {
            _cnetwork._nodes[i]->_value = values[i];
            _cnetwork._nodes[i]->_pass_count = passes[i];
        }
        _routes.swap(kept);
        _root_node = root;
        _target_node = target;
        touchDrawing();
    };

    NetworkTool::resetPassCounts(_cnetwork);
    NetworkTool::setDisplayValues(_cnetwork, false);
    startTimer();
    _status_text = "agents processing....";
    if (_cnetwork._nodes.empty()) {
        restore();
        missingInput("agents: no network");
        return true;
    }

    std::vector<std::vector<Edge*>> given;
    if (!kept.empty() && root && target)
        for (const Route& r : kept) given.push_back(r._edges);
    Node* const start = root ? root : _cnetwork._nodes.back();
    Node* const end = target ? target : _cnetwork._nodes.front();
    const int count = std::max(0, _agent_count);
    const unsigned k = static_cast<unsigned>(std::max(1, _k_paths));
    usePathCache(_path_buffer);
    // Every route search of the run (the first agent's, the re-plans) shares one search graph and the
    // tree toward the end; a stop ends a search at once.
    // While the agents are made, each tick of a tree's build moves the bar a little toward
    // kSetupPercent (a tree built later, for a re-plan, moves nothing).
    bool settingUp = true;
    double setup = 0.0;
    auto tick = [&] {
        if (!settingUp) return;
        setup += (kSetupPercent - setup) / 32.0;
        _progress.set(setup);
    };
    AgentPlanner planner(_cnetwork, &_progress, tick);
    tick();
    for (int i = 0; i < count; ++i) {
        if (_progress.stopRequested()) return restore(), false;
        // The first agent may search for routes: it is made outside the lock.
        Agent* agent = new Agent(i, start, end, _cnetwork, _map_path, given, k, _path_buffer, &planner);
        QMutexLocker lock(&_mutex);
        _agents.push_back(agent);
        _status_text = QString("adding %1 agent(s)").arg(_agents.size());
        touchDrawing();
    }

    settingUp = false;
    _progress.set(kSetupPercent);
    _status_text = QString("%1 agents processing....").arg(count);
    {
        QMutexLocker lock(&_mutex);
        _root_node = nullptr;
    }
    int active = count;
    while (active > 0) {
        if (_progress.stopRequested()) return restore(), false;
        active = 0;
        // The agents move in copies outside the lock (a re-plan may search for routes); the new
        // states are published in one short section.
        std::vector<Agent> moved;
        moved.reserve(_agents.size());
        for (const Agent* a : _agents) {
            if (_progress.stopRequested()) return restore(), false;
            moved.push_back(*a);
            moved.back().step(_map_path, _cnetwork, k, _path_buffer, &planner);
            if (moved.back()._active) ++active;
        }
        {
            QMutexLocker lock(&_mutex);
            for (std::size_t i = 0; i < moved.size(); ++i) std::swap(*_agents[i], moved[i]);
            touchDrawing();
        }
        std::printf("path cache %zu\n", _map_path.size());
        // How far the agents have walked, not only how many have arrived: a run whose agents all walk
        // long routes moves too. Below 100 until the last one stops; never back.
        double walked = 0.0;
        for (const Agent* a : _agents) walked += a->walked();
        const double percent =
            active > 0 ? std::min(99.9, kSetupPercent + walked / double(count) * (100.0 - kSetupPercent)) : 100.0;
        if (percent > _progress.value()) _progress.set(percent);
        if (active > 0 && !pause(_agent_interval_ms, _progress)) return restore(), false;
    }

    // Every walk has ended: the run is published whole, also when a stop comes now. (The betweenness
    // computed before no longer owns the slot the walkers' counts go to.)
    settleJob(true);

    // Every agent arrives unless its walk was impossible or ran into the safety net: the status says so.
    int capped = 0, blocked = 0, routeless = 0;
    for (const Agent* a : _agents) {
        capped += a->_capped ? 1 : 0;
        blocked += a->_blocked ? 1 : 0;
        routeless += !a->_arrived && !a->_capped && !a->_blocked && start != end ? 1 : 0;
    }
    QStringList notes;
    if (routeless > 0)
        notes << QString("%1 of %2 agent(s) found no route from node %3 to node %4")
                     .arg(routeless)
                     .arg(count)
                     .arg(start->_id)
                     .arg(end->_id);
    if (capped > 0)
        notes << QString("%1 of %2 agent(s) stopped at the step cap before the destination")
                     .arg(capped)
                     .arg(count);
    if (blocked > 0)
        notes << QString("%1 of %2 agent(s) stopped before a street they may not enter")
                     .arg(blocked)
                     .arg(count);
    _job_note = notes.join("\n");
    if (!_job_note.isEmpty()) std::printf("agents: %s\n", qPrintable(_job_note));

    double peak = 0.0;
    for (const Node* n : _cnetwork._nodes) peak = std::max(peak, n->_pass_count);
    const long long m = static_cast<long long>(peak);
    {
        QMutexLocker lock(&_mutex);
        for (Node* n : _cnetwork._nodes)
            NetworkTool::setSlot(n, eval_betweenness, m > 0 ? n->_pass_count / double(m) : 0.0);
        _root_node = root;
        _target_node = target;
        _routes.swap(kept);
        _eval_mode = mode_betweenness;
        touchDrawing();
    }
    _progress.set(100.0);
    std::printf("agents done in %lld ms\n", static_cast<long long>(_starttimetime.msecsTo(QTime::currentTime())));
    return true;
}
