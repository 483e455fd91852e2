// How soon a stop is served during the load of a model of millions of mesh triangles: the load is
// stopped at moments spread over the openness set-up (the faces, the parts' trees) and the time from
// the request to the end of the job is measured. Counters: the worst and the mean wait, and how long
// the set-up takes when it is not stopped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "city.h"
#include "quiet_stdout.h"
#include "settings_store.h"

namespace {

// Milliseconds from the start of the openness set-up to the end of the job (`stopAfter` < 0: not
// stopped), or from the stop request to the end.
qint64 loadAndStop(City& city, const QString& path, qint64 stopAfter) {
    city._isLoaded = false;
    city.reloadAndEvaluate(path);
    while (!city._status_text.get().startsWith("preparing the openness check") && city.isRunning())
        QThread::usleep(200);
    QElapsedTimer t;
    t.start();
    if (stopAfter < 0) {
        city.wait();
        return t.elapsed();
    }
    while (t.elapsed() < stopAfter && city.isRunning()) QThread::usleep(200);
    t.restart();
    city.stopJob();
    return t.elapsed();
}

void BM_StopDuringOpennessSetUp(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("terrain.3dm");
    QProcess p;
    p.start(QStandardPaths::findExecutable("node"), {ORLAQUIN_SOURCE_DIR "/tests/fixtures/generate_models.js",
                                                     "mesh", QString::number(state.range(0)), path});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        state.SkipWithError("the model could not be generated");
        return;
    }
    City city;
    qint64 setUp = 0, worst = 0, sum = 0, stops = 0;
    for (auto _ : state) {
        quiet(true);
        setUp = loadAndStop(city, path, -1);
        for (int k = 1; k <= 8; ++k) {
            const qint64 waited = loadAndStop(city, path, setUp * k / 9);
            worst = std::max(worst, waited);
            sum += waited;
            ++stops;
        }
        quiet(false);
    }
    state.counters["set_up_ms"] = static_cast<double>(setUp);
    state.counters["worst_stop_ms"] = static_cast<double>(worst);
    state.counters["mean_stop_ms"] = stops ? static_cast<double>(sum) / stops : 0.0;
}
BENCHMARK(BM_StopDuringOpennessSetUp)->Arg(4000000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    createScriptEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyScriptEngine();
    return 0;
}
