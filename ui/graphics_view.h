#pragma once

#include <QGraphicsView>
#include <QString>

class QGraphicsScene;

// The main window: shows the scene with the OpenGL drawing widget as its viewport. The scene's
// rectangle follows the window size, so scene coordinates are window pixels.
class GraphicsView : public QGraphicsView {
public:
    GraphicsView(QGraphicsScene* scene, QString title);

    bool isFrameless() const;
    // True shows the window without a frame; false gives the frame back.
    void setFrameless(bool frameless);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
