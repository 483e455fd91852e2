#pragma once

#include <QImage>

#include "aabox.h"
#include "opengl_draw.h"

class City;

// A plain window that shows a City's network from above in an orthographic view fitted to a box
// (x to the right, z downward on screen), with the network pass as the scene runs it. It stands in
// for the application's view where the drawing is to be seen or measured on its own.
class DrawHarness : public OpenglDraw {
public:
    explicit DrawHarness(City* city, QWidget* parent = nullptr);

    // The world box shown (its x and z extent); empty: the box of the network's positions.
    void setFrame(const gmtl::AABoxd& frame) { _frame = frame; }
    // One frame rendered into the back buffer and read back (the widget must be shown).
    QImage renderImage();
    // One frame rendered and presented (what the window does when it repaints).
    void renderFrame();

    int _sel_mode = 0;

protected:
    void paintGL() override;

private:
    City* _city;
    gmtl::AABoxd _frame;
};
