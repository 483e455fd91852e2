// The standard part: the agents, the spheres and the whole-network measures (degree, closeness,
// mini-max, PageRank, betweenness); a measure whose flag is set is shown from its stored values.

#include "city.h"
#include "closeness.h"
#include "degree.h"
#include "evaluation_slot.h"
#include "job_support.h"
#include "measure_values.h"
#include "network_tool.h"
#include "node.h"

namespace {

// What PageRank writes, put back when it is stopped.
class PageRankState {
public:
    explicit PageRankState(const cNetwork& network) : _nodes(network._nodes) {
        for (const Node* n : _nodes)
            _saved.push_back({n->_pr, n->_pr_next, n->_sum_distance, n->_value,
                              NetworkTool::slotValue(n, eval_pagerank), n->_evaluations.size()});
    }
    void restore() const {
        for (std::size_t i = 0; i < _nodes.size(); ++i) {
            Node* n = _nodes[i];
            const Saved& s = _saved[i];
            n->_pr = s.pr;
            n->_pr_next = s.prNext;
            n->_sum_distance = s.sum;
            n->_value = s.value;
            if (s.slotCount > static_cast<std::size_t>(eval_pagerank))
                n->_evaluations[eval_pagerank] = s.slot;
            else
                n->_evaluations.resize(s.slotCount);
        }
    }

private:
    struct Saved {
        double pr, prNext, sum, value, slot;
        std::size_t slotCount;
    };
    std::vector<Node*> _nodes;
    std::vector<Saved> _saved;
};

}  // namespace

void City::runStandardPart(int m) {
    switch (m) {
        case mode_agents:
            // A run whose agents all ended has written its values: they are published whole, also
            // when a stop comes now.
            if (runAgents()) evaluationTail();
            return;
        default:
            break;
    }
    if (!runSpheres(m)) return;
    NetworkTool::clearPickFlags(_cnetwork);
    // A measure whose flag is set is not computed again: its stored values are shown.
    const int flag = MeasureRawRanges::flagOfMode(m);
    const bool reshown = flag >= 0 && _isEvaluated[flag];

    struct Closeness {
        int mode, flag;
        bool minisum, toGo;
    };
    static const Closeness closeness[] = {
        {mode_minimax_to_come, evaluated_minimax_to_come, false, false},
        {mode_minimax_to_go, evaluated_minimax_to_go, false, true},
        {mode_minisum_to_come, evaluated_minisum_to_come, true, false},
        {mode_minisum_to_go, evaluated_minisum_to_go, true, true},
    };

    if (m == mode_degree && !_isEvaluated[evaluated_degree]) {
        // Degree is counted at once and cannot be stopped part way: the job decides before it.
        if (!settleJob()) return;
        resetNodeRoot();
        NetworkTool::setDisplayValues(_cnetwork, false);
        _status_text = "evaluating degree centrality....";
        NetworkTool::degreeCentrality(_cnetwork);
        resetNodeRoot();
        _isEvaluated[evaluated_degree] = true;
    }
    for (const Closeness& c : closeness) {
        if (m != c.mode || _isEvaluated[c.flag]) continue;
        resetNodeRoot();
        startTimer();
        const DisplayValues before(_cnetwork);
        NetworkTool::setDisplayValues(_cnetwork, false);
        bool finished;
        if (c.minisum) {
            _status_text = "evaluating closeness centrality....";
            finished = NetworkTool::MiniSum_Centrality(_cnetwork, &_progress, _eval_2edgenodes, c.toGo);
        } else {
            _status_text = "evaluating mini max....";
            finished = NetworkTool::MiniMax_Centrality(_cnetwork, &_progress, _eval_2edgenodes, c.toGo);
        }
        if (!settleJob(finished)) {
            before.restore();
            return;
        }
        resetNodeRoot();
        _isEvaluated[c.flag] = true;
        if (!_progress.stopRequested())
            finishTimer(c.minisum ? "closeness centrality" : "mini max", "closeness");
    }
    if (m == mode_betweenness || m == mode_betweenness_to_destination ||
        m == mode_betweenness_to_destination_single || m == mode_betweenness_to_destinations) {
        if (!runBetweenness(m)) return;
    }
    if (m == mode_pagerank && !_isEvaluated[evaluated_pagerank]) {
        resetNodeRoot();
        startTimer();
        const PageRankState before(_cnetwork);
        NetworkTool::setDisplayValues(_cnetwork, false);
        _status_text = "evaluating Page Rank....";
        resetNodeRoot();
        resetPageRank();
        const int steps = _max_pagerank_steps;
        while (steps > 0 && _pagerank_step < steps) {
            if (_progress.stopRequested()) {
                settleJob(false);
                before.restore();
                _pagerank_step = 0;
                return;
            }
            stepPageRank();
            _status_text = QString("evaluating Page Rank..%1 step(s)").arg(_pagerank_step);
            _progress.set(100.0 * _pagerank_step / steps);
        }
        // Every step has been taken: the values are published whole.
        settleJob(true);
        _status_text = QString("evaluating Page Rank..%1 step(s)").arg(_pagerank_step);
        _isEvaluated[evaluated_pagerank] = true;
        if (!_progress.stopRequested()) finishTimer("Page Rank", "pagerank");
    }
    // A job that measured has decided; one that shows stored values or only its range decides now.
    if (!settleJob()) return;
    evaluationTail(reshown);
}
