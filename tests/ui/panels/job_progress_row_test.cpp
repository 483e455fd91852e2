#include <gtest/gtest.h>

#include "job_progress_row.h"

namespace {

// A slow job is seen to move: small percentages keep more decimals.
TEST(JobProgressTextTest, KeepsDecimalsThatMove) {
    struct Case {
        double percent;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.000 %"}, {0.0004, "0.000 %"}, {0.0035, "0.004 %"}, {0.09, "0.090 %"},
        {0.1, "0.10 %"},  {0.35, "0.35 %"},    {0.999, "1.00 %"},   {1.0, "1.0 %"},
        {42.24, "42.2 %"}, {100.0, "100.0 %"},
    };
    for (const Case& c : cases) EXPECT_EQ(jobProgressText(c.percent).toStdString(), c.text) << c.percent;
    // A job that counts its steps shows how many are done.
    EXPECT_EQ(jobProgressText(0.0022, 137, 6012000).toStdString(), "0.002 %  (137 / 6012000)");
    EXPECT_EQ(jobProgressText(50.0, 3, 6).toStdString(), "50.0 %  (3 / 6)");
    EXPECT_EQ(jobProgressText(50.0, 3, 0).toStdString(), "50.0 %");
}

}  // namespace
