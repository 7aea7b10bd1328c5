// The tool's text rules that need no server: argument kinds, job id conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "attribute-operations.h"
#include "command-line.h"

namespace {

TEST(ArgumentKinds, ByTheFirstFourBytes) {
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

TEST(JobId, ConvertsLikeStrtolKeepingLow32Bits) {
    const std::vector<std::pair<const char*, std::int32_t>> kCases = {
        {"42", 42},
        {"42abc", 42},
        {"  -7", -7},
        {"+8", 8},
        {"abc", 0},
        {"", 0},
        {"2147483647", 2147483647},
        {"2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967338", 42},
        {"99999999999999999999", -1},  // strtol clamps to LONG_MAX
    };
    for (const auto& [text, want] : kCases) {
        EXPECT_EQ(want, job_id_from_text(text)) << text;
    }
}

}  // namespace
