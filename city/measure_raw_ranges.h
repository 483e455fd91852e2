#pragma once

#include <map>
#include <utility>

// The raw range (distances in metres, pass counts, PageRank values) of each whole-network measure, as
// it stood when the measure was computed. A measure is computed once and shown again from its stored
// values while its evaluated flag is set, but the raw node fields it read its range from are shared:
// another measure overwrites them (the sums of distances of mini-sum to come and to go, the pass
// counts), and a network file does not keep them. The range shown again is the one kept here; after a
// load nothing is kept and the raw range is unknown.
class MeasureRawRanges {
public:
    // The evaluated flag of the measure `mode` shows again from its stored values when its flag is
    // set, or -1 for a mode whose raw values are never stale (degree counts the edges every time) or
    // that computes every time.
    static int flagOfMode(int mode);
    // The evaluated flag of the whole-network measure that owns the evaluation slot `slot`, or -1.
    static int flagOfSlot(int slot);

    void remember(int flag, double lowest, double highest);
    // False when no range of `flag` is kept.
    bool find(int flag, double& lowest, double& highest) const;
    void forget() { _ranges.clear(); }
    void forget(int flag) { _ranges.erase(flag); }

private:
    std::map<int, std::pair<double, double>> _ranges;
};
