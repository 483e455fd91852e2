#include "app_window.h"

#include <QGuiApplication>
#include <QTest>
#include <QUrl>

#include "app/app_test_util.h"

void AppWindowTest::SetUp() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X display (run under xvfb-run)";
}

void AppWindowTest::TearDown() {
    if (!scene) return;
    app()._city->stopJob();
    for (const auto& restore : _restores) restore();
    delete view;
    delete scene;
    view = nullptr;
    scene = nullptr;
}

::testing::AssertionResult AppWindowTest::open(const QString& model, const QRect& geometry, int timeoutMs) {
    if (!app()._city) app().createCity();
    city = app()._city;
    scene = new Scene(app());
    view = new GraphicsView(scene, QStringLiteral("Orlaquin"));
    if (!geometry.isNull()) {
        view->move(geometry.topLeft());
        view->resize(geometry.size());
    }
    view->show();
    if (!QTest::qWaitForWindowExposed(view)) return ::testing::AssertionFailure() << "the window did not show";
    if (!scene->dropUrls({QUrl::fromLocalFile(model)}))
        return ::testing::AssertionFailure() << "the window refused " << model.toStdString();
    if (!waitForJob(scene, model, timeoutMs))
        return ::testing::AssertionFailure() << "the load of " << model.toStdString() << " did not end";
    return ::testing::AssertionSuccess();
}
