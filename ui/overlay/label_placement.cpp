/*
 * Keeps a grid of square cells over the area, each cell listing the indices into _boxes of every
 * reserved or placed box that touches it. add files a box under each cell that cellRange maps it
 * to, and isFree scans only those cells' lists, so a test looks at nearby boxes. place first moves
 * a box inside the area, then tests and files it, so the order of place calls decides which labels
 * win.
 */
#include "label_placement.h"

#include <algorithm>

LabelPlacement::LabelPlacement(const QRect& area, int cellSize)
    : _area(area.isValid() ? area : QRect(0, 0, 1, 1)), _cell(std::max(cellSize, 4)) {
    // Ceiling division: an area 100 wide with 32-pixel cells gives (100+31)/32 = 4 columns, the
    // last one covering pixels 96 to 99.
    _cols = std::max(1, (_area.width() + _cell - 1) / _cell);
    _rows = std::max(1, (_area.height() + _cell - 1) / _cell);
    _cells.resize(std::size_t(_cols) * std::size_t(_rows));
}

void LabelPlacement::cellRange(const QRect& box, int& c0, int& r0, int& c1, int& r1) const {
    // Clamping to the last column and row files the parts of a box past the right or bottom edge
    // in the border cells.
    auto col = [this](int x) { return std::clamp((x - _area.left()) / _cell, 0, _cols - 1); };
    auto row = [this](int y) { return std::clamp((y - _area.top()) / _cell, 0, _rows - 1); };
    // Coordinates left of or above the area divide toward zero: clamp them before dividing.
    c0 = col(std::max(box.left(), _area.left()));
    r0 = row(std::max(box.top(), _area.top()));
    c1 = col(std::max(box.right(), _area.left()));
    r1 = row(std::max(box.bottom(), _area.top()));
}

void LabelPlacement::add(const QRect& box) {
    const std::uint32_t index = std::uint32_t(_boxes.size());
    _boxes.push_back(box);
    int c0, r0, c1, r1;
    cellRange(box, c0, r0, c1, r1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) _cells[std::size_t(r) * _cols + c].push_back(index);
}

void LabelPlacement::reserve(const QRect& box) {
    if (box.isEmpty()) return;
    add(box);
}

bool LabelPlacement::isFree(const QRect& box) const {
    int c0, r0, c1, r1;
    cellRange(box, c0, r0, c1, r1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            for (std::uint32_t i : _cells[std::size_t(r) * _cols + c])
                if (_boxes[i].intersects(box)) return false;
    return true;
}

bool LabelPlacement::isCovered(int x, int y) const {
    return !isFree(QRect(x, y, 1, 1));
}

QRect LabelPlacement::inside(const QRect& box) const {
    if (box.isEmpty() || !box.intersects(_area)) return QRect();
    // Only a box that fits can be shifted, so the moves below never push it past the opposite
    // edge.
    if (box.width() > _area.width() || box.height() > _area.height()) return QRect();
    QRect moved = box;
    if (moved.left() < _area.left()) moved.moveLeft(_area.left());
    if (moved.right() > _area.right()) moved.moveRight(_area.right());
    if (moved.top() < _area.top()) moved.moveTop(_area.top());
    if (moved.bottom() > _area.bottom()) moved.moveBottom(_area.bottom());
    return moved;
}

bool LabelPlacement::place(const QRect& box) {
    if (box.isEmpty()) return false;
    const QRect moved = inside(box);
    if (moved.isEmpty() || !isFree(moved)) {
        ++_hidden;
        return false;
    }
    add(moved);
    _placed.push_back(moved);
    return true;
}

std::vector<bool> placeLabels(const std::vector<QRect>& boxes, const QRect& area) {
    LabelPlacement placement(area);
    std::vector<bool> drawn;
    drawn.reserve(boxes.size());
    for (const QRect& box : boxes) drawn.push_back(placement.place(box));
    return drawn;
}
