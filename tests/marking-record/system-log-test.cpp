// The marking record as the system log receives it. Each program runs in a mount namespace of
// its own whose /dev is a tmpfs with the machine's null, tty and friends, and whose /dev/log is
// a datagram socket this test reads: nothing but the place syslog(3) always writes to is
// changed, and nothing on the machine's own log is touched.
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "answer-peer.h"
#include "marking-record.h"
#include "test-support.h"

namespace {

using testing_support::ChildProcess;
using testing_support::EnvironmentChanges;
using testing_support::ProcessOptions;
using testing_support::RunResult;
using testing_support::ServerOptions;
using testing_support::TestServer;

// One datagram as syslog(3) sends it: "<PRI>Mmm dd hh:mm:ss IDENT[PID]: TEXT".
struct Received {
    int facility = -1;
    int severity = -1;
    std::string stamp;
    std::string program;
    int pid = 0;
    std::string text;
    std::string datagram;
};

Received parse_datagram(const std::string& datagram) {
    // The month is the C locale's, whatever the program's: the record is never translated.
    static const std::regex kForm(
        R"(<([0-9]+)>((?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 0-9][0-9] )"
        R"([0-9]{2}:[0-9]{2}:[0-9]{2}) ([^[ ]+)\[([0-9]+)\]: (.*))");
    Received received;
    received.datagram = datagram;
    std::smatch match;
    if (!std::regex_match(datagram, match, kForm)) {
        ADD_FAILURE() << "not a syslog datagram: " << datagram;
        return received;
    }
    int priority = std::stoi(match[1]);
    received.facility = priority >> 3;
    received.severity = priority & 7;
    received.stamp = match[2];
    received.program = match[3];
    received.pid = std::stoi(match[4]);
    received.text = match[5];
    return received;
}

// The socket that is /dev/log for the programs, in a private folder of its own.
class SystemLog {
  public:
    SystemLog() {
        char folder[] = "/tmp/marking-record-log.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            ADD_FAILURE() << "no folder for the log socket";
            return;
        }
        folder_ = folder;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = socket_path();
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot bind the log socket " << path;
        }
    }
    ~SystemLog() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (!folder_.empty()) {
            unlink(socket_path().c_str());
            rmdir(folder_.c_str());
        }
    }
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    std::string socket_path() const { return folder_ + "/log"; }
    std::string folder() const { return folder_; }

    // Every datagram that has arrived so far. syslog(3) sends each record before it returns,
    // so what a program wrote before the moment of the call is all here.
    std::vector<Received> take() {
        std::vector<Received> taken;
        char buffer[65536];
        ssize_t count;
        while ((count = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0) {
            taken.push_back(parse_datagram(std::string(buffer, static_cast<size_t>(count))));
        }
        return taken;
    }

  private:
    std::string folder_;
    int fd_ = -1;
};

// What this process's audit ids and user add to a request line; the programs inherit them.
std::string own_ids() {
    std::string ids = " uid=" + std::to_string(getuid());
    for (const auto& [key, path] :
         {std::pair{"auid", "/proc/self/loginuid"}, std::pair{"ses", "/proc/self/sessionid"}}) {
        std::ifstream file(path);
        std::string number;
        if (std::getline(file, number) && !number.empty() && number != "4294967295") {
            ids += std::string(" ") + key + "=" + number;
        }
    }
    return ids;
}

// The texts of the records, in the order they came.
std::vector<std::string> texts_of(const std::vector<Received>& records) {
    std::vector<std::string> texts;
    for (const Received& record : records) {
        texts.push_back(record.text);
    }
    return texts;
}

// Every record came from the program's own process, at authpriv, with the severity of each.
void expect_authpriv(const std::vector<Received>& records, const std::string& program, pid_t pid,
                     const std::vector<int>& severities) {
    ASSERT_EQ(severities.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].datagram);
        EXPECT_EQ(LOG_AUTHPRIV >> 3, records[i].facility);
        EXPECT_EQ(severities[i], records[i].severity);
        EXPECT_EQ(program, records[i].program);
        EXPECT_EQ(pid, records[i].pid);
    }
}

#define SKIP_UNLESS_ROOT()                                                              \
    if (geteuid() != 0) {                                                               \
        GTEST_SKIP() << "a /dev of the program's own needs a mount namespace, so root"; \
    }

ProcessOptions with_system_log(const SystemLog& log, const EnvironmentChanges& env) {
    ProcessOptions options;
    options.env = env;
    options.devices = testing_support::PrivateDevices{log.socket_path()};
    return options;
}

// A held, labelled job without a name: the operator types one, so that the record can be shown
// never to hold it.
const char* const kJob41 = R"(
job
job-id integer 41
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
copies integer 1
mac-job-mac text "s2:c1"
)";

// quillan-bin marks job 41: the operator types a job name, the accounting details and, asked by
// the print library on the terminal, a password. The records name the job, the server, the
// user, the label, the inventory number and the workplace; never the name, the phone, the
// distribution list or the password.
TEST(SystemLogRecord, QuillanBinRecordsTheMarkingAndNoneOfItsSecrets) {
    SKIP_UNLESS_ROOT();
    const std::string kTitle = "Secret title of the job";
    const std::string kPhone = "+46 8 555 0142";
    const std::string kDistribution = "registry@corp.example^archive@corp.example";
    const std::string kPassword = "Pa55-word";
    SystemLog log;
    ServerOptions server_options;
    server_options.fixture = kJob41;
    server_options.faults = {"Rode-Rir=basic-auth:" + kPassword};
    TestServer server(server_options);
    EnvironmentChanges env = server.client_env();
    env["LC_ALL"] = "C";
    ProcessOptions options = with_system_log(log, env);
    options.stdin_text =
        "41\n" + kTitle + "\nINV 7=x\n" + kPhone + "\nWS-0417\n" + kDistribution + "\n";
    options.terminal = true;  // the library asks for the password on the terminal
    ChildProcess program({testing_support::bin_dir() + "/quillan-bin"}, options);
    const pid_t pid = program.pid();
    bool typed = false;
    RunResult run = program.finish(60, [&](const RunResult& so_far) {
        if (!typed && so_far.out.find("Password for ") != std::string::npos) {
            typed = program.type(kPassword + "\n");
        }
    });
    ASSERT_EQ(0, run.status) << run.out << run.err;
    EXPECT_TRUE(typed);

    std::vector<Received> records = log.take();
    expect_authpriv(records, "quillan-bin", pid, {LOG_NOTICE, LOG_NOTICE});
    EXPECT_EQ((std::vector<std::string>{"event=mark-request job=41 server=" + server.address() +
                                            " requesting-user=operator" + own_ids() +
                                            " label=s2:c1 inv=INV\\x207\\x3Dx workplace=WS-0417",
                                        "event=mark-result job=41 outcome=marked"}),
              texts_of(records));
    for (const std::string& secret :
         {kTitle, kPhone, kDistribution, kPassword, std::string("registry"), std::string("Pa55")}) {
        for (const Received& record : records) {
            EXPECT_EQ(std::string::npos, record.datagram.find(secret)) << record.datagram;
            EXPECT_EQ(std::string::npos, record.datagram.find(record_value(secret)))
                << record.datagram;
        }
    }
}

// The request-id of an IPP request as the peer received it (head and body), or 0.
int request_id_of(const std::string& request) {
    std::size_t body = request.find("\r\n\r\n");
    std::size_t at = request.find(std::string("\x02\x00\x50\x01", 4), body);
    if (body == std::string::npos || at == std::string::npos || at + 8 > request.size()) {
        return 0;
    }
    int id = 0;
    for (std::size_t i = at + 4; i < at + 8; ++i) {
        id = id * 256 + static_cast<unsigned char>(request[i]);
    }
    return id;
}

// A whole IPP answer with the status and no attributes beyond the two every answer has.
std::string answer_with(int status, int request_id) {
    std::string ipp{'\x02', '\x00', static_cast<char>(status >> 8), static_cast<char>(status)};
    for (int shift = 24; shift >= 0; shift -= 8) {
        ipp += static_cast<char>((request_id >> shift) & 0xff);
    }
    ipp += '\x01';
    for (const auto& [tag, name, value] :
         {std::tuple{'\x47', "attributes-charset", "utf-8"},
          std::tuple{'\x48', "attributes-natural-language", "en"}}) {
        ipp += tag;
        ipp += std::string{'\0', static_cast<char>(std::strlen(name))} + name;
        ipp += std::string{'\0', static_cast<char>(std::strlen(value))} + value;
    }
    ipp += '\x03';
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
           std::to_string(ipp.size()) + "\r\n\r\n" + ipp;
}

// The first record is in the log before the marking request reaches the server, the second
// only after its answer: seen from the server's side, by a peer that looks at the log at the
// moment the request arrives. vesker runs on a terminal, which its record names.
TEST(SystemLogRecord, VeskerRecordsBeforeTheRequestAndItsOutcomeAfter) {
    SKIP_UNLESS_ROOT();
    struct Case {
        int status;
        std::string result;
        int severity;
    };
    const Case kCases[] = {
        {0x0000, "event=mark-result job=42 outcome=marked", LOG_NOTICE},
        {0x0406, "event=mark-result job=42 outcome=refused status=client-error-not-found",
         LOG_WARNING},
    };
    for (const auto& [status, result, severity] : kCases) {
        SCOPED_TRACE(result);
        SystemLog log;
        std::vector<Received> at_request;
        int requests = 0;
        RunResult run;
        pid_t pid = 0;
        std::string address;
        {
            AnswerPeer peer([&, status = status](int, const std::string& request) {
                ++requests;
                at_request = log.take();
                return answer_with(status, request_id_of(request));
            });
            ASSERT_TRUE(peer.listening());
            address = peer.address();
            EnvironmentChanges env{{"CUPS_SERVER", address},
                                   {"CUPS_USER", "operator"},
                                   {"HOME", log.folder()},
                                   {"LC_ALL", "C"}};
            ProcessOptions options = with_system_log(log, env);
            options.terminal_io = true;
            ChildProcess vesker({testing_support::bin_dir() + "/vesker", "-m", "42"}, options);
            pid = vesker.pid();
            run = vesker.finish(60);
        }  // the peer's thread has ended: what it saw is ours to read
        EXPECT_EQ(status == 0 ? 0 : 1, run.status) << run.out;
        EXPECT_EQ(1, requests);
        expect_authpriv(at_request, "vesker", pid, {LOG_NOTICE});
        ASSERT_EQ(1u, at_request.size());
        const std::string request_line = "event=mark-request job=42 server=" + address +
                                         " requesting-user=operator" + own_ids() + " tty=pts/";
        EXPECT_EQ(request_line, at_request[0].text.substr(0, request_line.size()));
        EXPECT_TRUE(
            std::regex_match(at_request[0].text.substr(request_line.size()), std::regex("[0-9]+")))
            << at_request[0].text;
        std::vector<Received> after = log.take();
        expect_authpriv(after, "vesker", pid, {severity});
        EXPECT_EQ(std::vector<std::string>{result}, texts_of(after));
    }
}

const char* const kJob42 = R"(
job
job-id integer 42
job-name name "Quarterly report"
job-state enum 4
copies integer 1
mac-job-mac text "s3:c0"
)";

// What became of vesker's marking request, as the stand-in server makes it fail, under the
// Russian locale with its catalogue: the record is the same C-locale ASCII whatever the
// messages say. The accounting details stored by the same run are named only when the server
// took them.
TEST(SystemLogRecord, VeskerRecordsWhatBecameOfTheRequestInAnyLanguage) {
    SKIP_UNLESS_ROOT();
    struct Case {
        std::vector<std::string> faults;
        std::string details;
        std::string result;
        int severity;
    };
    const std::string kStored = " inv=\\xD0\\x98\\xD0\\x9D\\xD0\\x92-9 workplace=WS\\x201";
    const Case kCases[] = {
        {{}, kStored, "outcome=marked", LOG_NOTICE},
        {{"Rode-Rir=status:0x0406"},
         kStored,
         "outcome=refused status=client-error-not-found",
         LOG_WARNING},
        {{"Rode-Rir=truncate"}, kStored, "outcome=lost-then-marked", LOG_NOTICE},
        {{"Rode-Rir=close"}, kStored, "outcome=lost-not-marked", LOG_WARNING},
        {{"Rode-Rir=close", "Get-Job-Attributes=close"},
         kStored,
         "outcome=lost-unknown",
         LOG_WARNING},
        {{"Rode-Rir=http:403"}, kStored, "outcome=not-delivered", LOG_WARNING},
        {{"Set-Job-MAC-Attributes=status:0x0400"}, "", "outcome=marked", LOG_NOTICE},
    };
    for (const auto& [faults, details, result, severity] : kCases) {
        SCOPED_TRACE(testing::PrintToString(faults));
        SystemLog log;
        ServerOptions server_options;
        server_options.fixture = kJob42;
        server_options.faults = faults;
        TestServer server(server_options);
        EnvironmentChanges env = server.client_env();
        env["LOCPATH"] = TEST_LOCALE_DIR;
        env["LC_ALL"] = "ru_RU.UTF-8";
        env["LANGUAGE"] = std::nullopt;
        ProcessOptions options = with_system_log(log, env);
        options.folders = {{CATALOGUE_DIR, "/usr/share/locale"}};
        ChildProcess vesker({testing_support::bin_dir() + "/vesker", "-s", "-m", "42",
                             "mac-inv-num=ИНВ-9", "mac-workplace-id='WS 1'"},
                            options);
        const pid_t pid = vesker.pid();
        RunResult run = vesker.finish(60);
        EXPECT_EQ(severity == LOG_NOTICE && details == kStored ? 0 : 1, run.status) << run.err;
        std::vector<Received> records = log.take();
        expect_authpriv(records, "vesker", pid, {LOG_NOTICE, severity});
        EXPECT_EQ((std::vector<std::string>{"event=mark-request job=42 server=" + server.address() +
                                                " requesting-user=operator" + own_ids() + details,
                                            "event=mark-result job=42 " + result}),
                  texts_of(records));
    }
}

// Where there is no system log (a container without /dev/log) the marking goes on exactly as
// anywhere: the same dialogue, the same requests, the same status as with one.
TEST(SystemLogRecord, WithoutASystemLogTheMarkingGoesOn) {
    SKIP_UNLESS_ROOT();
    struct Run {
        RunResult result;
        std::vector<std::string> requests;
    };
    auto mark_job_41 = [](const std::string& log_socket) {
        ServerOptions server_options;
        server_options.fixture = kJob41;
        TestServer server(server_options);
        EnvironmentChanges env = server.client_env();
        env["LC_ALL"] = "C";
        ProcessOptions options;
        options.env = env;
        options.devices = testing_support::PrivateDevices{log_socket};
        options.stdin_text = "41\nTitle\nINV-1\n555\nWS-1\nregistry@corp.example\n";
        Run run{ChildProcess({testing_support::bin_dir() + "/quillan-bin"}, options).finish(60),
                {}};
        for (const auto& request : server.requests()) {
            run.requests.push_back(std::to_string(request.operation) + " " + request.resource);
        }
        return run;
    };
    SystemLog log;
    Run with_log = mark_job_41(log.socket_path());
    Run without_log = mark_job_41("");
    EXPECT_EQ(2u, log.take().size());
    EXPECT_EQ(0, without_log.result.status) << without_log.result.err;
    EXPECT_EQ(with_log.result.status, without_log.result.status);
    EXPECT_EQ(with_log.result.out, without_log.result.out);
    EXPECT_EQ(with_log.result.err, without_log.result.err);
    EXPECT_EQ(with_log.requests, without_log.requests);
}

}  // namespace
