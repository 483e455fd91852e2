#pragma once

#include <cstddef>
#include <vector>

#include "aabox.h"
#include "kriging.h"
#include "point3d.h"

class Progress;

// Node values on a regular grid of data points over the ground plane (x/z), and the contour lines
// through them by marching squares.
//
// A data point is (x, value, z): the value lives in y. Values come from splats (each point takes the
// mean of the splats that reached it) or are set directly (the kriged estimates).
class ContourGrid {
public:
    // More levels than this, or more segments, are not extracted (a message says so).
    static constexpr std::size_t kMaxLevels = 1000;
    static constexpr std::size_t kMaxSegments = 2000000;

    ContourGrid() = default;

    // Empties the data points, hit counts and levels; _low and _high become 0.
    void clear();
    // Lays the data points over the box's x and z extent, value 0 and no hits. A box or unit that
    // gives no sound grid (see gridPointCounts) leaves the grid empty.
    void setup(const gmtl::AABoxd& box, double unit, double interval, int saddle);
    // Adds value to every data point within radius of p on the ground plane (a negative radius means
    // the unit). The first splat after setup or an extraction zeroes all values and hits first. A
    // splat whose position, value or radius is not a number is left out.
    void splat(const Point3d& p, double value, double radius);
    // Sets the value of every data point at exactly (x, z); hit counts stay.
    void setValue(double x, double z, double value);
    // Means of the splats, the value range, the levels and the contour segments.
    void extractContours();

    // OpenGL drawing (defined with the view, which calls them with its context current).
    void drawContours(double heightScale, int colourMode) const;
    void drawSurface(double alpha, double height) const;

    // The ramp of the contour drawing: the heat ramp computed with 4 pi in single precision.
    static void rampColour(double f, double& r, double& g, double& b);

    double _unit = 0.0;
    int _saddle = 0;
    std::vector<std::vector<Point3d>> _contour_segs;
    bool _needs_reset = false;
    std::vector<Point3d> _data_grid;
    std::vector<int> _hits;
    std::vector<double> _levels;
    int _nx = 0;
    int _nz = 0;
    double _min = 0.0;
    double _max = 0.0;
    double _range = 0.0;
    double _interval = 0.0;
    bool _fixed_low = false;
    bool _fixed_high = false;
    double _low = 0.0;
    double _high = 0.0;

private:
    void square(double level, int i, int j);
};

// A contour grid filled by kriging: _k estimates the values at the same points.
class KrigingContourGrid : public ContourGrid {
public:
    void setup(const gmtl::AABoxd& box, double unit, double interval, double range, int saddle);
    void addSample(const Point3d& p, double value);
    // Runs the kriging and sets the estimates as the data values. False when stopped (the values are
    // then left as they were).
    bool krige(int type, Progress* progress = nullptr);
    // Sets the estimates of the last run as the data values of `target` (a grid laid like this one).
    void applyEstimates(ContourGrid& target) const;

    Kriging _k;
};
