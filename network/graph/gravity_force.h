#pragma once

// One attraction of the gravity measure: the unit direction toward the other node scaled by the
// force, and the force magnitude.
struct GravityForce {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double force = 0.0;
};
