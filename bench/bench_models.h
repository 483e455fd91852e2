#pragma once
// What the benchmarks of the data folder's models share: the settings they run with and a model
// loaded as a drop loads it.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <string>

#include "city.h"
#include "quiet_stdout.h"
#include "settings_store.h"

// The data folder's model `name`.
inline QString modelPath(const char* name) {
    return QStringLiteral(ORLAQUIN_DATA_DIR "/") + name;
}

// The settings script `text` run as a settings file; false when it could not be written or run.
inline bool setSettings(const QString& text) {
    QTemporaryDir dir;
    const QString path = dir.filePath("setting.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(text.toUtf8());
    f.close();
    return evaluateScriptFile(path);
}

// The settings the model benchmarks run with: fine segments of 1 cm, PageRank at most 1,000 steps.
inline bool setBenchSettings() {
    return setSettings("finesegments = 0.01; max_pagerank_steps = 1000;");
}

// The model at `path` loaded into `city` and evaluated in its current mode, the console quiet.
inline void loadQuietly(City& city, const QString& path) {
    quiet(true);
    city.reloadAndEvaluate(path);
    city.wait();
    quiet(false);
}

// The data folder's model `name` loaded into `city` and evaluated to the degree, as a drop loads it;
// false, with the row skipped and why, when the model is missing or was not evaluated.
inline bool loadEvaluated(benchmark::State& state, City& city, const char* name) {
    const QString path = modelPath(name);
    if (!QFile::exists(path)) {
        state.SkipWithError((std::string(name) + " is not in the data folder").c_str());
        return false;
    }
    loadQuietly(city, path);
    if (!city._isEvaluated[evaluated_degree]) {
        state.SkipWithError("not evaluated");
        return false;
    }
    return true;
}
