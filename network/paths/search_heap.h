#pragma once

#include <cstddef>
#include <vector>

// The priority queue of the searches over a SearchGraph: node numbers keyed by their tentative
// distance, four children per entry, each node at most once (an improvement lowers its key in place
// instead of adding a second entry). Pops in (key, node) order, smaller key first and equal keys by
// lower node number, so that a search settles its nodes in a fixed order.
//
// Key is the distance as the search compares it (a double, or its bit pattern as an unsigned integer).
template <class Key>
class SearchHeap {
public:
    struct Entry {
        Key key;
        int node;
    };

    // Ready for node numbers 0 .. size - 1, empty.
    void reset(std::size_t size) {
        clear();
        if (_slot.size() != size) _slot.assign(size, -1);
    }
    bool empty() const { return _heap.empty(); }
    std::size_t size() const { return _heap.size(); }
    // Whether `node` waits in the heap.
    bool contains(int node) const { return _slot[static_cast<std::size_t>(node)] >= 0; }

    // Adds `node`, which must not be in the heap.
    void push(int node, Key key) {
        _heap.push_back({key, node});
        siftUp(_heap.size() - 1, {key, node});
    }
    // Lowers the key of `node`, which must be in the heap, to `key` (not above its key).
    void decrease(int node, Key key) {
        siftUp(static_cast<std::size_t>(_slot[static_cast<std::size_t>(node)]), {key, node});
    }
    // Adds `node` or lowers its key.
    void pushOrDecrease(int node, Key key) {
        if (contains(node))
            decrease(node, key);
        else
            push(node, key);
    }

    // Removes and returns the first entry in (key, node) order; the heap must not be empty.
    Entry pop() {
        const Entry top = _heap.front();
        _slot[static_cast<std::size_t>(top.node)] = -1;
        const Entry last = _heap.back();
        _heap.pop_back();
        if (!_heap.empty()) siftDown(last);
        return top;
    }

    // Empties the heap; its nodes are no longer in it.
    void clear() {
        for (const Entry& e : _heap) _slot[static_cast<std::size_t>(e.node)] = -1;
        _heap.clear();
    }

private:
    static bool before(const Entry& a, const Entry& b) {
        return a.key < b.key || (a.key == b.key && a.node < b.node);
    }

    // Moves `e` from the hole at `i` toward the root while it comes before the parent.
    void siftUp(std::size_t i, const Entry& e) {
        Entry* h = _heap.data();
        int* slot = _slot.data();
        while (i > 0) {
            const std::size_t p = (i - 1) / 4;
            if (!before(e, h[p])) break;
            h[i] = h[p];
            slot[h[i].node] = static_cast<int>(i);
            i = p;
        }
        h[i] = e;
        slot[e.node] = static_cast<int>(i);
    }

    // Fills the hole at the root with `e` moved down past every child that comes before it.
    void siftDown(const Entry& e) {
        Entry* h = _heap.data();
        int* slot = _slot.data();
        const std::size_t n = _heap.size();
        std::size_t i = 0;
        for (;;) {
            const std::size_t c = 4 * i + 1;
            if (c >= n) break;
            std::size_t best = c;
            const std::size_t end = c + 4 < n ? c + 4 : n;
            for (std::size_t k = c + 1; k < end; ++k)
                if (before(h[k], h[best])) best = k;
            if (!before(h[best], e)) break;
            h[i] = h[best];
            slot[h[i].node] = static_cast<int>(i);
            i = best;
        }
        h[i] = e;
        slot[e.node] = static_cast<int>(i);
    }

    std::vector<Entry> _heap;
    std::vector<int> _slot;  // position of each node in _heap, -1 when not in it
};
