#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "eval_mode.h"

// The City's evaluation flags: one per measure, in the order of EvaluatedFlag. A network file gives
// back the list it saved, however long, so an entry may be missing: reading it gives false, and
// setting it first lengthens the list to the usual twelve entries (or to just past the entry).
// Everything else is the plain list of bools.
class EvaluationFlags : public std::vector<bool> {
public:
    using std::vector<bool>::vector;
    EvaluationFlags() = default;
    EvaluationFlags(const std::vector<bool>& flags) : std::vector<bool>(flags) {}
    EvaluationFlags& operator=(const std::vector<bool>& flags) {
        std::vector<bool>::operator=(flags);
        return *this;
    }

    // One entry: reads as a bool, takes a bool.
    class Entry {
    public:
        Entry(EvaluationFlags& flags, std::size_t i) : _flags(flags), _i(i) {}
        operator bool() const { return _flags.get(_i); }
        Entry& operator=(bool on) {
            _flags.set(_i, on);
            return *this;
        }
        Entry& operator=(const Entry& other) { return *this = bool(other); }

    private:
        EvaluationFlags& _flags;
        std::size_t _i;
    };

    bool get(std::size_t i) const { return i < size() && std::vector<bool>::operator[](i); }
    void set(std::size_t i, bool on) {
        if (i >= size()) {
            if (!on) return;
            resize(std::max(i + 1, std::size_t(kEvaluatedFlagCount)), false);
        }
        std::vector<bool>::operator[](i) = on;
    }

    bool operator[](std::size_t i) const { return get(i); }
    Entry operator[](std::size_t i) { return Entry(*this, i); }
};
