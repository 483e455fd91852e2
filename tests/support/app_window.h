#pragma once

// The fixture of the tests on the program's real window: skipped without an X display; open() makes
// a window for the test (a Scene on the App's City, made when there is none, and its view) and drops
// a model on it. The window goes with the test, also when an assertion ends it early: the City's job
// is stopped, what the test asked to restore is restored, then the view (with the scene's drawing
// widget) and the scene are deleted. Left open, the window would keep drawing the shared City's
// network, write its nodes' screen positions for the windows of later tests, and take the City's
// later jobs.

#include <gtest/gtest.h>

#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class City;
class GraphicsView;
class Scene;

class AppWindowTest : public ::testing::Test {
public:
    // Where the tests put the view: beside the panel window, so that no other window covers it.
    static QRect besideThePanels() { return QRect(700, 0, 880, 660); }

protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the window, shows it at `geometry` (a null rectangle: where the view places itself), drops
    // `model` on it and waits until the load has ended and been handled.
    ::testing::AssertionResult open(const QString& model, const QRect& geometry = besideThePanels(),
                                    int timeoutMs = 300000);
    // Runs `restore` at the end of the test, after the City's job is stopped and before the window goes.
    void onClose(std::function<void()> restore) { _restores.push_back(std::move(restore)); }

    City* city = nullptr;
    Scene* scene = nullptr;
    GraphicsView* view = nullptr;

private:
    std::vector<std::function<void()>> _restores;
};
