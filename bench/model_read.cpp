// Reading .3dm models through the Node.js bridge: a real street model with buildings, and a
// generated model holding one mesh of a million triangles. Targets: piedmont.3dm under 1 s; the
// million triangles under 5 s and under 1 GiB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "exonx_model.h"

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

void readModel(benchmark::State& state, const QString& path) {
    size_t triangles = 0, objects = 0;
    for (auto _ : state) {
        EXONX_Model model;
        model.read(path);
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
    state.counters["peak_rss_MiB"] = peakRssMiB();
    state.counters["node_peak_rss_MiB"] = childPeakRssMiB();
}

void BM_ReadPiedmont(benchmark::State& state) {
    const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/piedmont.3dm");
    if (!QFile::exists(path)) {
        state.SkipWithError("piedmont.3dm is not in the data folder");
        for (auto _ : state) {
        }
        return;
    }
    readModel(state, path);
}
BENCHMARK(BM_ReadPiedmont)->Unit(benchmark::kMillisecond)->Iterations(5);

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
BENCHMARK(BM_ReadMillionTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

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
