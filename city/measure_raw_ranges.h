#pragma once

#include <map>
#include <utility>
#include <vector>

class Node;

// The raw range (distances in metres, pass counts, PageRank values) and the raw node values of each
// whole-network measure, as they stood when the measure was computed. A measure is computed once and
// shown again from its stored values while its evaluated flag is set, but the raw node fields it read
// its range from are shared: other jobs overwrite them (mini-sum to come and to go, the closeness of
// picked nodes and of element layers, PageRank and the clustering all write the sums of distances; the
// betweenness toward a target, from an origin and between element layers, the agents and the panels
// write the pass counts), and a network file does not keep them. The measure shown again puts its own
// values back and shows the range kept here; after a load nothing is kept and the raw range is
// unknown.
//
// The evaluation slots are not kept: a job that writes the slot of another measure clears that
// measure's flag (flagsOverwrittenBy), which is then computed again when it is asked for.
class MeasureRawRanges {
public:
    // The evaluated flag of the measure `mode` shows again from its stored values when its flag is
    // set, or -1 for a mode whose raw values are never stale (degree counts the edges every time) or
    // that computes every time.
    static int flagOfMode(int mode);
    // The evaluated flag of the whole-network measure that owns the evaluation slot `slot`, or -1.
    static int flagOfSlot(int slot);
    // The evaluation slot the job of `mode` writes in every node, or -1 for a job that writes none.
    static int slotWrittenBy(int mode);
    // The evaluated flags of the other measures whose slot the job of `mode` writes when it finishes:
    // their stored values are no longer theirs.
    static std::vector<int> flagsOverwrittenBy(int mode);
    // The node field that holds the raw values of the measure of `flag`, or null for one whose raw
    // values are never stale (degree).
    static double Node::*rawField(int flag);

    void remember(int flag, double lowest, double highest);
    // The same, and the measure's raw value of every node (in the order of `nodes`).
    void remember(int flag, double lowest, double highest, const std::vector<Node*>& nodes);
    // False when no range of `flag` is kept.
    bool find(int flag, double& lowest, double& highest) const;
    // Writes the raw values kept for `flag` back into the nodes; false (nothing written) when none are
    // kept for a node list of this length.
    bool putBack(int flag, const std::vector<Node*>& nodes) const;
    void forget() {
        _ranges.clear();
        _values.clear();
    }
    void forget(int flag) {
        _ranges.erase(flag);
        _values.erase(flag);
    }

private:
    std::map<int, std::pair<double, double>> _ranges;
    std::map<int, std::vector<double>> _values;
};
