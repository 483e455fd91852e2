#pragma once

#include <vector>

class City;
class Node;
class Route;

// What a new job does with the routes and the openness rays that earlier jobs left on screen.
//
// Every job starts from a clear picture: the routes of `_routes` and the rays and hit points of the
// openness tool that an earlier job drew are emptied when the next job begins. Only the jobs that
// build on the routes on purpose keep them:
// - mode_shortestpath_complex_add (17) adds the k shortest routes to a further target,
// - mode_shortestpath_simple (47) appends the paths to each destination that a click adds (a click
//   that replaces them empties the routes itself before it starts the job),
// - mode_return_path (37) appends the return path from each origin that a click adds,
// - mode_agents (38) hands the routes to the agents and puts them back afterwards.
// The rays belong to the local openness check that cast them; every job empties them (a local check
// casts its own).
bool jobKeepsRoutes(int mode);

// Empties, in one section under the City's mutex, what the job of `mode` does not keep. Called by the
// worker as a job begins.
void clearEarlierJobResults(City& city, int mode);

// Publishes, in one section under the City's mutex, the routes a job that adds to the routes found from
// `from` to `to` (the same node for return paths) in place of the routes with the same two ends that an
// earlier run left: a job started again (after a change of costs, say) or a second click on the same
// target replaces its own routes instead of drawing them twice; the routes to other ends stay.
// `routes` is emptied.
void replaceRoutesBetween(City& city, Node* from, Node* to, std::vector<Route>& routes);
