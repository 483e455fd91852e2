// The cost of an idle window: the program's own windows (App, City, Scene, the view at 1600 x 1000)
// with the sample model loaded, left alone for 10 s. Reports the process's CPU time over that time
// as a share of one core ("cpu_percent"), and the frames painted meanwhile. Needs an X display with
// OpenGL (run it under xvfb-run); the working directory is a fresh folder with the default var/ files.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <ctime>

#include "app.h"
#include "app_windows.h"
#include "city.h"
#include "graphics_view.h"
#include "scene.h"

namespace {

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Counts the paint events of the view's drawing widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Runs the event loop for `ms` milliseconds, as the program's loop runs: waiting for events.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_IdleWindow(benchmark::State& state) {
    App& app = *static_cast<App*>(QCoreApplication::instance());
    if (!app._city) app.createCity();
    auto* windows = new AppWindows(app);
    Scene* scene = windows->_scene;
    GraphicsView* view = windows->_view;
    view->move(0, 0);
    view->resize(1600, 1000);
    view->show();
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    const QString model = QStringLiteral(ORLAQUIN_SOURCE_DIR "/examples/sample_town.3dm");
    if (!scene->dropUrls({QUrl::fromLocalFile(model)})) {
        state.SkipWithError("the sample model was not taken");
        delete windows;
        return;
    }
    runFor(200);
    QElapsedTimer wait;
    wait.start();
    while ((app._city->isRunning() || app._city->_cnetwork._nodes.empty()) && wait.elapsed() < 60000)
        runFor(50);
    runFor(2000);  // the toast fades, the picture settles

    const double seconds = double(state.range(0)) / 1000.0;
    double cpu = 0.0;
    int frames = 0;
    for (auto _ : state) {
        const int paintsBefore = counter.paints;
        QElapsedTimer wall;
        wall.start();
        const double before = processSeconds();
        runFor(int(state.range(0)));
        cpu = processSeconds() - before;
        frames = counter.paints - paintsBefore;
        state.SetIterationTime(double(wall.elapsed()) / 1000.0);
    }
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
    state.counters["frames"] = frames;
    state.counters["nodes"] = double(app._city->_cnetwork._nodes.size());
    view->viewport()->removeEventFilter(&counter);
    app._city->stopJob();
    delete windows;  // the view with the drawing widget, the panels and the scene
}

}  // namespace

BENCHMARK(BM_IdleWindow)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    QDir().mkpath(work.filePath(QStringLiteral("var")));
    const QDir defaults(QStringLiteral(ORLAQUIN_SOURCE_DIR "/var"));
    for (const QString& name : defaults.entryList(QDir::Files))
        QFile::copy(defaults.filePath(name), work.filePath(QStringLiteral("var/") + name));
    QDir::setCurrent(work.path());
    Q_INIT_RESOURCE(resources);
    App app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
