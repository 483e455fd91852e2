#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <string>

#include "city.h"
#include "settings_test_util.h"

// The loader's .3dm models written by tests/fixtures/generate_models.js ("loading"), generated once
// per test program, with the ground picture of conventions.3dm beside them.
class LoadingFixtures {
public:
    static LoadingFixtures& get() {
        static LoadingFixtures f;
        return f;
    }
    QString path(const QString& name) const { return _dir.filePath(name); }
    QString dir() const { return _dir.path(); }
    bool ok() const { return _ok; }
    // A copy of a model under another name (folders created as needed).
    QString copy(const QString& model, const QString& newName) const {
        const QString target = _dir.filePath("copies/" + newName);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        QFile::copy(path(model), target);
        return target;
    }

private:
    LoadingFixtures() {
        QProcess p;
        p.start(QStandardPaths::findExecutable("node"),
                {QStringLiteral(ORLAQUIN_FIXTURES_DIR "/generate_models.js"), "loading", _dir.path()});
        _ok = p.waitForFinished(120000) && p.exitCode() == 0 && QFile::exists(path("conventions.3dm"));
        if (!_ok) ADD_FAILURE() << "fixture generator failed: " << p.readAllStandardError().constData();
        QImage ground(8, 4, QImage::Format_RGB32);
        ground.fill(Qt::darkGreen);
        ground.save(path("ground.png"));
    }
    QTemporaryDir _dir;
    bool _ok = false;
};

// How long the helpers below wait for a job: only a guard against a job that never ends, generous
// enough for a machine busy with other work (some jobs take ten seconds of CPU time on an idle one).
// Under AddressSanitizer every measure runs several times slower: the clustering of a real model
// takes minutes there.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned long kJobWaitMs = 1200000;
#else
constexpr unsigned long kJobWaitMs = 600000;
#endif

// Runs one job of the City and waits for its end.
inline bool runJob(City& city, int mode) {
    city._eval_mode = mode;
    city.start();
    return city.wait(kJobWaitMs);
}

inline bool loadAndWait(City& city, const QString& path) {
    city.reloadAndEvaluate(path);
    return city.wait(kJobWaitMs);
}

// The real models of the data folder, and a test over each of them (GetParam: the file name), named
// by the model ("peninsula"): INSTANTIATE_TEST_SUITE_P(Prefix, Suite, ::testing::ValuesIn(kRealModels),
// realModelName).
inline const char* const kRealModels[] = {"peninsula.3dm", "piedmont.3dm", "sf.3dm"};
inline std::string realModelName(const ::testing::TestParamInfo<const char*>& info) {
    const std::string name = info.param;
    return name.substr(0, name.find('.'));
}

// The real model of the test loaded and evaluated in `city` as a drop loads it, under fresh settings;
// skipped where the data folder is absent.
class RealModelTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/") + GetParam();
        if (!QFile::exists(path)) GTEST_SKIP() << "no real models here";
        ASSERT_TRUE(loadAndWait(city, path));
        ASSERT_GT(city._cnetwork._nodes.size(), 1000u);
    }

    SettingsFixture _settings;
    City city;
};
