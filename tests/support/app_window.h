#pragma once

// The program's real windows for the application tests, made as main makes them (AppWindows: a Scene
// on the App's City, made when there is none, the panel windows and the view).
//
// Left open, windows on the process's City would keep drawing its network, write its nodes' screen
// positions for the windows of later tests, and take its later jobs: SuiteWindows and the fixture
// delete what they make. (The panel tests' windows stand on a City of their own and stay.)

#include <gtest/gtest.h>

#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "app_windows.h"
#include "panel_layout.h"

class City;
class GraphicsView;
class Scene;

// Where the tests put the view: beside the panel window, so that no other window covers it.
inline QRect besideThePanels() {
    return QRect(700, 0, 880, 660);
}

// Windows that the tests of one suite share (a static of the suite, or a local of one test): made on
// first use, shown again when a test closed them, deleted by drop() (the suite's TearDownTestSuite).
struct SuiteWindows {
    AppWindows* windows = nullptr;
    Scene* scene = nullptr;
    GraphicsView* view = nullptr;
    bool loaded = false;  // hold() has loaded a model into these windows

    // Makes the windows when there are none, the view at `geometry` (a null rectangle: where the view
    // places itself), and shows the panel window and the view when they are hidden (Esc in an earlier
    // test closes every window).
    ::testing::AssertionResult show(const QRect& geometry = besideThePanels());

    // Whether a network with unsaved edits is loaded again by hold().
    enum class Edits { Kept, Reloaded };
    // Stops the City's job; drops `model` on the view and waits for its load when these windows have
    // loaded none yet (a network loaded before them was never listed in their panels nor drawn with
    // its picture), when the City holds another network or none, or (with Edits::Reloaded) when the
    // network has unsaved edits.
    ::testing::AssertionResult hold(const QString& model, Edits edits = Edits::Kept, int timeoutMs = 120000);

    // Stops the City's job and deletes the windows.
    void drop();
};

// The fixture of the tests on the program's real window: skipped without an X display; open() makes
// the windows for the test and drops a model on them. The windows go with the test, also when an
// assertion ends it early: the City's job is stopped, what the test asked to restore is restored,
// then the windows and the scene are deleted.
class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the windows, shows the view at `geometry` (a null rectangle: where the view places itself),
    // drops `model` on it and waits until the load has ended and been handled.
    ::testing::AssertionResult open(const QString& model, const QRect& geometry = besideThePanels(),
                                    int timeoutMs = 300000);
    // Runs `restore` at the end of the test, after the City's job is stopped and before the window goes.
    void onClose(std::function<void()> restore) { _restores.push_back(std::move(restore)); }

    City* city = nullptr;
    AppWindows* windows = nullptr;
    Scene* scene = nullptr;
    GraphicsView* view = nullptr;

private:
    SuiteWindows _own;
    std::vector<std::function<void()>> _restores;
};

// The App's City is `city` while this lives; the City before it comes back after.
class CityInPlace {
public:
    explicit CityInPlace(City* city);
    ~CityInPlace();
    CityInPlace(const CityInPlace&) = delete;
    CityInPlace& operator=(const CityInPlace&) = delete;

private:
    City* _previous;
};

// The program's windows on the App's City as it is now.
AppWindows* makeAppWindows();

// Windows on a City of the test's own kind (one that records what it is asked to run), for the tests
// of the panels; made once for a suite, never deleted. The App's City is that City while they are
// made (the panels connect to it) and the process's City again afterwards.
template <class OwnCity>
struct WindowsOnOwnCity {
    OwnCity* city = nullptr;
    AppWindows* windows = nullptr;
    Scene* scene = nullptr;
    // Panel connections that failed while the windows were made.
    int connectFailures = 0;

    // `prepare` runs on the new City before the windows are made; `more` after them, while the City
    // is still in place and failed connections are still counted (panels of the test's own).
    static WindowsOnOwnCity make(const std::function<void(OwnCity&)>& prepare = {},
                                 const std::function<void(WindowsOnOwnCity&)>& more = {}) {
        WindowsOnOwnCity made;
        made.city = new OwnCity;
        if (prepare) prepare(*made.city);
        const CityInPlace inPlace(made.city);
        const int before = panelConnectFailures();
        made.windows = makeAppWindows();
        made.scene = made.windows->_scene;
        if (more) more(made);
        made.connectFailures = panelConnectFailures() - before;
        return made;
    }
};
