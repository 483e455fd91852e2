// The long jobs a user starts on a whole city, each on the real models and on street grids of
// 10,000 and 100,000 nodes (city_jobs.h): how long a whole run takes, how many cores it keeps busy,
// how long its progress stands still, and how soon it ends after a stop.
//
// Every job is started as the panels start it (City::requestJob) and run twice:
// - the whole run, capped (--cap, 120 s): wall and CPU time of the process (with its child processes,
//   the Node.js bridge), cores used (CPU / wall), the longest stretch without a change of the progress
//   (percentage or steps; from the start, between changes and up to the end), and how much the resident
//   memory grew. A capped run is stopped at the cap and printed as ">120 s" with its progress then.
// - a stop: the job started again and stopped at half its run, at most 1 s in, measured with the stop
//   tests' watch (tests/common/stop_watch.h): the wall time from the request to the end, the worker
//   thread's CPU time after the request (a busy machine does not stretch it) and that of all threads.
// The export runs on the City's worker as the edit panel starts it (its progress watched, no stop),
// after the .3dm bridge was started and warmed up as the window does at its start; the model read runs
// on the calling thread (no progress, no stop); the data board is filled as the window fills it, its
// gap being the longest turn of the event loop; the model load is the City's load job of the same
// model. The CPU time counts the kept bridge process.
//
//   bench_jobs [--cap=SECONDS] [--filter=REGEX] [--stop-only] [--threads=N]
// --filter matches "network/job" (e.g. 'grid10k/', 'peninsula/kmeans', '^grid100k/(complete|spanning)');
// --stop-only leaves out the whole runs; --threads sets the measure threads (0: one per core).
// Networks: peninsula, sf, piedmont, grid10k, grid100k. Run under xvfb-run or with
// QT_QPA_PLATFORM=offscreen (the data board is a widget); offscreen is chosen when none is set.

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "city_jobs.h"
#include "data_board.h"
#include "data_board_fill.h"
#include "exonx_model.h"
#include "model3dm_bridge.h"
#include "network_export.h"
#include "origin_runner.h"
#include "settings_store.h"

namespace {

// ---- clocks ----------------------------------------------------------------------------------

// CPU time of the kept .3dm bridge (Node.js) so far, in ms: a child that has not ended is not counted
// by RUSAGE_CHILDREN. A bridge replaced during a measure counts with its whole life once it has ended.
double bridgeCpuMs() {
    const qint64 pid = Model3dmBridge::instance().processId();
    if (pid <= 0) return 0.0;
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0.0;
    const QByteArray stat = f.readAll();
    // After the command's closing parenthesis: state (field 3), ..., utime (14), stime (15).
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0.0;
    return (fields[11].toDouble() + fields[12].toDouble()) * 1e3 / double(sysconf(_SC_CLK_TCK));
}

double allCpuMs() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    const double children =
        (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
    return processCpuMs() + children + bridgeCpuMs();
}

// The jobs of kBenchJobs measured.
// clang-format off
const char* const kJobs[] = {
    "betweenness_k3",        "complete_graph_junctions", "spanning_tree_junctions", "kmeans_network_1000",
    "kmeanspp_network_1000", "ward_network_1000",        "ward_euclid_1000",        "kriging_contour",
    "spheres_8",             "gravity",                  "agents_100",
};
// clang-format on

// ---- one row ---------------------------------------------------------------------------------

struct Options {
    double capS = 120.0;
    bool stopOnly = false;
    int threads = -1;  // -1: as the program sets it
    QRegularExpression filter;
};

struct Row {
    std::string name;
    std::string note;     // why a column is empty, or what the job did
    bool ran = false;     // the whole run was made
    bool capped = false;  // stopped at the cap
    double wallMs = 0.0, cpuMs = 0.0;
    double gapMs = 0.0;  // longest stretch without a progress change (the whole run without any)
    double progressAtEnd = 0.0;
    double rssGrowthMiB = 0.0;
    bool stopMeasured = false;  // a stop was sent while the job ran
    bool stopTried = false;
    double stopWallMs = 0.0, stopWorkerCpuMs = 0.0, stopThreadsCpuMs = 0.0, stopProgress = 0.0;
    int nodes = 0;
};

std::string seconds(double ms) {
    char text[32];
    if (ms < 10000.0)
        std::snprintf(text, sizeof text, "%.3f", ms / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f", ms / 1e3);
    return text;
}

void printHeader() {
    std::printf("%-36s %7s %10s %10s %6s %10s %8s | %9s %10s %10s %7s  %s\n", "network/job", "nodes",
                "wall_s", "cpu_s", "cores", "max_gap_s", "+rss_MiB", "stop_s", "stop_wcpu", "stop_tcpu",
                "stop_%", "note");
    std::fflush(stdout);
}

void printRow(const Row& r, double capS) {
    std::string wall = "-", cpu = "-", cores = "-", gap = "-", rss = "-";
    if (r.ran) {
        wall = (r.capped ? ">" : "") + (r.capped ? seconds(capS * 1e3) : seconds(r.wallMs));
        cpu = seconds(r.cpuMs);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", r.wallMs > 0 ? r.cpuMs / r.wallMs : 0.0);
        cores = text;
        gap = seconds(r.gapMs);
        std::snprintf(text, sizeof text, "%.0f", r.rssGrowthMiB);
        rss = text;
    }
    std::string stopWall = "-", stopW = "-", stopT = "-", stopP = "-";
    if (r.stopMeasured) {
        stopWall = seconds(r.stopWallMs);
        stopW = seconds(r.stopWorkerCpuMs);
        stopT = seconds(r.stopThreadsCpuMs);
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", r.stopProgress);
        stopP = text;
    } else if (r.stopTried) {
        stopWall = "ended";
    }
    std::string note = r.note;
    if (r.capped) {
        char text[64];
        std::snprintf(text, sizeof text, "capped at %.1f %%", r.progressAtEnd);
        note = note.empty() ? text : std::string(text) + "; " + note;
    }
    std::printf("%-36s %7d %10s %10s %6s %10s %8s | %9s %10s %10s %7s  %s\n", r.name.c_str(), r.nodes,
                wall.c_str(), cpu.c_str(), cores.c_str(), gap.c_str(), rss.c_str(), stopWall.c_str(),
                stopW.c_str(), stopT.c_str(), stopP.c_str(), note.c_str());
    std::fflush(stdout);
}

// The row's whole-run columns from `run`.
void takeRun(Row& r, const JobRun& run) {
    r.ran = true;
    r.capped = run.capped;
    r.wallMs = run.wallMs;
    r.cpuMs = run.cpuMs;
    r.gapMs = run.gapMs;
    r.progressAtEnd = run.progressAtEnd;
    r.rssGrowthMiB = run.rssGrowthMiB;
}

// The row's stop columns from `stop`.
void takeStop(Row& r, const StopRecord& stop) {
    r.stopTried = true;
    if (stop.runningAtRequest) {
        r.stopMeasured = true;
        r.stopWallMs = stop.wallMs;
        r.stopWorkerCpuMs = stop.workerCpuMs;
        r.stopThreadsCpuMs = stop.processCpuMs;
        r.stopProgress = stop.progressAtRequest;
    }
}

// When the stop of a job is requested: at half its run and at most 1 s in.
double stopMoment(const Row& r, const Options& o) {
    return o.stopOnly || r.capped ? 1000.0 : std::min(1000.0, r.wallMs / 2.0);
}

// A worker job of the City: the whole run (capped), then the stop.
Row runCityJob(City& city, const BenchJob& job, const Options& o) {
    Row r;
    if (!o.stopOnly) {
        clearJobInputs(city);
        job.prepare(city);
        city._progress.set(0.0);
        city._progress.setSteps(0.0, 0.0);
        takeRun(r, watchJob(
                       city, o.capS * 1e3, [&] { city.requestJob(job.mode); }, allCpuMs));
        const QString status = city._status_text.get();
        if (!r.capped && status.size() < 90) r.note = status.toStdString();
    }
    const double moment = stopMoment(r, o);
    if (moment >= 5.0) {
        clearJobInputs(city);
        job.prepare(city);
        takeStop(r, stopAfter(
                        city, moment, [&] { city.requestJob(job.mode); }, 600000.0));
    }
    return r;
}

// A piece of work on the calling thread (no progress, no stop): wall and CPU time.
Row runHere(const std::function<QString()>& work) {
    Row r;
    const double startRss = rssMiB(), startCpu = allCpuMs();
    QElapsedTimer clock;
    clock.start();
    quiet(true);
    const QString note = work();
    quiet(false);
    r.ran = true;
    r.wallMs = clock.nsecsElapsed() / 1e6;
    r.cpuMs = allCpuMs() - startCpu;
    r.gapMs = r.wallMs;
    r.rssGrowthMiB = std::max(startRss, rssMiB()) - startRss;
    r.note = note.toStdString();
    return r;
}

// The network exported as a .3dm model, as the edit panel exports it: on the City's worker, with its
// progress watched, the bridge started and warmed up beforehand as the window does at its start.
Row runExport(City& city, const QString& path, const Options& o) {
    Model3dmBridge::instance().warmUp();
    Model3dmBridge::instance().waitIdle(600000);
    Row r;
    takeRun(r, watchJob(
                   city, o.capS * 1e3, [&] { city.exportNetwork(path, 1.0, 0); }, allCpuMs));
    r.note =
        city.exporting() || !QFile::exists(path)
            ? city._status_text.get().toStdString()
            : QString("%1 MB written, no stop").arg(QFileInfo(path).size() / 1e6, 0, 'f', 1).toStdString();
    return r;
}

// The model's file: the data folder's model, or the network exported once into `dir`.
QString modelFile(const BenchNetwork& network, City& city, const QTemporaryDir& dir) {
    if (network.model) return QStringLiteral(ORLAQUIN_DATA_DIR "/") + network.model;
    const QString path = dir.filePath(QString(network.name) + ".3dm");
    if (!QFile::exists(path)) {
        quiet(true);
        exportNetwork3dm(path, &city, 1.0, 0);
        quiet(false);
    }
    return path;
}

// The City's load job of the model, in a City of its own: whole run and stop.
Row runLoad(const QString& path, const Options& o) {
    Row r;
    if (!o.stopOnly) {
        City city;
        city._eval_mode = mode_none;
        takeRun(r, watchJob(
                       city, o.capS * 1e3, [&] { city.reloadAndEvaluate(path); }, allCpuMs));
        r.note = QString("%1 nodes loaded").arg(city._cnetwork._nodes.size()).toStdString();
    }
    City city;
    city._eval_mode = mode_none;
    takeStop(r, stopAfter(
                    city, stopMoment(r, o), [&] { city.reloadAndEvaluate(path); }, 600000.0));
    return r;
}

// The data board after a betweenness job, filled as the scene fills it (DataBoardFill into a read-only
// board without wrapping or undo, holding the table of the job before) while the event loop runs. Its
// gap column is the longest the window was held: the longest stretch between two ticks of a 1 ms
// timer (the tick's own wait included).
Row runDataBoard(City& city) {
    clearJobInputs(city);
    city._eval_mode = mode_betweenness;
    QPlainTextEdit board;
    board.setLineWrapMode(QPlainTextEdit::NoWrap);
    board.setUndoRedoEnabled(false);
    board.setReadOnly(true);
    board.resize(420, 600);
    board.show();
    QApplication::processEvents();
    DataBoardFill fill(&board);
    // The board holds the table of the job before, as after every job but the first.
    fill.show(dataBoardSnapshot(city));
    fill.finish();
    QApplication::processEvents();
    double longest = 0.0;
    Row r = runHere([&] {
        QEventLoop loop;
        QElapsedTimer clock;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        bool started = false;
        double last = 0.0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double now = clock.nsecsElapsed() / 1e6;
            longest = std::max(longest, now - last);
            last = now;
            if (!started) {
                started = true;
                fill.show(dataBoardSnapshot(city));
            } else if (!fill.filling()) {
                loop.quit();
            }
        });
        clock.start();
        probe.start();
        loop.exec();
        return QString("%1 lines; gap: the longest turn of the event loop")
            .arg(board.toPlainText().count('\n'));
    });
    r.gapMs = longest;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    createScriptEngine();
    Options o;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith("--cap="))
            o.capS = a.mid(6).toDouble();
        else if (a.startsWith("--filter="))
            o.filter = QRegularExpression(a.mid(9));
        else if (a == "--stop-only")
            o.stopOnly = true;
        else if (a.startsWith("--threads="))
            o.threads = a.mid(10).toInt();
        else {
            std::fprintf(stderr,
                         "usage: %s [--cap=SECONDS] [--filter=REGEX over network/job] [--stop-only] "
                         "[--threads=N]\n",
                         argv[0]);
            return 2;
        }
    }
    if (o.capS <= 0.0) o.capS = 120.0;
    if (o.threads >= 0) NetworkTool::setMeasureThreadCount(o.threads);
    const auto wanted = [&](const std::string& name) {
        return o.filter.pattern().isEmpty() || o.filter.match(QString::fromStdString(name)).hasMatch();
    };

    std::printf(
        "jobs: cap %.0f s%s, measure threads %d; seconds of wall and CPU time (with child "
        "processes); stop: wall, worker CPU, all threads' CPU after the request, progress at it\n",
        o.capS, o.stopOnly ? ", stops only" : "", NetworkTool::measureThreadCount());
    printHeader();
    QTemporaryDir dir;
    for (const BenchNetwork& network : kBenchNetworks) {
        const std::string prefix = std::string(network.name) + "/";
        bool any = false;
        for (const char* id : kJobs) any = any || wanted(prefix + id);
        for (const char* id : {"export_3dm", "model_read", "model_load", "data_board"})
            any = any || wanted(prefix + id);
        if (!any) continue;
        City* city = cityOf(network, true);
        if (!city) {
            std::printf("%-36s no such model\n", network.name);
            continue;
        }
        const int nodes = static_cast<int>(city->_cnetwork._nodes.size());
        for (const char* id : kJobs) {
            if (!wanted(prefix + id)) continue;
            Row r = runCityJob(*city, benchJob(id), o);
            r.name = prefix + id;
            r.nodes = nodes;
            printRow(r, o.capS);
        }
        if (wanted(prefix + "export_3dm") && !o.stopOnly) {
            clearJobInputs(*city);
            city->_eval_mode = mode_degree;
            const QString path = dir.filePath(QString(network.name) + "_export.3dm");
            Row r = runExport(*city, path, o);
            r.name = prefix + "export_3dm";
            r.nodes = nodes;
            printRow(r, o.capS);
        }
        const bool read = wanted(prefix + "model_read") && !o.stopOnly;
        const bool load = wanted(prefix + "model_load");
        if (read || load) {
            const QString path = modelFile(network, *city, dir);
            if (read) {
                Row r = runHere([&] {
                    EXONX_Model model;
                    model.read(path);
                    return QString("%1 objects, no progress, no stop").arg(model._objects.size());
                });
                r.name = prefix + "model_read";
                r.nodes = nodes;
                printRow(r, o.capS);
            }
            if (load) {
                Row r = runLoad(path, o);
                r.name = prefix + "model_load";
                r.nodes = nodes;
                printRow(r, o.capS);
            }
        }
        if (wanted(prefix + "data_board") && !o.stopOnly) {
            Row r = runDataBoard(*city);
            r.name = prefix + "data_board";
            r.nodes = nodes;
            printRow(r, o.capS);
        }
    }
    destroyScriptEngine();
    return 0;
}
