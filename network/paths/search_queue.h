#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "search_heap.h"

// The queue of the searches over a SearchGraph: hands out the reached nodes in (key, node) order,
// smaller key first and equal keys by lower node number, so that a search settles its nodes in a
// fixed order whatever the queue's inner layout.
//
// A search's keys never fall below the last key handed out, and a new key exceeds it by at most the
// largest arc cost. The queue uses that: distances are cut into a ring of buckets of equal width. The
// nodes of the bucket being handed out wait in a short sorted list, those of later buckets in plain
// lists that are sorted when their bucket's turn comes. An improved node is listed again; its earlier
// entry is dropped when met. Should the bucket being handed out grow long (many nodes at one
// distance), its nodes move into a SearchHeap until the bucket is done. With no bucket ring (a network
// whose costs do not suit it), every node waits in the heap.
//
// Key is the distance as the search compares it (the double itself, or its bit pattern).
template <class Key>
class SearchQueue {
public:
    using Entry = typename SearchHeap<Key>::Entry;

    // Ready for node numbers 0 .. size - 1, empty (cheaply when set up alike before). `scale` is the
    // number of buckets per unit of distance and `buckets` the ring size (a power of two that exceeds
    // the largest arc cost times `scale` by at least 4, for distances times `scale` below 2^49), or 0
    // for the heap alone.
    void reset(std::size_t size, double scale, std::size_t buckets) {
        if (size == _key.size() && scale == _scale && buckets == _lists.size()) {
            clear();
            return;
        }
        _lists.clear();
        _lists.resize(buckets);
        _occupied.assign((buckets + 63) / 64, 0);
        _mask = buckets > 0 ? buckets - 1 : 0;
        _scale = scale;
        _heap.reset(size);
        _key.resize(size);
        clear();
    }

    // Empties the queue for a new search.
    void clear() {
        _heap.clear();
        if (_listed > 0) {
            for (std::vector<Entry>& list : _lists) list.clear();
            std::fill(_occupied.begin(), _occupied.end(), 0);
        }
        _listed = 0;
        _now.clear();
        _next = 0;
        _current = 0;
        _heapOnly = _lists.empty();
    }

    // `node`, reached for the first time or at a lower distance than before, waits at `key`
    // (`distance` as a double).
    inline __attribute__((always_inline)) void push(int node, double distance, Key key) {
        _key[static_cast<std::size_t>(node)] = key;
        if (!_heapOnly) {
            const std::uint64_t b = static_cast<std::uint64_t>(distance * _scale);
            if (b > _current) {
                if (b - _current <= _mask) {
                    const std::size_t r = static_cast<std::size_t>(b & _mask);
                    _lists[r].push_back({key, node});
                    _occupied[r >> 6] |= std::uint64_t(1) << (r & 63);
                    ++_listed;
                    return;
                }
                spill();
            } else if (_heap.empty() && insertNow({key, node})) {
                return;
            }
        }
        // The heap holds the current bucket (or everything): the node joins it or moves up in it.
        _heap.pushOrDecrease(node, key);
    }

    // Removes the next node in (key, node) order into `top`; false when no node waits.
    inline __attribute__((always_inline)) bool pop(Entry& top) {
        for (;;) {
            if (!_heap.empty()) {
                top = _heap.pop();
                break;
            }
            if (_next < _now.size()) {
                top = _now[_next++];
                if (_key[static_cast<std::size_t>(top.node)] == top.key) break;
                continue;
            }
            if (_listed == 0) return false;
            nextBucket();
        }
        // No entry of the node that may still be listed is current any more.
        _key[static_cast<std::size_t>(top.node)] = gone();
        return true;
    }

private:
    // The current bucket moves into the heap beyond this many waiting nodes.
    static constexpr std::size_t kShortList = 32;

    static bool before(const Entry& a, const Entry& b) {
        return (a.key < b.key) | ((a.key == b.key) & (a.node < b.node));
    }

    // A key that no entry holds (a NaN, or the bit pattern of one, never equals a distance).
    static Key gone() {
        return std::numeric_limits<Key>::has_quiet_NaN ? std::numeric_limits<Key>::quiet_NaN()
                                                       : std::numeric_limits<Key>::max();
    }

    // Puts `e` in order into the current bucket's list; false when that list is too long (its nodes
    // have moved into the heap instead).
    bool insertNow(const Entry& e) {
        if (_now.size() - _next >= kShortList) {
            for (std::size_t k = _next; k < _now.size(); ++k)
                if (_key[static_cast<std::size_t>(_now[k].node)] == _now[k].key)
                    _heap.pushOrDecrease(_now[k].node, _now[k].key);
            _now.clear();
            _next = 0;
            return false;
        }
        std::size_t k = _now.size();
        _now.push_back(e);
        while (k > _next && before(e, _now[k - 1])) {
            _now[k] = _now[k - 1];
            --k;
        }
        _now[k] = e;
        return true;
    }

    // Makes the next bucket that lists a node the current one: its current entries, sorted, become
    // the current list (or go into the heap when they are many).
    void nextBucket() {
        // The first occupied bucket after the current one, going round the ring.
        std::size_t r = static_cast<std::size_t>((_current + 1) & _mask);
        std::size_t w = r >> 6;
        std::uint64_t bits = _occupied[w] & (~std::uint64_t(0) << (r & 63));
        while (bits == 0) {
            w = w + 1 < _occupied.size() ? w + 1 : 0;
            bits = _occupied[w];
        }
        const std::size_t found = (w << 6) | static_cast<std::size_t>(__builtin_ctzll(bits));
        _current += ((found - static_cast<std::size_t>(_current)) & _mask);
        _occupied[w] &= ~(std::uint64_t(1) << (found & 63));
        std::vector<Entry>& list = _lists[found];
        _listed -= list.size();
        if (list.size() > kShortList) {
            for (const Entry& e : list)
                if (_key[static_cast<std::size_t>(e.node)] == e.key) _heap.pushOrDecrease(e.node, e.key);
            list.clear();
            return;
        }
        // The current list is used up: the bucket's list takes its place and is sorted where it lies
        // (entries that are no longer current are passed over when met).
        _now.clear();
        _now.swap(list);
        _next = 0;
        for (std::size_t i = 1; i < _now.size(); ++i) {
            const Entry e = _now[i];
            std::size_t k = i;
            while (k > 0 && before(e, _now[k - 1])) {
                _now[k] = _now[k - 1];
                --k;
            }
            _now[k] = e;
        }
    }

    // A distance beyond the ring (which the ring's size rules out): every listed node moves into the
    // heap, which serves the rest of this search alone.
    void spill() {
        for (std::size_t k = _next; k < _now.size(); ++k)
            if (_key[static_cast<std::size_t>(_now[k].node)] == _now[k].key)
                _heap.pushOrDecrease(_now[k].node, _now[k].key);
        _now.clear();
        _next = 0;
        for (std::vector<Entry>& list : _lists) {
            for (const Entry& e : list)
                if (_key[static_cast<std::size_t>(e.node)] == e.key) _heap.pushOrDecrease(e.node, e.key);
            list.clear();
        }
        std::fill(_occupied.begin(), _occupied.end(), 0);
        _listed = 0;
        _heapOnly = true;
    }

    SearchHeap<Key> _heap;
    std::vector<std::vector<Entry>> _lists;  // the ring of later buckets
    std::vector<std::uint64_t> _occupied;    // one bit per bucket of the ring: its list is not empty
    std::vector<Entry> _now;                 // the current bucket, sorted from _next on
    std::size_t _next = 0;
    std::vector<Key> _key;  // the key of each node's current entry
    std::size_t _mask = 0;
    std::size_t _listed = 0;     // entries in the ring, current or not
    std::uint64_t _current = 0;  // the bucket being handed out
    double _scale = 0.0;
    bool _heapOnly = true;
};
