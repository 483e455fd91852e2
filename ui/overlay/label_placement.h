#pragma once

#include <QRect>
#include <cstdint>
#include <vector>

// Places the overlay's labels as boxes in window pixels, so that no two of them overlap: the labels
// are offered in their order of preference, and a box that would overlap one already placed (or a
// reserved area, such as the data text) is left out and counted as hidden. The same rule holds at
// every zoom and window size; spreading the anchors wider leaves room for more of them.
//
// Every label stays inside the area (the view): a box that reaches over its edge is moved inside by the
// least shift, and a box that cannot be moved inside (larger than the area, or wholly outside it) is
// left out and counted as hidden, as one that would overlap is. Boxes are kept in a grid of square
// cells over the area, so that each test looks only at the boxes near it; reserved boxes may reach
// outside the area (they are filed in the border cells).
class LabelPlacement {
public:
    explicit LabelPlacement(const QRect& area, int cellSize = 32);

    // Space that labels must not cover (fixed texts of the overlay); not counted.
    void reserve(const QRect& box);
    // Whether a box would overlap nothing placed or reserved so far.
    bool isFree(const QRect& box) const;
    // Whether the point lies in a box placed or reserved so far: a label anchored there cannot fit.
    bool isCovered(int x, int y) const;
    // The box moved inside the area by the least shift; an empty box when it does not fit or lies
    // wholly outside the area.
    QRect inside(const QRect& box) const;
    // Places the box, moved inside the area, when it is free there and returns true (placed().back() is
    // the box as placed); otherwise counts it as hidden and returns false. An empty box is neither
    // placed nor counted.
    bool place(const QRect& box);
    // Counts a label as hidden without testing it (its anchor is covered already).
    void hide() { ++_hidden; }

    int placedCount() const { return int(_placed.size()); }
    int hiddenCount() const { return _hidden; }
    // The placed boxes (moved inside the area), in the order they were placed.
    const std::vector<QRect>& placed() const { return _placed; }

private:
    void cellRange(const QRect& box, int& c0, int& r0, int& c1, int& r1) const;
    void add(const QRect& box);

    QRect _area;
    int _cell;
    int _cols;
    int _rows;
    std::vector<QRect> _boxes;  // placed and reserved
    std::vector<std::vector<std::uint32_t>> _cells;
    std::vector<QRect> _placed;
    int _hidden = 0;
};

// Places `boxes` in their order in `area`; true for each box drawn (moved inside the area).
std::vector<bool> placeLabels(const std::vector<QRect>& boxes, const QRect& area);
