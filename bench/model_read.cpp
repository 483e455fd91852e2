// Reading .3dm models through the Node.js bridge: a real street model with buildings, and a
// generated model holding one mesh of a million triangles. The bridge process is kept between reads:
// "Cold" starts it for the read, "AfterWarmUp" is the first read after the program's background start,
// "Warm" a later read. Targets: piedmont.3dm in 0.5 s once the bridge is up; the million triangles
// under 5 s and under 1 GiB. progress_gap_ms: the longest time the read's progress stood still.
// Built from a tree whose reader starts a Node.js process for every read (no model3dm_bridge.h),
// the three piedmont rows measure that same read.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "exonx_model.h"
#include "progress.h"
#include "progress_gap.h"
#if __has_include("model3dm_bridge.h")
#include "model3dm_bridge.h"
#define KEPT_BRIDGE 1
#endif

namespace {

// Peak resident memory of this process so far, in MiB (Linux: VmHWM).
double peakRssMiB() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Largest resident memory of any finished child process (the Node.js reader), in MiB.
double childPeakRssMiB() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return r.ru_maxrss / 1024.0;
}

size_t triangleCount(const EXONX_Model& m) {
    size_t n = 0;
    for (const ModelMesh& mesh : m._meshes)
        for (const ModelMeshFace& f : mesh.faces) n += f.count == 4 ? 2 : f.count == 3 ? 1 : 0;
    return n;
}

enum class Bridge { Cold, AfterWarmUp, Warm };

void readModel(benchmark::State& state, const QString& path, Bridge bridge = Bridge::Warm) {
    size_t triangles = 0, objects = 0;
    qint64 gap = 0;
#ifdef KEPT_BRIDGE
    Model3dmBridge& b = Model3dmBridge::instance();
#endif
    if (bridge == Bridge::Warm) {
        EXONX_Model first;
        first.read(path);
    }
    for (auto _ : state) {
#ifdef KEPT_BRIDGE
        if (bridge != Bridge::Warm) {
            state.PauseTiming();
            b.shutdown();
            if (bridge == Bridge::AfterWarmUp) {
                b.warmUp();
                b.waitIdle(600000);
            }
            state.ResumeTiming();
        }
#endif
        EXONX_Model model;
        Progress progress;
        ProgressGap watch(progress);
        model.read(path, &progress);
        gap = std::max(gap, watch.finish());
        if (model._file_path != path) {
            state.SkipWithError("the model could not be read");
            return;
        }
        triangles = triangleCount(model);
        objects = model._objects.size();
        benchmark::DoNotOptimize(model._meshes.data());
    }
    state.counters["objects"] = double(objects);
    state.counters["triangles"] = double(triangles);
    state.counters["progress_gap_ms"] = double(gap);
#ifdef KEPT_BRIDGE
    b.shutdown();
    state.counters["bridge_starts"] = double(b.processStarts());
#endif
    state.counters["peak_rss_MiB"] = peakRssMiB();
    state.counters["node_peak_rss_MiB"] = childPeakRssMiB();
}

void readPiedmont(benchmark::State& state, Bridge bridge) {
    const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/piedmont.3dm");
    if (!QFile::exists(path)) {
        state.SkipWithError("piedmont.3dm is not in the data folder");
        for (auto _ : state) {
        }
        return;
    }
    readModel(state, path, bridge);
}
void BM_ReadPiedmontCold(benchmark::State& state) {
    readPiedmont(state, Bridge::Cold);
}
void BM_ReadPiedmontAfterWarmUp(benchmark::State& state) {
    readPiedmont(state, Bridge::AfterWarmUp);
}
void BM_ReadPiedmontWarm(benchmark::State& state) {
    readPiedmont(state, Bridge::Warm);
}
BENCHMARK(BM_ReadPiedmontCold)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadPiedmontAfterWarmUp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadPiedmontWarm)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The generated million-triangle model, written once per run into a temporary folder.
struct MillionTriangles {
    QTemporaryDir dir;
    QString path;
    QString error;
    MillionTriangles() {
        path = dir.filePath("million_triangles.3dm");
        QProcess p;
        p.start(QStandardPaths::findExecutable("node"),
                {ORLAQUIN_SOURCE_DIR "/tests/fixtures/generate_models.js", "mesh", "1000000", path});
        if (!p.waitForFinished(600000) || p.exitCode() != 0 || !QFile::exists(path))
            error = "the generator failed: " + QString::fromUtf8(p.readAllStandardError());
    }
};

void BM_ReadMillionTriangles(benchmark::State& state) {
    static MillionTriangles model;
    if (!model.error.isEmpty()) {
        state.SkipWithError(model.error.toLocal8Bit().constData());
        for (auto _ : state) {
        }
        return;
    }
    readModel(state, model.path);
}
BENCHMARK(BM_ReadMillionTriangles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The reader reports each read on stdout; keep the benchmark table readable.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
