// The evaluation points of a check area: 5,000 points drawn inside an outline of 20,000 and of 200,000
// points, as a model load draws them.
//
// Two outlines, digitised densely:
// - disc: a circle of 2 km radius whose radius swings by 5 % over 37 waves and by up to 1 % from point
//   to point, so that scan lines cross it many times near the top and bottom;
// - strip: a winding street corridor 40 m wide along the diagonal of a 4 km square, which fills 1.4 %
//   of its bounding box, so that some 70 pairs are drawn for every point kept.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "check_area.h"

namespace {

std::vector<Point3d> wavyOutline(int n) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    std::vector<Point3d> outline;
    outline.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double r = 2000.0 * (1.0 + 0.05 * std::sin(37.0 * a) + jitter(generator));
        outline.emplace_back(r * std::cos(a), 12.0, r * std::sin(a));
    }
    return outline;
}

std::vector<Point3d> stripOutline(int n) {
    std::vector<Point3d> outline;
    outline.reserve(static_cast<size_t>(n));
    const int half = n / 2;
    auto centre = [](double t, double& x, double& z) {
        x = 4000.0 * t;
        z = 4000.0 * t + 150.0 * std::sin(6.0 * M_PI * t);
    };
    for (int i = 0; i < half; ++i) {  // one side out, the other side back
        double x, z;
        centre(double(i) / (half - 1), x, z);
        outline.emplace_back(x, 12.0, z - 20.0);
    }
    for (int i = n - half - 1; i >= 0; --i) {
        double x, z;
        centre(double(i) / (n - half - 1), x, z);
        outline.emplace_back(x, 12.0, z + 20.0);
    }
    return outline;
}

void BM_RandomPointsInArea(benchmark::State& state) {
    const int n = static_cast<int>(state.range(1));
    const std::vector<Point3d> outline = state.range(0) == 0 ? wavyOutline(n) : stripOutline(n);
    state.SetLabel(state.range(0) == 0 ? "disc" : "strip");
    for (auto _ : state) {
        const std::vector<Point3d> points = randomPointsInArea(outline, 5000);
        if (points.size() != 5000u) state.SkipWithError("not all points drawn");
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(BM_RandomPointsInArea)
    ->ArgNames({"strip", "outline"})
    ->ArgsProduct({{0, 1}, {20000, 200000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
