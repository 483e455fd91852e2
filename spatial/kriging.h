#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "aabox.h"
#include "point3d.h"

class Progress;

// A sample or an estimation point of the kriging: position, value (the sample value or the
// estimate) and variance (kept at 0).
struct KrigingPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double value = 0.0;
    double variance = 0.0;
};

// A symmetric matrix of size n stored as its lower triangle, packed row by row: row i holds the
// columns 1 .. i. Indices are 1-based; sizes are 64-bit, so no element count overflows. Large
// matrices are laid on huge pages where the system offers them (touching them first costs less).
class SymmetricMatrix {
public:
    // A new size discards the contents (all elements 0); the same size keeps them.
    void resize(std::int64_t n);
    // A new size with the elements left unset, for a caller that writes every one of them.
    void allocate(std::int64_t n);
    std::int64_t size() const { return _n; }
    static std::int64_t elementCount(std::int64_t n) { return n * (n + 1) / 2; }

    // Element (i, j) for either order of the indices.
    double& operator()(std::int64_t i, std::int64_t j) { return i >= j ? row(i)[j] : row(j)[i]; }
    double operator()(std::int64_t i, std::int64_t j) const { return i >= j ? row(i)[j] : row(j)[i]; }
    // Row i as a 1-based array: row(i)[j] is element (i, j) for j = 1 .. i.
    double* row(std::int64_t i) { return _data.get() + offset(i) - 1; }
    const double* row(std::int64_t i) const { return _data.get() + offset(i) - 1; }

private:
    struct Release {
        void operator()(double* p) const;
    };
    static std::int64_t offset(std::int64_t i) { return i * (i - 1) / 2; }
    std::int64_t _n = 0;
    std::unique_ptr<double, Release> _data;
};

// A vector of n doubles with 1-based access. A new size discards the contents.
class KrigingVector {
public:
    void resize(std::int64_t n);
    std::int64_t size() const { return static_cast<std::int64_t>(_data.size()); }
    double& operator()(std::int64_t i) { return _data[static_cast<std::size_t>(i - 1)]; }
    double operator()(std::int64_t i) const { return _data[static_cast<std::size_t>(i - 1)]; }

private:
    std::vector<double> _data;
};

using DriftFunction = std::function<double(const Point3d&)>;

// Status of a weights function given no samples.
constexpr int kKrigingEmpty = -1;
// Status of a weights function given more samples than fit in memory (Kriging::sampleLimit).
constexpr int kKrigingTooLarge = -2;

// C(p, q) = exp(-3 h / (10 R)) with h the 3-D distance and R the range.
double exponentialCovariance(const Point3d& p, const Point3d& q, double range);

// A[i][j] = C(xi, xj) and b[i] = C(xi, x0) for the samples; A and b must hold at least n rows.
void buildCovarianceSystem(const std::vector<KrigingPoint>& samples, const Point3d& x0, double range,
                           SymmetricMatrix& A, KrigingVector& b);
// The unbiasedness row of ordinary kriging: row n + 1 of A holds 1 for every sample and 0 on the
// diagonal; b[n + 1] = 1.
void okConstraints(std::int64_t n, SymmetricMatrix& A, KrigingVector& b);
// The drift rows: row n + k holds f_k(x_i) for every sample, the drift block is 0, b[n + k] = f_k(x0).
void ktConstraints(const std::vector<KrigingPoint>& samples, const Point3d& x0,
                   const std::vector<DriftFunction>& drifts, SymmetricMatrix& A, KrigingVector& b);
// For size n >= 2: every non-zero diagonal element gets + min(trace / (1000 n), 1e-4).
void stabilizeDiagonal(SymmetricMatrix& A);
// Solves A x = b by Gaussian elimination in the natural order without row exchanges on the packed
// storage (A and b are overwritten). Returns 0, or the 1-based index of the first pivot whose
// absolute value is below 1e-7 (x is then not written), or -1 for an empty system.
int gaussSolver(std::int64_t n, SymmetricMatrix& A, KrigingVector& b, KrigingVector& x);
// Stabilises A and solves it for a copy of b into w (resized to the system size).
int solveKrigingSystem(SymmetricMatrix& A, const KrigingVector& b, KrigingVector& w);

// The weights of one estimate at x0: simple, ordinary and drift kriging. w holds the n sample weights
// followed by the Lagrange or drift weights. Status 0 on success.
int krigingWeightsSK(const Point3d& x0, const std::vector<KrigingPoint>& samples, double range,
                     KrigingVector& w);
int krigingWeightsOK(const Point3d& x0, const std::vector<KrigingPoint>& samples, double range,
                     KrigingVector& w);
int krigingWeightsKT(const Point3d& x0, const std::vector<KrigingPoint>& samples, double range,
                     const std::vector<DriftFunction>& drifts, KrigingVector& w);

// Kriging with an exponential covariance over every sample, at every point of a regular grid.
//
// Type 0 is simple kriging, 1 ordinary kriging, 2 kriging with the drift functions; any other type
// estimates 0. The system matrix is the same for every grid point, so run() factors it once and
// solves for blocks of grid points on several threads; every estimate equals, bit for bit, what
// estimate() computes for that point alone.
class Kriging {
public:
    Kriging();
    ~Kriging();
    Kriging(const Kriging&) = delete;
    Kriging& operator=(const Kriging&) = delete;

    // Lays the estimation points over the box (x and z as ContourGrid::setup lays its data points).
    void setupGrid(const gmtl::AABoxd& box, double unit, double range);
    // Appends a sample; the first one after a run starts a new sample set (and zeroes the estimates).
    // A sample without a finite position or value is left out.
    void addData(const Point3d& p, double value);
    // Estimates every grid point whose y is not -1. Returns false when stopped through progress (the
    // estimates are then left as they were); the next addData starts a new sample set either way.
    // Progress moves through the covariances, the factorisation and the solves alike.
    bool run(int type, Progress* progress = nullptr);
    // One estimate at x0, solving the whole system for that point alone.
    double estimate(const Point3d& x0, int type);

    // The largest number of samples whose system fits in memory; a run with more samples uses this
    // many, spread evenly over the sample list.
    static std::int64_t sampleLimit();
    // Samples the last run used and the status of its solve (0, a failed pivot, kKrigingEmpty).
    std::size_t usedSampleCount() const { return _used_samples; }
    int lastStatus() const { return _last_status; }
    // Samples left out by addData since the sample set began.
    std::size_t skippedSampleCount() const { return _skipped_samples; }
    double runProgress() const { return _run_progress.load(std::memory_order_relaxed); }

    double _unit = 0.0;
    std::vector<KrigingPoint> _grid;
    std::vector<KrigingPoint> _voisin;
    // 0 .. 1 while a run is under way, 1 when none is; read by the view while the worker writes it.
    std::atomic<double> _run_progress{1.0};
    bool _estimated = true;
    int _nx = 0;
    int _nz = 0;
    int _ny = 0;
    double _cov_range = 0.0;
    int _kriging_type = 1;
    std::vector<DriftFunction> _drift_functions;

private:
    std::vector<KrigingPoint> samplesInUse() const;

    std::size_t _used_samples = 0;
    std::size_t _skipped_samples = 0;
    int _last_status = 0;
};
