#pragma once

#include <QGraphicsView>
#include <QRect>
#include <QString>

class QGraphicsScene;

// The main window: shows the scene with the OpenGL drawing widget as its viewport. The scene's
// rectangle follows the window size, so scene coordinates are window pixels. It opens where the
// "screen" setting says, kept inside the desktop, or else on most of the screen beside `panel` (the
// control-panel window, when there is one).
class GraphicsView : public QGraphicsView {
public:
    GraphicsView(QGraphicsScene* scene, QString title, const QWidget* panel = nullptr);

    bool isFrameless() const;
    // True shows the window without a frame; false gives the frame back.
    void setFrameless(bool frameless);
    // True when the viewport covers the window, as the layout wants it.
    bool viewportFollowsWindow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Closing the window ends the program: with unsaved edits the scene asks first (Scene::confirmQuit).
    void closeEvent(QCloseEvent* event) override;
    // The pointer leaving the view leaves nothing hovered (Scene::pointerLeft).
    bool viewportEvent(QEvent* event) override;

private:
    QRect _framed_geometry;  // where the window was when its frame was last taken away
};
