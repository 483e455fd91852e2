// The City's evaluation flags as a network file gives them back: any length, a missing entry reads
// false, setting one lengthens the list to the usual twelve (or just past it), clearing a missing one
// changes nothing.
#include <gtest/gtest.h>

#include "evaluation_flags.h"

namespace {

TEST(EvaluationFlags, MissingEntriesReadFalseAndSettingLengthensTheList) {
    struct Case {
        const char* what;
        std::vector<bool> start;
        std::size_t entry;
        bool value;
        std::vector<bool> after;
    };
    const std::vector<bool> twelve(12, false);
    std::vector<bool> sixSet = twelve;
    sixSet[6] = true;
    std::vector<bool> firstAndSixSet = sixSet;
    firstAndSixSet[0] = true;
    std::vector<bool> thirteen(13, false);
    thirteen[12] = true;
    std::vector<bool> fifteen(15, false);
    fifteen[14] = true;
    const Case cases[] = {
        {"set within five", {false, false, false, false, false}, 2, true, {false, false, true, false, false}},
        {"set past five", {true, false, false, false, false}, 6, true, firstAndSixSet},
        {"clear past five", {true, false, false, false, false}, 6, false, {true, false, false, false, false}},
        {"set in an empty list", {}, 6, true, sixSet},
        {"set the thirteenth", twelve, 12, true, thirteen},
        {"set past twelve", twelve, 14, true, fifteen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EvaluationFlags flags = c.start;
        EXPECT_FALSE(flags[40]);
        EXPECT_EQ(flags.size(), c.start.size()) << "reading changes nothing";
        flags[c.entry] = c.value;
        EXPECT_EQ(static_cast<const std::vector<bool>&>(flags), c.after);
        EXPECT_EQ(bool(flags[c.entry]), c.value);
        const EvaluationFlags& read = flags;
        EXPECT_EQ(read[c.entry], c.value);
    }
}

}  // namespace
