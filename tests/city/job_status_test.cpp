// The status a job leaves behind: never a text that reads as if the job still ran.
#include <gtest/gtest.h>

#include "job_status.h"

namespace {

// Both halves of each row are checked, e.g. "12 agents processing....": finished it must read "12
// agents done", stopped "stopped: 12 agents processing". Each finished text is in the past tense,
// each stopped text is the working text behind "stopped: ", and trailing dots are dropped in both.
TEST(JobStatus, WorkingTextsTurnIntoWhatWasDone) {
    // One row per working text: the status while running, then what must be left once it finished
    // and once it was stopped.
    const struct {
        const char* status;
        const char* finished;
        const char* stopped;
    } cases[] = {
        {"finding shortest paths", "found shortest paths", "stopped: finding shortest paths"},
        {"generating kriging contour", "generated kriging contour", "stopped: generating kriging contour"},
        {"generating contour", "generated contour", "stopped: generating contour"},
        {"generate MST from 12 node(s)", "generated MST from 12 node(s)",
         "stopped: generate MST from 12 node(s)"},
        {"generate mode_fullgraph from 3 node(s)", "generated mode_fullgraph from 3 node(s)",
         "stopped: generate mode_fullgraph from 3 node(s)"},
        {"evaluating betweenness centrality....", "evaluated betweenness centrality",
         "stopped: evaluating betweenness centrality"},
        {"evaluating spheres", "evaluated spheres", "stopped: evaluating spheres"},
        {"find unsolved nodes", "found unsolved nodes", "stopped: find unsolved nodes"},
        {"find parking capacity", "found parking capacity", "stopped: find parking capacity"},
        {"clustering by k-means (network)", "clustered by k-means (network)",
         "stopped: clustering by k-means (network)"},
        {"measuring distance", "measured distance", "stopped: measuring distance"},
        {"openness check", "openness checked", "stopped: openness check"},
        {"12 agents processing....", "12 agents done", "stopped: 12 agents processing"},
        {"adding 3 agent(s)", "added 3 agent(s)", "stopped: adding 3 agent(s)"},
    };
    // The second argument picks the case: false is a finished job, true a stopped one.
    for (const auto& c : cases) {
        // The working text is streamed into the failure message, so a failing row names itself
        // among the fourteen.
        EXPECT_EQ(settledJobStatus(c.status, false), c.finished) << c.status;
        EXPECT_EQ(settledJobStatus(c.status, true), c.stopped) << c.status;
    }
}

// Texts that report a result or a reason have nothing to settle, whether the job finished or was
// stopped.
TEST(JobStatus, ResultsAndReasonsStayAsTheyAre) {
    // Among these are texts that look like working texts but are not, such as "spheres to go".
    // There is also one that ends in a newline and one that holds quotes.
    for (const char* text :
         {"Degree Centrality 0.1 ~ 0.4 (1 ~ 4)", "no root node: pick a root first", "node:1 10.00 m", "",
          "3 shortest path(s) from node 1 to node 7", "no path from node 1 to node 7", "spheres to go",
          "MST: 1 node(s) to connect, at least 2 are needed (pick them with \"set nodes\")",
          "loaded sample_town.3dm", "openness ratio: 1~1\n"}) {
        // Both the finished and the stopped call must return the text unchanged.
        EXPECT_EQ(settledJobStatus(text, false), text);
        EXPECT_EQ(settledJobStatus(text, true), text);
    }
}

}  // namespace
