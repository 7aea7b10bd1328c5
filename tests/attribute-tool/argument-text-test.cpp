// The tool's text rules that need no server: argument kinds, job id conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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

TEST(JobId, AllDigitsUpToTheLargestId) {
    const std::vector<std::pair<const char*, std::optional<std::int32_t>>> kCases = {
        {"42", 42},
        {"0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"4294967338", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"42abc", std::nullopt},
        {"4 2", std::nullopt},
        {" 42", std::nullopt},
        {"+8", std::nullopt},
        {"-7", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, want] : kCases) {
        EXPECT_EQ(want, job_id_from_text(text)) << text;
    }
}

}  // namespace
