#pragma once

// The colour ramp of node values: blue (0) through cyan (0.25), green (0.5) and yellow (0.75) to red (1).
// Values below 0 and NaN are blue, values from 1 up are red.

// Channels 0..255 (a ramp value t in between becomes t * 255 truncated).
void heatColor(double x, int& r, int& g, int& b);
// Channels 0..1.
void heatColorF(double x, double& r, double& g, double& b);
