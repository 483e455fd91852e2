#include "point_index.h"

#include <cmath>
#include <cstring>

namespace {
// Larger than the 1e-6 merge tolerance, so a query looks into one cell per axis most of the time.
constexpr double kCellSize = 1e-5;
constexpr double kMergeTolerance = 1e-6;
}  // namespace

std::int64_t gridCell(double v, double cellSize) {
    constexpr double kLimit = 4611686018427387904.0;  // 2^62
    const double c = std::floor(v / cellSize);
    if (std::isnan(c)) return 0;
    const double a = std::fabs(c);
    if (a < kLimit) return static_cast<std::int64_t>(c);
    // Beyond 2^62 cells neighbouring doubles lie cells apart: number the doubles themselves (their bit
    // patterns are consecutive), so that distinct points keep distinct cells instead of all sharing
    // one, and the cells between two nearby points stay few. The numbers stay below 2^63 (infinity
    // included) and continue the order of the plain cell numbers.
    std::uint64_t bits, base;
    std::memcpy(&bits, &a, sizeof bits);
    std::memcpy(&base, &kLimit, sizeof base);
    const std::int64_t rank = static_cast<std::int64_t>(kLimit) + static_cast<std::int64_t>(bits - base);
    return c < 0.0 ? -rank : rank;
}

std::size_t PointIndex::CellHash::operator()(const Cell& c) const {
    std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (h >> 31));
}

void PointIndex::reserve(std::size_t count) {
    _entries.reserve(count);
    _heads.reserve(count);
}

Node* PointIndex::find(const Point3d& p) const {
    // A margin of twice the tolerance keeps rounding at cell borders from hiding a neighbour.
    const double m = 2.0 * kMergeTolerance;
    const std::int64_t x0 = gridCell(p.x - m, kCellSize), x1 = gridCell(p.x + m, kCellSize);
    const std::int64_t y0 = gridCell(p.y - m, kCellSize), y1 = gridCell(p.y + m, kCellSize);
    const std::int64_t z0 = gridCell(p.z - m, kCellSize), z1 = gridCell(p.z + m, kCellSize);
    std::int32_t best = -1;
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t z = z0; z <= z1; ++z) {
                auto it = _heads.find(Cell{x, y, z});
                if (it == _heads.end()) continue;
                for (std::int32_t i = it->second; i >= 0; i = _entries[i].next)
                    if ((best < 0 || i < best) && pointNear(_entries[i].point, p)) best = i;
            }
    return best < 0 ? nullptr : _entries[best].node;
}

void PointIndex::insert(const Point3d& p, Node* node) {
    Cell c{gridCell(p.x, kCellSize), gridCell(p.y, kCellSize), gridCell(p.z, kCellSize)};
    const auto index = static_cast<std::int32_t>(_entries.size());
    auto [it, fresh] = _heads.emplace(c, index);
    _entries.push_back({p, node, fresh ? -1 : it->second});
    if (!fresh) it->second = index;
}
