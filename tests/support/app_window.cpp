/*
 * Builds, shows and deletes the program's real windows for the tests. SuiteWindows makes them once
 * on the App's City, and hold() loads a model again only when the City does not already hold it.
 * AppWindowTest keeps its own SuiteWindows and copies its pointers into the fixture. TearDown
 * stops the job, runs the restores and then deletes the windows. CityInPlace swaps the App's City
 * for its lifetime.
 */
#include "app_window.h"

#include <QGuiApplication>
#include <QTest>
#include <QUrl>

#include "app/app_test_util.h"
#include "app_windows.h"
#include "control_panel_area.h"

::testing::AssertionResult SuiteWindows::show(const QRect& geometry) {
    if (!windows) {
        // The windows are made on the App's City, so one must exist first.
        if (!app()._city) app().createCity();
        windows = makeAppWindows();
        scene = windows->_scene;
        view = windows->_view;
        // The geometry is applied only when the windows are made; later calls leave the view where
        // it is.
        if (!geometry.isNull()) {
            view->move(geometry.topLeft());
            view->resize(geometry.size());
        }
    }
    if (!windows->_controlpanelarea->isVisible()) windows->_controlpanelarea->show();
    if (!view->isVisible()) {
        view->show();
        if (!QTest::qWaitForWindowExposed(view))
            return ::testing::AssertionFailure() << "the window did not show";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SuiteWindows::hold(const QString& model, Edits edits, int timeoutMs) {
    City* city = app()._city;
    city->stopJob();
    // Succeeds without a load only when all of these hold: this object loaded before, the same
    // file is open, it has nodes, and no reload of unsaved edits is asked.
    if (loaded && city->_filename == model && !city->_cnetwork._nodes.empty() &&
        !(edits == Edits::Reloaded && city->hasUnsavedEdits()))
        return ::testing::AssertionSuccess();
    if (!scene->dropUrls({QUrl::fromLocalFile(model)}))
        return ::testing::AssertionFailure() << "the window refused " << model.toStdString();
    if (!waitForJob(scene, model, timeoutMs))
        return ::testing::AssertionFailure() << "the load of " << model.toStdString() << " did not end";
    // This is set only after the load ends, so a failure leaves the earlier value.
    loaded = true;
    return ::testing::AssertionSuccess();
}

void SuiteWindows::drop() {
    if (app()._city) app()._city->stopJob();
    delete windows;
    windows = nullptr;
    scene = nullptr;
    view = nullptr;
    loaded = false;
}

// The earlier City is saved before it is replaced, so the destructor can put it back.
CityInPlace::CityInPlace(City* city) : _previous(app()._city) {
    app()._city = city;
}

CityInPlace::~CityInPlace() {
    app()._city = _previous;
}

AppWindows* makeAppWindows() {
    return new AppWindows(app());
}

void AppWindowTest::SetUp() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X display (run under xvfb-run)";
}

void AppWindowTest::TearDown() {
    // When open() never made windows, no restores run.
    if (!windows) return;
    app()._city->stopJob();
    for (const auto& restore : _restores) restore();
    _own.drop();
    windows = nullptr;
    view = nullptr;
    scene = nullptr;
}

::testing::AssertionResult AppWindowTest::open(const QString& model, const QRect& geometry, int timeoutMs) {
    const ::testing::AssertionResult shown = _own.show(geometry);
    // The pointers are copied before `shown` is checked, so TearDown still deletes windows whose
    // showing failed.
    city = app()._city;
    windows = _own.windows;
    scene = _own.scene;
    view = _own.view;
    if (!shown) return shown;
    if (!scene->dropUrls({QUrl::fromLocalFile(model)}))
        return ::testing::AssertionFailure() << "the window refused " << model.toStdString();
    if (!waitForJob(scene, model, timeoutMs))
        return ::testing::AssertionFailure() << "the load of " << model.toStdString() << " did not end";
    return ::testing::AssertionSuccess();
}
