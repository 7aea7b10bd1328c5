// The job check and the attribute entry: which jobs are refused and how, what is asked, and what
// reaches the server in the two attribute requests.
#include <gtest/gtest.h>

#include "console-test-support.h"
#include "hostile-values.h"

namespace {

using namespace console_test;
using testing_support::ServerOptions;

struct Outcome {
    RunResult run;
    std::vector<LoggedRequest> requests;
};

// Runs the console on a fixture holding job 42 with the given attributes.
Outcome run_on_job(const std::string& job_attributes, const std::string& input,
                   std::vector<std::string> faults = {}) {
    ServerOptions options;
    options.fixture = "job\njob-id integer 42\n" + job_attributes;
    options.faults = std::move(faults);
    TestServer server(options);
    Outcome outcome{run_console(server, input), {}};
    outcome.requests = server.requests();
    return outcome;
}

// What the operator sees after the listing and the job id prompt.
std::string after_prompt(const std::string& out) {
    const std::string prompt = "Choose job ID to mark: ";
    std::size_t at = out.find(prompt);
    return at == std::string::npos ? out : out.substr(at + prompt.size());
}

const char* const kMacQuestions =
    "Enter MAC inventory number: Enter job owner phone: Enter workplace ID: "
    "Enter distribution list, addresses separated by '^': ";

TEST(JobCheck, RefusedJobsGetTheFirstFailedCheckOnly) {
    struct Case {
        std::string attributes;
        std::string want_err;
    };
    const std::string not_held = "Job state is not Held.\n";
    const std::string zero = "Zero Job MAC, doesn't need markering.\n";
    const std::string marked = "Job is already marked.\n";
    const Case kCases[] = {
        {"job-state enum 3\nmac-job-mac text \"s1:c1\"\n", not_held},
        {"mac-job-mac text \"s1:c1\"\n", not_held},
        {"job-state keyword pending-held\nmac-job-mac text \"s1:c1\"\n", not_held},
        {"job-state enum 4\nmac-job-mac text \"0:0\"\n", zero},
        {"job-state enum 4\nmac-job-mac text \"\"\n", zero},
        {"job-state enum 4\n", zero},
        {"job-state enum 4\nmac-job-mac keyword s1\n", zero},
        {"job-state enum 4\nmac-job-mac text \"s1:c1\"\nmac-job-derive integer 0\n", marked},
        {"job-state enum 4\nmac-job-mac text \"s1:c1\"\nmac-job-derive text \"no\"\n", marked},
        {"job-state enum 3\nmac-job-mac text \"0:0\"\nmac-job-derive integer 1\n", not_held},
        {"job-state enum 4\nmac-job-mac text \"0:0\"\nmac-job-derive integer 1\n", zero},
    };
    for (const auto& [attributes, want_err] : kCases) {
        SCOPED_TRACE(attributes);
        Outcome outcome = run_on_job(attributes, "42\nname\n1\n2\n3\n4\n");
        EXPECT_EQ(want_err, outcome.run.err);
        EXPECT_EQ("Setting Job MAC attributes...\n", after_prompt(outcome.run.out));
        EXPECT_EQ(255, outcome.run.status);
        EXPECT_EQ((std::vector<int>{GET_JOBS, GET_JOB_ATTRIBUTES}), operations(outcome.requests));
    }
}

TEST(JobCheck, FailedFetchPrintsOnlyItsOwnError) {
    Outcome outcome = run_on_job("job-state enum 4\nmac-job-mac text \"s1\"\n", "42\n",
                                 {"Get-Job-Attributes=status:0x0500"});
    EXPECT_EQ(0u, outcome.run.err.rfind("Error while requesting: ", 0)) << outcome.run.err;
    EXPECT_EQ(outcome.run.err.size() - 1, outcome.run.err.find('\n'));
    EXPECT_EQ("Setting Job MAC attributes...\n", after_prompt(outcome.run.out));
    EXPECT_EQ(255, outcome.run.status);
}

// Copies and job name are sent only when missing, in one request, before the MAC questions.
TEST(JobCheck, MissingStandardAttributes) {
    const std::string held = "job-state enum 4\nmac-job-mac text \"s1:c1\"\n";
    struct Case {
        std::string attributes;
        std::string want_dialogue;  // before the MAC questions
        std::vector<Attribute> want_set;
    };
    const Case kCases[] = {
        {held + "copies integer 2\njob-name name \"Known\"\n", "", {}},
        {held + "job-name name \"Known\"\n", "", {{"copies", TAG_INTEGER, {"1"}}}},
        {held + "copies integer 2\n",
         "Attribute with name 'job-name' not defined.\nEnter name for job with ID 42: ",
         {{"job-name", TAG_NAME, {"Typed name"}}}},
        // An empty text is no value: the job counts as having no name.
        {held + "copies integer 2\njob-name name \"\"\n",
         "Attribute with name 'job-name' not defined.\nEnter name for job with ID 42: ",
         {{"job-name", TAG_NAME, {"Typed name"}}}},
    };
    for (const auto& [attributes, want_dialogue, want_set] : kCases) {
        SCOPED_TRACE(attributes);
        std::string input = "42\n" + std::string(want_dialogue.empty() ? "" : "Typed name\n") +
                            "inv\nphone\nwp\ndist\n";
        Outcome outcome = run_on_job(attributes, input);
        EXPECT_EQ("Setting Job MAC attributes...\n" + want_dialogue + kMacQuestions +
                      "Markering Job 42 wait...\nDerived Jobs:\nDerived Job ID's: 43 44\n",
                  after_prompt(outcome.run.out));
        EXPECT_EQ(0, outcome.run.status);
        EXPECT_EQ(want_set.empty() ? 0 : 1, count_operation(outcome.requests, SET_JOB_ATTRIBUTES));
        if (!want_set.empty()) {
            EXPECT_EQ(want_set,
                      attributes_of_group(first_request(outcome.requests, SET_JOB_ATTRIBUTES),
                                          GROUP_JOB));
        }
        EXPECT_EQ((std::vector<Attribute>{{"mac-distribution", TAG_NAME, {"dist"}},
                                          {"mac-inv-num", TAG_NAME, {"inv"}},
                                          {"mac-owner-phone", TAG_NAME, {"phone"}},
                                          {"mac-workplace-id", TAG_NAME, {"wp"}}}),
                  attributes_of_group(first_request(outcome.requests, SET_JOB_MAC_ATTRIBUTES),
                                      GROUP_JOB));
    }
}

TEST(JobCheck, FailedAttributeRequestsStopTheRun) {
    const std::string job = "job-state enum 4\nmac-job-mac text \"s1:c1\"\n";
    {
        SCOPED_TRACE("Set-Job-Attributes refused: no MAC question is asked");
        Outcome outcome = run_on_job(job, "42\nName\ninv\n", {"Set-Job-Attributes=status:0x0400"});
        EXPECT_EQ(
            "Setting Job MAC attributes...\nAttribute with name 'job-name' not defined.\n"
            "Enter name for job with ID 42: ",
            after_prompt(outcome.run.out));
        EXPECT_EQ(0u, outcome.run.err.rfind("Error while requesting: ", 0)) << outcome.run.err;
        EXPECT_EQ(255, outcome.run.status);
        EXPECT_EQ((std::vector<int>{GET_JOBS, GET_JOB_ATTRIBUTES, SET_JOB_ATTRIBUTES}),
                  operations(outcome.requests));
    }
    {
        SCOPED_TRACE("Set-Job-MAC-Attributes refused: no marking request");
        Outcome outcome =
            run_on_job(job + "copies integer 1\njob-name name \"N\"\n",
                       "42\ninv\nphone\nwp\ndist\n", {"Set-Job-MAC-Attributes=close"});
        EXPECT_EQ(std::string("Setting Job MAC attributes...\n") + kMacQuestions,
                  after_prompt(outcome.run.out));
        EXPECT_EQ(0u, outcome.run.err.rfind("Can not do request: ", 0)) << outcome.run.err;
        EXPECT_EQ(255, outcome.run.status);
        EXPECT_EQ((std::vector<int>{GET_JOBS, GET_JOB_ATTRIBUTES, SET_JOB_MAC_ATTRIBUTES}),
                  operations(outcome.requests));
    }
}

// Whatever the operator types reaches the server as exactly one attribute holding exactly the
// typed bytes: nothing is split at blanks, unquoted, unescaped or read as another type.
TEST(JobCheck, EveryAnswerIsStoredWhole) {
    const std::string job = "job-state enum 4\nmac-job-mac text \"s1:c1\"\ncopies integer 1\n";
    // Control characters are no answer at all (below).
    for (const testing_support::HostileValue& value : testing_support::hostile_values()) {
        if (value.control) {
            continue;
        }
        const std::string& answer = value.bytes;
        SCOPED_TRACE("answer " + testing::PrintToString(answer));
        std::string input = "42\n";
        for (int question = 0; question < 5; ++question) {
            input += answer + "\n";
        }
        // The marking request is refused so that the run ends without the wait.
        Outcome outcome = run_on_job(job, input, {"Rode-Rir=status:0x0400"});
        EXPECT_EQ(
            (std::vector<Attribute>{{"job-name", TAG_NAME, {answer}}}),
            attributes_of_group(first_request(outcome.requests, SET_JOB_ATTRIBUTES), GROUP_JOB));
        EXPECT_EQ((std::vector<Attribute>{{"mac-distribution", TAG_NAME, {answer}},
                                          {"mac-inv-num", TAG_NAME, {answer}},
                                          {"mac-owner-phone", TAG_NAME, {answer}},
                                          {"mac-workplace-id", TAG_NAME, {answer}}}),
                  attributes_of_group(first_request(outcome.requests, SET_JOB_MAC_ATTRIBUTES),
                                      GROUP_JOB));
        EXPECT_EQ(0u, outcome.run.err.rfind("Error while requesting: ", 0)) << outcome.run.err;
    }
}

// A long answer is taken whole and leaves the following questions their own lines; a last
// answer without a line feed is still an answer.
TEST(JobCheck, LongAnswersAndALastLineWithoutLineFeed) {
    const std::string job = "job-state enum 4\nmac-job-mac text \"s1:c1\"\ncopies integer 1\n";
    const std::string long_name(127, 'n');
    const std::string longer(300, 'i');
    Outcome outcome = run_on_job(job, "42\n" + long_name + "\n" + longer + "\nphone\n\nlast",
                                 {"Rode-Rir=status:0x0400"});
    EXPECT_EQ(
        "Setting Job MAC attributes...\nAttribute with name 'job-name' not defined.\n"
        "Enter name for job with ID 42: " +
            std::string(kMacQuestions) + "Markering Job 42 wait...\n",
        after_prompt(outcome.run.out));
    EXPECT_EQ((std::vector<Attribute>{{"job-name", TAG_NAME, {long_name}}}),
              attributes_of_group(first_request(outcome.requests, SET_JOB_ATTRIBUTES), GROUP_JOB));
    EXPECT_EQ(
        (std::vector<Attribute>{{"mac-distribution", TAG_NAME, {"last"}},
                                {"mac-inv-num", TAG_NAME, {longer}},
                                {"mac-owner-phone", TAG_NAME, {"phone"}},
                                {"mac-workplace-id", TAG_NAME, {""}}}),
        attributes_of_group(first_request(outcome.requests, SET_JOB_MAC_ATTRIBUTES), GROUP_JOB));
}

// Blanks and blank lines around the id, and a CR before each line feed, never become part of an
// answer: every answer still lands in its own attribute.
TEST(JobCheck, LineEndsNeverShiftOrChangeTheAnswers) {
    const std::string job = "job-state enum 4\nmac-job-mac text \"s1:c1\"\ncopies integer 1\n";
    const std::string kInputs[] = {
        "42 \nName\ninv\nphone\nwp\ndist\n",
        "42\r\nName\r\ninv\r\nphone\r\nwp\r\ndist\r\n",
        "\n \t\n42\nName\ninv\nphone\nwp\ndist\n",
        "  42\t\nName\ninv\nphone\nwp\ndist",
    };
    for (const std::string& input : kInputs) {
        SCOPED_TRACE(testing::PrintToString(input));
        Outcome outcome = run_on_job(job, input, {"Rode-Rir=status:0x0400"});
        EXPECT_EQ(
            (std::vector<Attribute>{{"job-name", TAG_NAME, {"Name"}}}),
            attributes_of_group(first_request(outcome.requests, SET_JOB_ATTRIBUTES), GROUP_JOB));
        EXPECT_EQ((std::vector<Attribute>{{"mac-distribution", TAG_NAME, {"dist"}},
                                          {"mac-inv-num", TAG_NAME, {"inv"}},
                                          {"mac-owner-phone", TAG_NAME, {"phone"}},
                                          {"mac-workplace-id", TAG_NAME, {"wp"}}}),
                  attributes_of_group(first_request(outcome.requests, SET_JOB_MAC_ATTRIBUTES),
                                      GROUP_JOB));
    }
}

// Input that ends before an answer, or an answer with a NUL byte or another control character
// (an editing key that arrived as bytes, pasted text), is no answer to store: the run stops at
// that question, stores nothing more and never marks the job.
TEST(JobCheck, NoAnswerStopsTheRunUnmarked) {
    using namespace std::string_literals;  // the inputs hold NUL bytes
    const std::string held = "job-state enum 4\nmac-job-mac text \"s1:c1\"\n";
    const std::string ended = "Input ended before the answer; job 42 is left unmarked.\n";
    const std::string nul =
        "The answer holds a NUL byte and cannot be stored as typed; job 42 is left unmarked.\n";
    const std::string control =
        "The answer holds a control character and cannot be stored as typed; job 42 is left "
        "unmarked.\n";
    const std::string name_question =
        "Attribute with name 'job-name' not defined.\nEnter name for job with ID 42: ";
    const std::string inv_question = name_question + "Enter MAC inventory number: ";
    struct Case {
        std::string attributes;
        std::string input;
        std::string want_err;
        std::string want_questions;  // what is asked, after "Setting Job MAC attributes..."
        std::vector<int> want_requests;
    };
    const std::vector<int> checked{GET_JOBS, GET_JOB_ATTRIBUTES};
    const std::vector<int> named{GET_JOBS, GET_JOB_ATTRIBUTES, SET_JOB_ATTRIBUTES};
    const Case kCases[] = {
        // Not even the copy count goes out when the name question gets no answer.
        {held, "42\n", ended, name_question, checked},
        {held, "42\nName", ended, name_question + "Enter MAC inventory number: ", named},
        {held + "copies integer 1\njob-name name \"N\"\n", "42\ninv\nphone\nwp\n", ended,
         kMacQuestions, checked},
        {held, "42\n555\0Name\n"s, nul, name_question, checked},
        {held,
         "42\nName\ninv\n555\0"
         "100\nwp\ndist\n"s,
         nul, name_question + "Enter MAC inventory number: Enter job owner phone: ", named},
        // Left, Left, "2" typed into a pipe: the editing keys' bytes, not an edit.
        {held, "42\nName\nINV-1\x1b[D\x1b[D2\nphone\nwp\ndist\n", control, inv_question, named},
        {held, "42\nNa\x7fme\n", control, name_question, checked},
        {held, "42\nNa\rme\n", control, name_question, checked},
        {held, "42\nNa\x01me\n", control, name_question, checked},
        // C1 characters: U+009B in UTF-8, and the bare byte 0x85 outside any UTF-8 character.
        {held, "42\nName\ni\xc2\x9bnv\n", control, inv_question, named},
        {held, "42\nName\ninv\xc2\x85\n", control, inv_question, named},
        {held, "42\nName\ninv\x85\n", control, inv_question, named},
    };
    for (const auto& [attributes, input, want_err, want_questions, want_requests] : kCases) {
        SCOPED_TRACE(testing::PrintToString(input));
        Outcome outcome = run_on_job(attributes, input);
        EXPECT_EQ(want_err, outcome.run.err);
        EXPECT_EQ("Setting Job MAC attributes...\n" + want_questions,
                  after_prompt(outcome.run.out));
        EXPECT_EQ(255, outcome.run.status);
        EXPECT_EQ(want_requests, operations(outcome.requests));
    }
}

}  // namespace
