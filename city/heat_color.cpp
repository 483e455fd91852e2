/*
 * Maps a value to a colour on a smooth ramp, first as 0..1 channels and then, by scaling those, as
 * 0..255 channels.
 */
#include "heat_color.h"

#include <cmath>

void heatColorF(double x, double& r, double& g, double& b) {
    // t is 0 at x = 0, 0.5 and 1 and is 1 at x = 0.25 and 0.75, so each quarter eases its one
    // changing channel smoothly.
    const double t = 0.5 - 0.5 * std::cos(12.566370614359172 * x);
    if (x >= 1.0) {
        r = 1.0, g = 0.0, b = 0.0;
    } else if (x >= 0.75) {
        r = 1.0, g = t, b = 0.0;
    } else if (x >= 0.5) {
        r = t, g = 1.0, b = 0.0;
    } else if (x >= 0.25) {
        r = 0.0, g = 1.0, b = t;
    } else if (x >= 0.0) {
        r = 0.0, g = t, b = 1.0;
    } else {  // below 0, and NaN (every comparison above is false)
        r = 0.0, g = 0.0, b = 1.0;
    }
}

void heatColor(double x, int& r, int& g, int& b) {
    double rf, gf, bf;
    heatColorF(x, rf, gf, bf);
    r = static_cast<int>(rf * 255.0);
    g = static_cast<int>(gf * 255.0);
    b = static_cast<int>(bf * 255.0);
}
