/*
 * Helpers for vesker's end-to-end tests run the built binary and turn the requests it sent into
 * text lines for comparison. run_vesker() fixes the locale and, when a shell redirection is given,
 * starts vesker through /bin/sh so the redirection applies to vesker's own streams. describe()
 * builds one line per request from the operation code, resource, job-uri, requesting user and job
 * attributes, using tagged() and tag_word() to print each value with its tag. golden_help() reads
 * the expected usage text.
 */
#include "vesker-run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace vesker_test {

std::string vesker_path() {
    return testing_support::bin_dir() + "/vesker";
}

testing_support::RunResult run_vesker(const std::vector<std::string>& arguments,
                                      const Environment& env, const std::string& redirection) {
    std::vector<std::string> argv{vesker_path()};
    if (!redirection.empty()) {
        // sh runs exec "$0" "$@", so vesker's path is $0 and the appended arguments become "$@",
        // and exec leaves no shell process between the test and vesker.
        argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirection, vesker_path()};
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Environment full_env = env;
    full_env["LC_ALL"] = "C";
    full_env["POSIXLY_CORRECT"] = std::nullopt;  // it would stop getopt's reordering
    return testing_support::run_program(argv, "", full_env, 60);
}

namespace {

std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values) {
        // The comma goes only between values: {"a","b"} gives "a,b", and no values give "".
        text += (text.empty() ? "" : ",") + value;
    }
    return text;
}

// The value tags by a short word; any other as 0xHH.
std::string tag_word(int value_tag) {
    static const std::map<int, std::string> kWords = {
        {0x21, "integer"},  {0x22, "boolean"},    {0x23, "enum"},    {0x30, "octets"},
        {0x31, "date"},     {0x32, "resolution"}, {0x33, "range"},   {0x34, "collection"},
        {0x35, "textLang"}, {0x36, "nameLang"},   {0x41, "text"},    {0x42, "name"},
        {0x44, "keyword"},  {0x45, "uri"},        {0x47, "charset"}, {0x48, "language"},
        {0x49, "mimeType"},
    };
    auto word = kWords.find(value_tag);
    if (word != kWords.end()) {
        return word->second;
    }
    char hex[8];
    // Only the low byte is printed, so an unknown tag such as 0x13 gives "0x13".
    std::snprintf(hex, sizeof hex, "0x%02X", value_tag & 0xFF);
    return hex;
}

// Every value with its tag, so that two enums (enum:4,enum:5) never pass for one text
// (text:4\,5): a comma or a backslash inside a value is shown after a backslash.
std::string tagged(const testing_support::LoggedAttribute& attribute) {
    std::string text;
    for (const std::string& value : attribute.values) {
        text += (text.empty() ? "" : ",") + tag_word(attribute.value_tag) + ":";
        for (char c : value) {
            if (c == ',' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
    }
    // An attribute without values, such as an out-of-band one, shows as its tag alone, for example
    // "0x13".
    return attribute.values.empty() ? tag_word(attribute.value_tag) : text;
}

}  // namespace

std::string describe(const testing_support::LoggedRequest& request) {
    char operation[16];
    // The operation is padded to four uppercase hex digits, so 0x14 gives "0x0014".
    std::snprintf(operation, sizeof operation, "0x%04X", request.operation);
    std::string line = std::string(operation) + " " + request.resource;
    if (const auto* uri = request.find("job-uri")) {
        line += " " + joined(uri->values);
    }
    if (const auto* user = request.find("requesting-user-name")) {
        line += " by=" + joined(user->values);
    }
    // Only the job group (tag 0x02) is listed, in the order the request holds it.
    for (const auto& attribute : request.group(0x02)) {
        line += " " + attribute.name + "=" + tagged(attribute);
    }
    return line;
}

std::vector<std::string> describe(const std::vector<testing_support::LoggedRequest>& requests) {
    std::vector<std::string> lines;
    for (const auto& request : requests) {
        lines.push_back(describe(request));
    }
    return lines;
}

std::string golden_help() {
    std::ifstream file(VESKER_GOLDEN_DIR "/vesker-help.txt", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A missing or empty file fails the test but still returns "", so the caller's comparison runs
    // and reports the difference.
    if (text.str().empty()) {
        ADD_FAILURE() << "no golden usage text in " VESKER_GOLDEN_DIR;
    }
    return text.str();
}

}  // namespace vesker_test
