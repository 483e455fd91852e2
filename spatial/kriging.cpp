#include "kriging.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <sys/mman.h>

#include "grid_limits.h"
#include "origin_runner.h"
#include "progress.h"

namespace {

constexpr double kPivotLimit = 1e-7;
// Memory for the packed system matrix of one run.
constexpr std::int64_t kMatrixBudgetBytes = std::int64_t(512) << 20;
// Columns of one panel of the factorisation; rows of the trailing matrix handed to a thread at once;
// columns of the packed panel kept in cache together.
constexpr std::int64_t kPanel = 64;
constexpr std::int64_t kTrailRows = 32;
constexpr std::int64_t kTrailColumns = 256;
// Matrices from this size are laid on huge pages.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Rows of the covariance matrix computed together.
constexpr std::int64_t kFillRows = 64;
// Grid points solved together (columns of one block of right-hand sides).
constexpr std::size_t kPointBlock = 64;
// Rows of B kept in cache together while solving.
constexpr std::int64_t kSolveBand = 32;

Point3d position(const KrigingPoint& p) {
    return {p.x, p.y, p.z};
}

// The progress of one run over its phases (the covariances, the factorisation, the solves), each
// weighted by its arithmetic. Workers on any thread add the work they finish; the run's progress only
// moves forward.
class RunWork {
public:
    RunWork(Progress* progress, std::atomic<double>& shown) : _progress(progress), _shown(shown) {}

    // The next phase: `units` of work that take `share` of the run (after the earlier phases' shares).
    void beginPhase(double units, double share) {
        _base += _share;
        _share = share;
        _units = std::max(1.0, units);
        _done.store(0.0, std::memory_order_relaxed);
        publish(_base);
    }
    // Adds finished work; false once a stop was requested.
    bool done(double units) {
        double d = _done.load(std::memory_order_relaxed);
        while (!_done.compare_exchange_weak(d, d + units, std::memory_order_relaxed)) {
        }
        publish(_base + _share * std::min(1.0, (d + units) / _units));
        return !stopped();
    }
    bool stopped() const { return stopRequested(_progress); }

private:
    void publish(double fraction) {
        double shown = _shown.load(std::memory_order_relaxed);
        while (fraction > shown)
            if (_shown.compare_exchange_weak(shown, fraction, std::memory_order_relaxed)) {
                setProgress(_progress, 100.0 * fraction);
                return;
            }
    }

    Progress* _progress;
    std::atomic<double>& _shown;
    std::atomic<double> _done{0.0};
    double _base = 0.0, _share = 0.0, _units = 1.0;
};

// Runs fn(t, worker) for t = 0 .. count - 1 on up to `threads` threads; worker (0 .. threads - 1)
// names the thread, for storage of its own.
template <typename Fn>
void parallelFor(std::int64_t count, int threads, Fn fn) {
    threads = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, count)));
    if (threads <= 1) {
        for (std::int64_t t = 0; t < count; ++t) fn(t, 0);
        return;
    }
    std::atomic<std::int64_t> next{0};
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads));
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&, k]() {
            for (std::int64_t t = next.fetch_add(1); t < count; t = next.fetch_add(1)) fn(t, k);
        });
    for (std::thread& th : pool) th.join();
}

// Covariances of rows i0 .. i1 - 1 of the system with the samples before them.
void fillCovarianceRows(const std::vector<KrigingPoint>& samples, double range, SymmetricMatrix& A,
                        std::int64_t i0, std::int64_t i1) {
    for (std::int64_t i = i0; i < i1; ++i) {
        const Point3d pi = position(samples[static_cast<std::size_t>(i - 1)]);
        double* row = A.row(i);
        for (std::int64_t j = 1; j <= i; ++j)
            row[j] = exponentialCovariance(pi, position(samples[static_cast<std::size_t>(j - 1)]), range);
    }
}

// The matrix of the system: covariances between the samples, then the constraint rows.
void fillCovarianceMatrix(const std::vector<KrigingPoint>& samples, double range, SymmetricMatrix& A) {
    fillCovarianceRows(samples, range, A, 1, static_cast<std::int64_t>(samples.size()) + 1);
}

void fillOkMatrix(std::int64_t n, SymmetricMatrix& A) {
    double* row = A.row(n + 1);
    for (std::int64_t j = 1; j <= n; ++j) row[j] = 1.0;
    row[n + 1] = 0.0;
}

void fillKtMatrix(const std::vector<KrigingPoint>& samples, const std::vector<DriftFunction>& drifts,
                  SymmetricMatrix& A) {
    const std::int64_t n = static_cast<std::int64_t>(samples.size());
    const std::int64_t m = static_cast<std::int64_t>(drifts.size());
    for (std::int64_t k = 1; k <= m; ++k) {
        double* row = A.row(n + k);
        for (std::int64_t j = 1; j <= n; ++j) row[j] = drifts[static_cast<std::size_t>(k - 1)](position(samples[static_cast<std::size_t>(j - 1)]));
        for (std::int64_t j = n + 1; j <= n + k; ++j) row[j] = 0.0;
    }
}

// The factorisation is right-looking in panels of kPanel columns, with the arithmetic of gaussSolver's
// elimination: element (i, j), j <= i, ends as a_ij - f_i1 a_j1 - ... - f_i,j-1 a_j,j-1, subtracted in
// that order, with f_ik = a_ik / a_kk (a_jk and a_ik final). A panel's columns are finished first,
// then every later element loses the panel's terms in one pass over tiles of the trailing matrix that
// stay in cache: each element still sees its terms in the order k = 1, 2, ..., so the result is the
// one gaussSolver computes, whatever the tiles and threads.
using Vec4 = double __attribute__((vector_size(32)));

// For R rows q and eight columns c: out[q][c] -= f[q][k] * panel[k * stride + c] for k = 0 .. p - 1,
// in that order, each element loaded and stored once.
template <int R>
inline void updateTile(double* const* out, const double* const* f, const double* panel, std::int64_t stride,
                       std::int64_t p) {
    Vec4 acc[R][2];
#pragma GCC unroll 4
    for (int q = 0; q < R; ++q) {
        std::memcpy(&acc[q][0], out[q], sizeof(Vec4));
        std::memcpy(&acc[q][1], out[q] + 4, sizeof(Vec4));
    }
    for (std::int64_t k = 0; k < p; ++k) {
        const double* a = panel + k * stride;
        Vec4 a0, a1;
        std::memcpy(&a0, a, sizeof a0);
        std::memcpy(&a1, a + 4, sizeof a1);
#pragma GCC unroll 4
        for (int q = 0; q < R; ++q) {
            const double fk = f[q][k];
            const Vec4 fv = {fk, fk, fk, fk};
            acc[q][0] -= fv * a0;
            acc[q][1] -= fv * a1;
        }
    }
#pragma GCC unroll 4
    for (int q = 0; q < R; ++q) {
        std::memcpy(out[q], &acc[q][0], sizeof(Vec4));
        std::memcpy(out[q] + 4, &acc[q][1], sizeof(Vec4));
    }
}

// The trailing update of one panel on trailing rows r0 .. r1 - 1 (row t + r of the system, t the first
// row after the panel): element (t + r, t + c), c <= r, loses F[r * p + k] * panel[k * stride + c] for
// k = 0 .. p - 1. Columns are taken in chunks of kTrailColumns, so that a chunk of the panel stays in
// cache for all the rows.
// Compiled for AVX2 as well (no fused multiply-add: the same results).
__attribute__((target_clones("avx2", "default"))) void updateTrailingRows(
    SymmetricMatrix& A, std::int64_t t, std::int64_t r0, std::int64_t r1, const double* F,
    const double* panel, std::int64_t stride, std::int64_t p) {
    for (std::int64_t c0 = 0; c0 < r1; c0 += kTrailColumns) {
        const std::int64_t c1 = std::min(r1, c0 + kTrailColumns);
        for (std::int64_t r = std::max(r0, c0); r < r1;) {
            const int rows = static_cast<int>(std::min<std::int64_t>(4, r1 - r));
            double* out[4];
            const double* f[4];
            for (int q = 0; q < rows; ++q) {
                out[q] = A.row(t + r + q) + t;
                f[q] = F + (r + q) * p;
            }
            // Columns that every row of the group has (c <= r), eight at a time ...
            const std::int64_t full = std::min(c1, r + 1);
            std::int64_t c = c0;
            for (; c + 8 <= full; c += 8) {
                double* at[4];
                for (int q = 0; q < rows; ++q) at[q] = out[q] + c;
                const double* pc = panel + c;
                switch (rows) {
                    case 4:
                        updateTile<4>(at, f, pc, stride, p);
                        break;
                    case 3:
                        updateTile<3>(at, f, pc, stride, p);
                        break;
                    case 2:
                        updateTile<2>(at, f, pc, stride, p);
                        break;
                    default:
                        updateTile<1>(at, f, pc, stride, p);
                        break;
                }
            }
            // ... then the rest of each row's columns in the chunk, one by one.
            for (int q = 0; q < rows; ++q)
                for (std::int64_t cc = c; cc < std::min(c1, r + q + 1); ++cc) {
                    double s = out[q][cc];
                    for (std::int64_t k = 0; k < p; ++k) s -= f[q][k] * panel[k * stride + cc];
                    out[q][cc] = s;
                }
            r += rows;
        }
    }
}

// The panel's columns k0 .. k1 - 1 of the R trailing rows r .. r + R - 1 (row k1 + r of the system):
// each element loses the terms of the panel's earlier columns, in order, and gives its multiplier
// (into F, p to a row) and its place in the panel packed by column (m to a column). The R rows run as
// independent chains side by side.
template <int R>
void panelColumns(SymmetricMatrix& A, std::int64_t k0, std::int64_t k1, std::int64_t r, double* F,
                  double* panel, std::int64_t m) {
    const std::int64_t p = k1 - k0;
    double* ri[R];
    double* fr[R];
    for (int q = 0; q < R; ++q) {
        ri[q] = A.row(k1 + r + q);
        fr[q] = F + (r + q) * p - k0;  // fr[q][k] for k = k0 .. k1 - 1
    }
    for (std::int64_t j = k0; j < k1; ++j) {
        const double* rj = A.row(j);
        double s[R];
#pragma GCC unroll 4
        for (int q = 0; q < R; ++q) s[q] = ri[q][j];
        for (std::int64_t k = k0; k < j; ++k) {
            const double a = rj[k];
#pragma GCC unroll 4
            for (int q = 0; q < R; ++q) s[q] -= fr[q][k] * a;
        }
        const double d = rj[j];
        for (int q = 0; q < R; ++q) {
            ri[q][j] = s[q];
            fr[q][j] = s[q] / d;
            panel[(j - k0) * m + r + q] = s[q];
        }
    }
}

// Factorises a stabilised system in place (see above). Returns gaussSolver's status (0 or the first
// small pivot); stopped is set when a stop was requested (the matrix is then incomplete). Work is
// counted in multiply-subtract steps (factorWork gives the total).
int factorSystem(SymmetricMatrix& A, int threads, RunWork& work, bool& stopped) {
    stopped = false;
    const std::int64_t n = A.size();
    if (n < 2) return 0;
    std::vector<double> F, panel;
    for (std::int64_t k0 = 1; k0 <= n; k0 += kPanel) {
        const std::int64_t k1 = std::min(n + 1, k0 + kPanel);  // the panel's columns k0 .. k1 - 1
        const std::int64_t p = k1 - k0;
        const std::int64_t m = n + 1 - k1;  // rows after the panel
        // The panel's own rows, in order.
        std::vector<double> f(static_cast<std::size_t>(p));
        for (std::int64_t i = k0; i < k1; ++i) {
            double* ri = A.row(i);
            for (std::int64_t j = k0; j <= i; ++j) {
                const double* rj = A.row(j);
                double s = ri[j];
                for (std::int64_t k = k0; k < j; ++k) s -= f[static_cast<std::size_t>(k - k0)] * rj[k];
                ri[j] = s;
                if (j < i) f[static_cast<std::size_t>(j - k0)] = s / rj[j];
            }
        }
        // The pivots of the panel, in order: the first small one ends the factorisation.
        for (std::int64_t k = k0; k < k1; ++k)
            if (std::abs(A(k, k)) < kPivotLimit) return static_cast<int>(k);
        if (m == 0) break;
        const int used = double(m) * double(m) * double(p) > 4e6 ? threads : 1;

        // The panel's columns of the later rows, their multipliers F and the panel packed by column.
        F.resize(static_cast<std::size_t>(m * p));
        panel.resize(static_cast<std::size_t>(m * p));
        const std::int64_t chunks = (m + kTrailRows - 1) / kTrailRows;
        parallelFor(chunks, used, [&](std::int64_t chunk, int) {
            if (work.stopped()) return;
            const std::int64_t r0 = chunk * kTrailRows, r1 = std::min(m, r0 + kTrailRows);
            for (std::int64_t r = r0; r < r1; r += 4) {
                switch (std::min<std::int64_t>(4, r1 - r)) {
                    case 4:
                        panelColumns<4>(A, k0, k1, r, F.data(), panel.data(), m);
                        break;
                    case 3:
                        panelColumns<3>(A, k0, k1, r, F.data(), panel.data(), m);
                        break;
                    case 2:
                        panelColumns<2>(A, k0, k1, r, F.data(), panel.data(), m);
                        break;
                    default:
                        panelColumns<1>(A, k0, k1, r, F.data(), panel.data(), m);
                        break;
                }
            }
            work.done(double(r1 - r0) * double(p * p) / 2.0);
        });
        if (work.stopped()) return stopped = true, 0;

        // The trailing matrix, in blocks of rows from the last (the longest) up.
        parallelFor(chunks, used, [&](std::int64_t item, int) {
            if (work.stopped()) return;
            const std::int64_t r1 = m - item * kTrailRows;
            const std::int64_t r0 = std::max<std::int64_t>(0, r1 - kTrailRows);
            updateTrailingRows(A, k1, r0, r1, F.data(), panel.data(), m, p);
            // Columns 0 .. r for row r.
            work.done(double(r1 - r0) * double(r0 + r1 + 1) / 2.0 * double(p));
        });
        if (work.stopped()) return stopped = true, 0;
    }
    return 0;
}

// The multiply-subtract steps factorSystem counts for a system of size n.
double factorWork(std::int64_t n) {
    double total = 0.0;
    for (std::int64_t k0 = 1; k0 <= n; k0 += kPanel) {
        const std::int64_t k1 = std::min(n + 1, k0 + kPanel);
        const double p = double(k1 - k0), m = double(n + 1 - k1);
        total += m * p * p / 2.0 + m * (m + 1.0) / 2.0 * p;
    }
    return total;
}

// Solves the factorised system for a block of right-hand sides: B holds kPointBlock columns per row
// (row i at B + (i - 1) * kPointBlock; unused columns are solved along) and becomes the solutions. Per
// column the arithmetic is that of gaussSolver: forward elimination subtracting f_ik b_k
// (f_ik = a_ik / a_kk) from b_i in the order k = 1, 2, ..., then back substitution subtracting a_ji x_j
// from b_i in the order j = n, n - 1, .... Rows are taken in bands, so that a band of B stays in cache
// while the rows before (or after) it stream past once per band; the order of the subtractions on each
// element stays the same. Two different rows of a block never overlap. The work of each band (its rows
// times the rows it meets, times `points`: n (n + 1) points over the whole solve) is added to `work`;
// false when a stop was requested (B is then incomplete).
inline void subtractRow(double* __restrict__ target, double f, const double* __restrict__ source) {
    for (std::size_t c = 0; c < kPointBlock; ++c) target[c] -= f * source[c];
}

// Four subtractions t -= f[q] * s_q (q = 0 .. 3, in this order) on one or two target rows, each target
// element loaded and stored once.
inline void subtractFour(double* __restrict__ t0, double* __restrict__ t1, const double* __restrict__ s0,
                         const double* __restrict__ s1, const double* __restrict__ s2,
                         const double* __restrict__ s3, const double* f0, const double* f1) {
    const double a0 = f0[0], a1 = f0[1], a2 = f0[2], a3 = f0[3];
    if (!t1) {
        for (std::size_t c = 0; c < kPointBlock; ++c) {
            double u = t0[c];
            u -= a0 * s0[c];
            u -= a1 * s1[c];
            u -= a2 * s2[c];
            u -= a3 * s3[c];
            t0[c] = u;
        }
        return;
    }
    const double b0 = f1[0], b1 = f1[1], b2 = f1[2], b3 = f1[3];
    for (std::size_t c = 0; c < kPointBlock; ++c) {
        const double x0 = s0[c], x1 = s1[c], x2 = s2[c], x3 = s3[c];
        double u = t0[c];
        u -= a0 * x0;
        u -= a1 * x1;
        u -= a2 * x2;
        u -= a3 * x3;
        t0[c] = u;
        double v = t1[c];
        v -= b0 * x0;
        v -= b1 * x1;
        v -= b2 * x2;
        v -= b3 * x3;
        t1[c] = v;
    }
}

// Compiled for AVX2 as well, chosen at load time where the processor has it: wider vectors, the same
// operations (no fused multiply-add), so the same results.
__attribute__((target_clones("avx2", "default"))) bool solveBlock(const SymmetricMatrix& A, double* B,
                                                                  RunWork& work, double points) {
    constexpr std::size_t width = kPointBlock;
    const std::int64_t n = A.size();
    auto rowOf = [&](std::int64_t i) { return B + static_cast<std::size_t>(i - 1) * width; };
    auto subtract = [](double* target, double f, const double* source) { subtractRow(target, f, source); };
    std::vector<double> diagonal(static_cast<std::size_t>(n) + 1);
    for (std::int64_t k = 1; k <= n; ++k) diagonal[static_cast<std::size_t>(k)] = A.row(k)[k];

    for (std::int64_t i0 = 1; i0 <= n; i0 += kSolveBand) {
        const std::int64_t i1 = std::min(n + 1, i0 + kSolveBand);  // rows i0 .. i1 - 1
        // The rows before the band, four at a time on two band rows at a time.
        for (std::int64_t i = i0; i < i1; i += 2) {
            const bool pair = i + 1 < i1;
            double* t0 = rowOf(i);
            double* t1 = pair ? rowOf(i + 1) : nullptr;
            const double* a0 = A.row(i);
            const double* a1 = pair ? A.row(i + 1) : nullptr;
            std::int64_t k = 1;
            for (; k + 3 < i0; k += 4) {
                double f0[4], f1[4] = {0, 0, 0, 0};
                for (int q = 0; q < 4; ++q) {
                    const double d = diagonal[static_cast<std::size_t>(k + q)];
                    f0[q] = a0[k + q] / d;
                    if (pair) f1[q] = a1[k + q] / d;
                }
                subtractFour(t0, t1, rowOf(k), rowOf(k + 1), rowOf(k + 2), rowOf(k + 3), f0, f1);
            }
            for (; k < i0; ++k) {
                const double d = diagonal[static_cast<std::size_t>(k)];
                subtract(t0, a0[k] / d, rowOf(k));
                if (pair) subtract(t1, a1[k] / d, rowOf(k));
            }
        }
        for (std::int64_t i = i0 + 1; i < i1; ++i) {
            const double* ri = A.row(i);
            for (std::int64_t k = i0; k < i; ++k)
                subtract(rowOf(i), ri[k] / diagonal[static_cast<std::size_t>(k)], rowOf(k));
        }
        if (!work.done(double(i1 - i0) * double(i0) * points)) return false;
    }
    const std::int64_t bands = (n + kSolveBand - 1) / kSolveBand;
    for (std::int64_t band = bands - 1; band >= 0; --band) {
        const std::int64_t i0 = band * kSolveBand + 1;
        const std::int64_t i1 = std::min(n + 1, i0 + kSolveBand);
        // The rows after the band, four at a time (last first) on two band rows at a time.
        for (std::int64_t i = i0; i < i1; i += 2) {
            const bool pair = i + 1 < i1;
            double* t0 = rowOf(i);
            double* t1 = pair ? rowOf(i + 1) : nullptr;
            std::int64_t j = n;
            for (; j - 3 >= i1; j -= 4) {
                double f0[4], f1[4] = {0, 0, 0, 0};
                for (int q = 0; q < 4; ++q) {
                    const double* rj = A.row(j - q);
                    f0[q] = rj[i];
                    if (pair) f1[q] = rj[i + 1];
                }
                subtractFour(t0, t1, rowOf(j), rowOf(j - 1), rowOf(j - 2), rowOf(j - 3), f0, f1);
            }
            for (; j >= i1; --j) {
                const double* rj = A.row(j);
                subtract(t0, rj[i], rowOf(j));
                if (pair) subtract(t1, rj[i + 1], rowOf(j));
            }
        }
        for (std::int64_t j = i1 - 1; j >= i0; --j) {
            double* xj = rowOf(j);
            const double d = diagonal[static_cast<std::size_t>(j)];
            for (std::size_t c = 0; c < width; ++c) xj[c] /= d;
            const double* rj = A.row(j);
            for (std::int64_t i = i0; i < j; ++i) subtract(rowOf(i), rj[i], xj);
        }
        if (!work.done(double(i1 - i0) * double(n + 1 - i0) * points)) return false;
    }
    return true;
}

void reportEmpty(const char* where) {
    std::fprintf(stderr, "%s: Empty neighborhood. No kriging to be done. \n", where);
}

bool tooLarge(const char* where, std::size_t n) {
    if (static_cast<std::int64_t>(n) <= Kriging::sampleLimit()) return false;
    std::fprintf(stderr, "%s: %zu samples do not fit in memory (at most %lld)\n", where, n,
                 static_cast<long long>(Kriging::sampleLimit()));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void SymmetricMatrix::Release::operator()(double* p) const {
    std::free(p);
}

void SymmetricMatrix::allocate(std::int64_t n) {
    if (n == _n && _data) return;
    _data.reset();
    _n = std::max<std::int64_t>(0, n);
    const std::size_t bytes =
        static_cast<std::size_t>(std::max<std::int64_t>(1, elementCount(_n))) * sizeof(double);
    void* p;
    if (bytes < kHugePage) {
        p = std::malloc(bytes);
    } else {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        p = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
        if (p) madvise(p, rounded, MADV_HUGEPAGE);
#endif
    }
    if (!p) {
        _n = 0;
        throw std::bad_alloc();
    }
    _data.reset(static_cast<double*>(p));
}

void SymmetricMatrix::resize(std::int64_t n) {
    if (n == _n && _data) return;
    allocate(n);
    std::fill_n(_data.get(), static_cast<std::size_t>(elementCount(_n)), 0.0);
}

void KrigingVector::resize(std::int64_t n) {
    if (n == size()) return;
    _data.assign(static_cast<std::size_t>(std::max<std::int64_t>(0, n)), 0.0);
}

double exponentialCovariance(const Point3d& p, const Point3d& q, double range) {
    const double h = (p - q).length();
    return std::exp(-3.0 * h / (10.0 * range));
}

void buildCovarianceSystem(const std::vector<KrigingPoint>& samples, const Point3d& x0, double range,
                           SymmetricMatrix& A, KrigingVector& b) {
    fillCovarianceMatrix(samples, range, A);
    for (std::size_t i = 0; i < samples.size(); ++i)
        b(static_cast<std::int64_t>(i) + 1) = exponentialCovariance(position(samples[i]), x0, range);
}

void okConstraints(std::int64_t n, SymmetricMatrix& A, KrigingVector& b) {
    fillOkMatrix(n, A);
    b(n + 1) = 1.0;
}

void ktConstraints(const std::vector<KrigingPoint>& samples, const Point3d& x0,
                   const std::vector<DriftFunction>& drifts, SymmetricMatrix& A, KrigingVector& b) {
    fillKtMatrix(samples, drifts, A);
    const std::int64_t n = static_cast<std::int64_t>(samples.size());
    for (std::size_t k = 0; k < drifts.size(); ++k) b(n + static_cast<std::int64_t>(k) + 1) = drifts[k](x0);
}

void stabilizeDiagonal(SymmetricMatrix& A) {
    const std::int64_t n = A.size();
    if (n < 2) return;
    double trace = 0.0;
    for (std::int64_t i = 1; i <= n; ++i) trace += A(i, i);
    const double epsilon = std::min(trace / (1000.0 * double(n)), 1e-4);
    for (std::int64_t i = 1; i <= n; ++i)
        if (A(i, i) != 0.0) A(i, i) += epsilon;
}

int gaussSolver(std::int64_t n, SymmetricMatrix& A, KrigingVector& b, KrigingVector& x) {
    if (n < 1) {
        std::fprintf(stderr, "gaussSolver: Warning: No equation in the system\n");
        return -1;
    }
    if (n == 1) {
        x(1) = b(1) / A(1, 1);
        return 0;
    }
    for (std::int64_t k = 1; k < n; ++k) {
        const double pivot = A(k, k);
        if (std::abs(pivot) < kPivotLimit) return static_cast<int>(k);
        for (std::int64_t i = k + 1; i <= n; ++i) {
            double* ri = A.row(i);
            const double f = ri[k] / pivot;
            for (std::int64_t j = k + 1; j <= i; ++j) ri[j] -= f * A(j, k);
            b(i) -= f * b(k);
        }
    }
    if (std::abs(A(n, n)) < kPivotLimit) return static_cast<int>(n);
    for (std::int64_t j = n; j >= 1; --j) {
        const double* rj = A.row(j);
        x(j) = b(j) / rj[j];
        for (std::int64_t i = 1; i < j; ++i) b(i) -= rj[i] * x(j);
    }
    return 0;
}

int solveKrigingSystem(SymmetricMatrix& A, const KrigingVector& b, KrigingVector& w) {
    KrigingVector copy = b;
    stabilizeDiagonal(A);
    return gaussSolver(A.size(), A, copy, w);
}

int krigingWeightsSK(const Point3d& x0, const std::vector<KrigingPoint>& samples, double range,
                     KrigingVector& w) {
    if (samples.empty()) return reportEmpty(__func__), kKrigingEmpty;
    if (tooLarge(__func__, samples.size())) return kKrigingTooLarge;
    const std::int64_t n = static_cast<std::int64_t>(samples.size());
    SymmetricMatrix A;
    A.resize(n);
    KrigingVector b;
    b.resize(n);
    buildCovarianceSystem(samples, x0, range, A, b);
    w.resize(n);
    return solveKrigingSystem(A, b, w);
}

int krigingWeightsOK(const Point3d& x0, const std::vector<KrigingPoint>& samples, double range,
                     KrigingVector& w) {
    if (samples.empty()) return reportEmpty(__func__), kKrigingEmpty;
    if (tooLarge(__func__, samples.size())) return kKrigingTooLarge;
    const std::int64_t n = static_cast<std::int64_t>(samples.size());
    SymmetricMatrix A;
    A.resize(n + 1);
    KrigingVector b;
    b.resize(n + 1);
    buildCovarianceSystem(samples, x0, range, A, b);
    okConstraints(n, A, b);
    w.resize(n + 1);
    return solveKrigingSystem(A, b, w);
}

int krigingWeightsKT(const Point3d& x0, const std::vector<KrigingPoint>& samples, double range,
                     const std::vector<DriftFunction>& drifts, KrigingVector& w) {
    if (samples.empty()) return reportEmpty(__func__), kKrigingEmpty;
    if (tooLarge(__func__, samples.size())) return kKrigingTooLarge;
    const std::int64_t n = static_cast<std::int64_t>(samples.size());
    const std::int64_t size = n + static_cast<std::int64_t>(drifts.size());
    SymmetricMatrix A;
    A.resize(size);
    KrigingVector b;
    b.resize(size);
    buildCovarianceSystem(samples, x0, range, A, b);
    ktConstraints(samples, x0, drifts, A, b);
    w.resize(size);
    return solveKrigingSystem(A, b, w);
}

// ---------------------------------------------------------------------------------------------

Kriging::Kriging() = default;
Kriging::~Kriging() = default;

std::int64_t Kriging::sampleLimit() {
    // The system has a row more than samples (ordinary kriging's Lagrange row).
    static const std::int64_t limit = [] {
        const std::int64_t elements = kMatrixBudgetBytes / std::int64_t(sizeof(double));
        std::int64_t n = static_cast<std::int64_t>(std::sqrt(2.0 * double(elements)));
        while (n > 0 && SymmetricMatrix::elementCount(n + 1) > elements) --n;
        return n;
    }();
    return limit;
}

void Kriging::setupGrid(const gmtl::AABoxd& box, double unit, double range) {
    _cov_range = range;
    _unit = unit;
    _grid.clear();
    _nx = _nz = 0;
    _ny = 1;
    if (!gridPointCounts(box, unit, _nx, _nz)) {
        std::printf("Kriging::setupGrid: no grid over this box with unit %g\n", unit);
        _ny = 0;
        return;
    }
    const Point3d& lo = box.getMin();
    _grid.reserve(static_cast<std::size_t>(_nx) * static_cast<std::size_t>(_nz));
    for (int i = 0; i < _ny; ++i)
        for (int j = 0; j < _nz; ++j)
            for (int k = 0; k < _nx; ++k) {
                KrigingPoint p;
                p.x = k * unit + lo.x;
                p.y = i * unit + lo.y;
                p.z = j * unit + lo.z;
                _grid.push_back(p);
            }
}

void Kriging::addData(const Point3d& p, double value) {
    if (_estimated) {
        std::vector<KrigingPoint>().swap(_voisin);
        _run_progress = 0.0;
        _estimated = false;
        _skipped_samples = 0;
        for (KrigingPoint& g : _grid) g.value = 0.0;
    }
    if (!p.isFinite() || !std::isfinite(value)) {
        ++_skipped_samples;
        return;
    }
    KrigingPoint s;
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
    s.value = value;
    _voisin.push_back(s);
}

std::vector<KrigingPoint> Kriging::samplesInUse() const {
    const std::size_t limit = static_cast<std::size_t>(sampleLimit());
    if (_voisin.size() <= limit) return _voisin;
    std::vector<KrigingPoint> used;
    used.reserve(limit);
    for (std::size_t k = 0; k < limit; ++k) used.push_back(_voisin[k * _voisin.size() / limit]);
    return used;
}

double Kriging::estimate(const Point3d& x0, int type) {
    _kriging_type = type;
    KrigingVector w;
    int status;
    switch (type) {
        case 0:
            status = krigingWeightsSK(x0, _voisin, _cov_range, w);
            break;
        case 1:
            status = krigingWeightsOK(x0, _voisin, _cov_range, w);
            break;
        case 2:
            status = krigingWeightsKT(x0, _voisin, _cov_range, _drift_functions, w);
            break;
        default:
            return 0.0;
    }
    // A failed solve leaves no weights: the estimate is 0.
    if (status != 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < _voisin.size(); ++i) sum += w(static_cast<std::int64_t>(i) + 1) * _voisin[i].value;
    return sum;
}

bool Kriging::run(int type, Progress* progress) {
    _run_progress = 0.0;
    _kriging_type = type;
    _last_status = 0;
    _used_samples = 0;
    auto finish = [this](bool done) {
        _estimated = true;
        _run_progress = 1.0;
        return done;
    };
    std::vector<std::size_t> targets;
    targets.reserve(_grid.size());
    for (std::size_t k = 0; k < _grid.size(); ++k)
        if (_grid[k].y != -1.0) targets.push_back(k);
    auto zeroAll = [&]() {
        for (std::size_t k : targets) _grid[k].value = 0.0;
    };

    if (type < 0 || type > 2) return zeroAll(), finish(true);
    if (_skipped_samples > 0)
        std::printf("kriging: %zu sample(s) without a finite position or value left out\n", _skipped_samples);
    const std::vector<KrigingPoint> samples = samplesInUse();
    if (samples.size() < _voisin.size())
        std::printf("kriging: %zu of %zu samples used; more do not fit in memory\n", samples.size(),
                    _voisin.size());
    _used_samples = samples.size();
    if (samples.empty()) {
        if (!targets.empty()) reportEmpty("Kriging::run");
        _last_status = kKrigingEmpty;
        return zeroAll(), finish(true);
    }
    const std::vector<DriftFunction> noDrift;
    const std::vector<DriftFunction>& drifts = type == 2 ? _drift_functions : noDrift;
    const std::int64_t n = static_cast<std::int64_t>(samples.size());
    const std::int64_t size = n + (type == 1 ? 1 : static_cast<std::int64_t>(drifts.size()));

    // The work of the phases: the covariances (an exponential and a distance, counted as twenty
    // multiply-subtract steps), the factorisation and the solves of every point.
    const int threads = NetworkTool::measureThreadCount();
    const double fillWork = 20.0 * double(n) * double(n + 1) / 2.0;
    const double solveWork = double(targets.size()) * double(size) * double(size + 1);
    const double total = fillWork + factorWork(size) + solveWork;
    RunWork work(progress, _run_progress);

    // The matrix is the same for every point: built, stabilised and factorised once.
    // Every element is written below, on the threads, which also share the first touch of the memory.
    SymmetricMatrix A;
    A.allocate(size);
    work.beginPhase(fillWork, fillWork / total);
    const std::int64_t fillBands = (n + kFillRows - 1) / kFillRows;
    parallelFor(fillBands, n > 512 ? threads : 1, [&](std::int64_t band, int) {
        if (work.stopped()) return;
        // The last rows (the longest) first.
        const std::int64_t i1 = n + 1 - band * kFillRows;
        const std::int64_t i0 = std::max<std::int64_t>(1, i1 - kFillRows);
        fillCovarianceRows(samples, _cov_range, A, i0, i1);
        work.done(20.0 * double(i1 - i0) * double(i0 + i1) / 2.0);
    });
    if (work.stopped()) return finish(false);
    if (type == 1) fillOkMatrix(n, A);
    if (type == 2) fillKtMatrix(samples, drifts, A);
    stabilizeDiagonal(A);
    work.beginPhase(factorWork(size), factorWork(size) / total);
    bool stopped = false;
    _last_status = factorSystem(A, threads, work, stopped);
    if (stopped) return finish(false);
    if (_last_status != 0) {
        std::printf("kriging: the system cannot be solved (pivot %d below 1e-7): every estimate is 0\n",
                    _last_status);
        return zeroAll(), finish(true);
    }

    // Blocks of points: right-hand sides, solve, weighted sums. The estimates are kept aside until
    // every block is done, so that a stopped run leaves the grid as it was.
    work.beginPhase(solveWork, solveWork / total);
    std::vector<double> estimates(targets.size(), 0.0);
    const std::size_t blocks = (targets.size() + kPointBlock - 1) / kPointBlock;
    // One block of right-hand sides per thread, reused from block to block.
    std::vector<std::vector<double>> blockStore(static_cast<std::size_t>(std::max(1, threads)));
    parallelFor(static_cast<std::int64_t>(blocks), threads, [&](std::int64_t blockIndex, int worker) {
        if (work.stopped()) return;
        const std::size_t first = static_cast<std::size_t>(blockIndex) * kPointBlock;
        const std::size_t width = std::min(kPointBlock, targets.size() - first);
        std::vector<double>& B = blockStore[static_cast<std::size_t>(worker)];
        B.assign(static_cast<std::size_t>(size) * kPointBlock, 0.0);
        for (std::size_t c = 0; c < width; ++c) {
            const Point3d x0 = position(_grid[targets[first + c]]);
            for (std::int64_t i = 1; i <= n; ++i)
                B[static_cast<std::size_t>(i - 1) * kPointBlock + c] =
                    exponentialCovariance(position(samples[static_cast<std::size_t>(i - 1)]), x0, _cov_range);
            if (type == 1) B[static_cast<std::size_t>(n) * kPointBlock + c] = 1.0;
            if (type == 2)
                for (std::size_t k = 0; k < drifts.size(); ++k)
                    B[(static_cast<std::size_t>(n) + k) * kPointBlock + c] = drifts[k](x0);
        }
        if (!solveBlock(A, B.data(), work, double(width))) return;
        for (std::size_t c = 0; c < width; ++c) {
            double sum = 0.0;
            for (std::int64_t i = 1; i <= n; ++i)
                sum += B[static_cast<std::size_t>(i - 1) * kPointBlock + c] * samples[static_cast<std::size_t>(i - 1)].value;
            estimates[first + c] = sum;
        }
    });
    if (work.stopped()) return finish(false);
    for (std::size_t k = 0; k < targets.size(); ++k) _grid[targets[k]].value = estimates[k];
    setProgress(progress, 100.0);
    return finish(true);
}
