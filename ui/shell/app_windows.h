#pragma once

#include <QObject>
#include <QStringList>

class App;
class City;
class ControlPanel;
class ControlPanelArea;
class DataBoardFill;
class GraphicsView;
class Mission;
class QPlainTextEdit;
class RoutingSettingPanel;
class Scene;
enum class KeyAction;
struct LoadLabels;

// The program's windows and their wiring: the Scene on the App's City, the control-panel window with
// its tabs and progress row, the data board, the order window and the main window that shows the
// Scene. Built in that order: the panel window is shown at once, the main window opens beside it when
// show() is called. The Scene's signals reach the windows through it. Deleting it closes and deletes
// every window and the Scene; the City stays.
class AppWindows : public QObject {
    Q_OBJECT

public:
    explicit AppWindows(App& app);
    ~AppWindows() override;

    // Shows the main window.
    void show();

    Scene* _scene = nullptr;
    ControlPanel* _controlpanel = nullptr;
    ControlPanelArea* _controlpanelarea = nullptr;
    QPlainTextEdit* _databoard = nullptr;
    RoutingSettingPanel* _routingsettingpanel = nullptr;
    GraphicsView* _view = nullptr;

private:
    // What the Scene's signals do to the windows.
    void raiseControlPanel();
    void showOrder(Mission* order);
    void listElementColumns(const QStringList& columns);
    // The City's _mutex is held.
    void listNetwork(const City& city);
    void pressVisualKey(KeyAction action);
    // The edit panel's labels that the data text quotes.
    LoadLabels editLabels() const;

    DataBoardFill* _databoard_fill = nullptr;
};
