// The tool's text rules that need no server: the argument kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attribute-operations.h"
#include "command-line.h"

namespace {

TEST(ArgumentKinds, ByTheFirstFourBytes) {
    // The bits come from each whole argument's first four bytes, compared case-sensitively. An
    // argument holding several pairs counts by its start only. No arguments give 0, and a mix sets
    // both bits.
    const std::vector<std::pair<std::vector<std::string>, int>> kCases = {
        {{}, 0},
        {{"job-name=x"}, ARGS_PLAIN},
        {{"mac-inv-num=1"}, ARGS_MAC},
        {{"mac-"}, ARGS_MAC},
        {{"MAC-inv-num=1"}, ARGS_PLAIN},
        {{"mac"}, ARGS_PLAIN},
        {{"macinv=1"}, ARGS_PLAIN},
        {{""}, ARGS_PLAIN},
        {{"job-name=x mac-inv-num=1"}, ARGS_PLAIN},
        {{"mac-inv-num=1 job-name=x"}, ARGS_MAC},
        {{"mac-a=1", "copies=1", "mac-b=2"}, ARGS_PLAIN | ARGS_MAC},
    };
    for (const auto& [arguments, want] : kCases) {
        EXPECT_EQ(want, classify_arguments(arguments)) << testing::PrintToString(arguments);
    }
}

}  // namespace
