// How responsive the jobs of unsolved nodes and agents are, and how long the data board holds the
// window, on peninsula.3dm and the street grids of 10,000 and 100,000 nodes (city_jobs.h). Each job
// is started as the panels start it and run to its end (or to kRunCapMs), with its progress read every
// millisecond: wall_ms and cpu_ms (the process's), cores (cpu over wall), gap_ms (the longest stretch
// without a change of progress). Then the job is started again and stopped after kStopAfterMs:
// stop_ms (request to end) and stop_cpu_ms (the worker's CPU time after the request; a busy machine
// does not stretch it). The data board rows: board_call_ms is the time of the GUI-thread call that
// puts the 100,000-line table in (text_ms of it: making the table's text), board_turn_ms the longest
// later turn of the event loop until it is all in, board_total_ms the whole. Builds against older
// sources too (no data board fill: one setPlainText).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>
#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "city_jobs.h"
#include "data_board.h"
#include "settings_store.h"
#if __has_include("data_board_fill.h")
#include "data_board_fill.h"
#define HAS_DATA_BOARD_FILL 1
#endif

namespace {

constexpr qint64 kRunCapMs = 120000;
constexpr int kStopAfterMs = 300;

// The networks of kBenchNetworks the jobs run on.
const char* const kNetworks[] = {"peninsula", "grid10k", "grid100k"};

// Two nodes near opposite corners of the network's box.
std::pair<Node*, Node*> corners(const City& city) {
    const std::vector<Node*> nodes = activeNodes(city);
    Node *a = nullptr, *b = nullptr;
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (Node* n : nodes) {
        const double s = n->_pos.x + n->_pos.z;
        if (s < lo) lo = s, a = n;
        if (s > hi) hi = s, b = n;
    }
    return {a, b};
}

void prepareUnsolved(City& c) {
    const auto ends = corners(c);
    c._network_pickups = {ends.first, ends.second};
}
void prepareAgents(City& c) {
    const auto ends = corners(c);
    c._root_node = ends.first;
    c._target_node = ends.second;
    c._agent_count = 100;
    c._agent_interval_ms = 1;
    c._k_paths = 3;
}

const BenchJob kJobs[] = {
    {"unsolved_nodes", mode_unsolved_nodes, prepareUnsolved},
    {"agents_100", mode_agents, prepareAgents},
};

void BM_Job(benchmark::State& state, const BenchNetwork& network, const BenchJob& job) {
    City* city = cityOf(network);
    if (!city) {
        state.SkipWithError("no such model");
        return;
    }
    double wall = 0, cpu = 0, gap = 0, stopMs = 0, stopCpu = 0;
    bool capped = false;
    for (auto _ : state) {
        clearJobInputs(*city);
        job.prepare(*city);
        const JobRun run = watchJob(
            *city, kRunCapMs, [&] { city->requestJob(job.mode); }, processCpuMs);
        wall = run.wallMs;
        cpu = run.cpuMs;
        gap = std::max(gap, run.gapMs);
        capped = capped || run.capped;

        clearJobInputs(*city);
        job.prepare(*city);
        const StopRecord stop = stopAfter(*city, kStopAfterMs, [&] { city->requestJob(job.mode); });
        stopMs = stop.runningAtRequest ? stop.wallMs : -1;
        stopCpu = stop.runningAtRequest ? stop.workerCpuMs : -1;
        state.SetIterationTime(wall / 1e3);
    }
    state.counters["nodes"] = double(city->_cnetwork._nodes.size());
    state.counters["wall_ms"] = wall;
    state.counters["cpu_ms"] = cpu;
    state.counters["cores"] = wall > 0 ? cpu / wall : 0;
    state.counters["gap_ms"] = gap;
    state.counters["stop_ms"] = stopMs;
    state.counters["stop_cpu_ms"] = stopCpu;
    state.counters["capped"] = capped ? 1 : 0;
}

// The degree table of the 100,000-node grid put into a shown data board.
void BM_DataBoard(benchmark::State& state) {
    static cNetwork net;
    if (net._nodes.empty()) buildGrid(net, 316, 3);
    DataBoardSource s;
    s.mode = 3;
    s.nodes = &net._nodes;
    QPlainTextEdit board;
    board.setLineWrapMode(QPlainTextEdit::NoWrap);
    board.setUndoRedoEnabled(false);
    board.resize(420, 600);
    board.show();
    QApplication::processEvents();
#ifdef HAS_DATA_BOARD_FILL
    DataBoardFill fill(&board);
#endif
    double call = 0, turn = 0, total = 0, text = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QString table = dataBoardText(s);
        text = clock.nsecsElapsed() / 1e6;
#ifdef HAS_DATA_BOARD_FILL
        fill.show(table);
#else
        board.setPlainText(table);
#endif
        call = clock.nsecsElapsed() / 1e6;
        for (;;) {
            QElapsedTimer one;
            one.start();
            QApplication::processEvents();
            turn = std::max(turn, one.nsecsElapsed() / 1e6);
#ifdef HAS_DATA_BOARD_FILL
            if (!fill.filling()) break;
#else
            break;
#endif
        }
        total = clock.nsecsElapsed() / 1e6;
        if (board.document()->blockCount() != int(net._nodes.size()) + 2)
            state.SkipWithError("board incomplete");
        state.SetIterationTime(total / 1e3);
    }
    state.counters["text_ms"] = text;
    state.counters["board_call_ms"] = call;
    state.counters["board_turn_ms"] = turn;
    state.counters["board_total_ms"] = total;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    createScriptEngine();
    for (const char* name : kNetworks)
        for (const BenchJob& job : kJobs) {
            const BenchNetwork& network = benchNetwork(name);
            benchmark::RegisterBenchmark((std::string("Job/") + network.name + "/" + job.id).c_str(), BM_Job,
                                         network, job)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::RegisterBenchmark("DataBoard/grid100k/degree", BM_DataBoard)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    runTabular(argc, argv);
    destroyScriptEngine();
    return 0;
}
