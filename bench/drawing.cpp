// Drawing the network: frames per second of an idle view (nothing changed: the display list is
// replayed), of a view whose camera moves every frame, and the time to compile the list again, on square street grids of 10,000 and 100,000
// nodes in an 800 x 600 window. Needs an X display (run it under xvfb-run).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "city.h"
#include "draw_harness.h"
#include "edge.h"
#include "node.h"
#include "segment.h"

namespace {

// A street grid of about `count` nodes 100 apart, every street with one interior point, values
// spread over the ramp, every tenth street one-way.
void buildGrid(City& city, int count) {
    const int side = static_cast<int>(std::ceil(std::sqrt(double(count))));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    std::vector<Node*> grid;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side && static_cast<int>(grid.size()) < count; ++c) {
            Node* n = new Node(static_cast<int>(grid.size()), Point3d(100.0 * c, 0, 100.0 * r), 0);
            n->_value = value(rng);
            grid.push_back(n);
            city._cnetwork._nodes.push_back(n);
        }
    int k = 0;
    auto link = [&](Node* a, Node* b) {
        Edge* e = city._cnetwork.addEdge(a, b, false, 0, 0.0, 0.0);
        e->setPoints({(a->_pos + b->_pos) * 0.5 + Point3d(3, 0, 3)});
        e->_length = e->_cost_ab = e->_cost_ba = 100.0;
        if (++k % 10 == 0) e->_cost_ab = DBL_MAX;
    };
    for (size_t i = 0; i < grid.size(); ++i) {
        const int r = static_cast<int>(i) / side, c = static_cast<int>(i) % side;
        if (c + 1 < side && i + 1 < grid.size()) link(grid[i], grid[i + 1]);
        if (r + 1 < side && i + side < grid.size()) link(grid[i], grid[i + side]);
    }
    city._sorted_nodes = city._cnetwork._nodes;
    std::sort(city._sorted_nodes.begin(), city._sorted_nodes.end(),
              [](const Node* a, const Node* b) { return a->_value < b->_value; });
}

struct Scene {
    City city;
    std::unique_ptr<DrawHarness> view;
};

// The scenes live until main ends, before the application object goes.
std::map<int, std::unique_ptr<Scene>>& scenes() {
    static std::map<int, std::unique_ptr<Scene>> all;
    return all;
}

Scene& scene(int count) {
    std::unique_ptr<Scene>& s = scenes()[count];
    if (!s) {
        s = std::make_unique<Scene>();
        buildGrid(s->city, count);
        s->view = std::make_unique<DrawHarness>(&s->city);
        s->view->_circle_scale = 10.0;
        s->view->_size_max_circle = 3.0;
        s->view->resize(800, 600);
        s->view->show();
        QElapsedTimer wait;
        wait.start();
        while (!(s->view->windowHandle() && s->view->windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return *s;
}

void BM_IdleFrame(benchmark::State& state) {
    Scene& s = scene(static_cast<int>(state.range(0)));
    s.view->renderFrame();  // compiles once
    const auto compiles = s.view->compileCount();
    for (auto _ : state) {
        s.view->renderFrame();
        glFinish();
    }
    if (s.view->compileCount() != compiles) state.SkipWithError("an idle frame compiled the list");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["nodes"] = double(s.city._cnetwork._nodes.size());
    state.counters["edges"] = double(s.city._cnetwork._edges.size());
}

// A moving camera: every frame pans the view a little, so the nodes are projected again and the
// picture is played without the kept picture; nothing is compiled. Second argument 0: the whole
// network fills the window; 1: zoomed in on a tenth of its width. The counters tell how many node
// discs were drawn as hexagons and squares instead of 12-gons, and the edges' level of detail.
void BM_MovingCameraFrame(benchmark::State& state) {
    Scene& s = scene(static_cast<int>(state.range(0)));
    s.view->setFrame(gmtl::AABoxd());
    s.view->renderFrame();
    const auto compiles = s.view->compileCount();
    gmtl::AABoxd box;
    {
        double maxX = 0, maxZ = 0;
        for (const Node* n : s.city._cnetwork._nodes) maxX = std::max(maxX, n->_pos.x), maxZ = std::max(maxZ, n->_pos.z);
        box = gmtl::AABoxd(Point3d(-100, -1, -100), Point3d(maxX + 100, 1, maxZ + 100));
        if (state.range(1) == 1) {
            const Point3d centre = (box._min + box._max) * 0.5;
            const Point3d half = (box._max - box._min) * 0.05;
            box = gmtl::AABoxd(centre - Point3d(half.x, 1, half.z), centre + Point3d(half.x, 1, half.z));
        }
    }
    int k = 0;
    for (auto _ : state) {
        const double shift = 5.0 * (++k % 20);
        s.view->setFrame(gmtl::AABoxd(box._min + Point3d(shift, 0, 0), box._max + Point3d(shift, 0, 0)));
        s.view->renderFrame();
        glFinish();
    }
    s.view->setFrame(gmtl::AABoxd());
    if (s.view->compileCount() != compiles) state.SkipWithError("a camera move compiled the list");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["culled"] = double(s.view->culledDiscCount());
    state.counters["hexagons"] = double(s.view->discSidesDrawn()[1]);
    state.counters["squares"] = double(s.view->discSidesDrawn()[2]);
    state.counters["edge_level"] = double(s.view->edgeLevel());
}

void BM_EmptyFrame(benchmark::State& state) {
    static City empty;
    static DrawHarness* v = nullptr;
    if (!v) {
        v = new DrawHarness(&empty);
        v->resize(800, 600);
        v->show();
        for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    GLint samples = 0;
    v->makeCurrent();
    glGetIntegerv(GL_SAMPLES, &samples);
    for (auto _ : state) {
        v->renderFrame();
        glFinish();
    }
    state.counters["samples"] = samples;
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecompileFrame(benchmark::State& state) {
    Scene& s = scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.city.touchDrawing();
        s.view->renderFrame();
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The compile alone: the frame's drawNetwork after a change, without playing the list.
void BM_Recompile(benchmark::State& state) {
    Scene& s = scene(static_cast<int>(state.range(0)));
    s.view->makeCurrent();
    for (auto _ : state) {
        s.city.touchDrawing();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        s.view->drawNetwork(&s.city, QRectF(0, 0, 800, 600), 0);
        glPopMatrix();
        glFinish();
    }
}

}  // namespace

BENCHMARK(BM_IdleFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovingCameraFrame)->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecompileFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Recompile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scenes().clear();
    return 0;
}
