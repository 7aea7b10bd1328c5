// Running built programs, and the stand-in print server with its request log.
#include "test-support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// How long a freshly started stand-in server may take to say its port.
constexpr int kServerStartSeconds = 30;
// How long a stopped server may take to end before it is killed.
constexpr int kServerStopSeconds = 10;

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    bool open() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) < 0) {
            return false;
        }
        read_end = ends[0];
        write_end = ends[1];
        return true;
    }
    void close_read() { close_fd(read_end); }
    void close_write() { close_fd(write_end); }
    static void close_fd(int& fd) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
};

// The test's own environment with the overrides applied, as NAME=VALUE texts.
std::vector<std::string> environment_with(
    const std::map<std::string, std::optional<std::string>>& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        if (overrides.count(text.substr(0, text.find('='))) == 0) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        if (value) {
            result.push_back(name + "=" + *value);
        }
    }
    return result;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program with the three pipes' far ends as its standard streams; -1 on failure.
pid_t start_program(const std::vector<std::string>& argv,
                    const std::map<std::string, std::optional<std::string>>& env, Pipe& in,
                    Pipe& out, Pipe& err) {
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = environment_with(env);
    std::vector<char*> argument_pointers = pointers_to(arguments);
    std::vector<char*> environment_pointers = pointers_to(environment);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Ends with the test process, however that ends; a parent that ended before the request
        // took effect would never send the signal.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            _exit(127);
        }
        // The test ignores SIGPIPE; the program must not inherit that.
        signal(SIGPIPE, SIG_DFL);
        dup2(in.read_end, STDIN_FILENO);
        dup2(out.write_end, STDOUT_FILENO);
        dup2(err.write_end, STDERR_FILENO);
        execvpe(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argument_pointers[0], std::strerror(errno));
        _exit(127);
    }
    in.close_read();
    out.close_write();
    err.close_write();
    return pid;
}

int exit_status(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    if (WIFSIGNALED(wait_status)) {
        return 128 + WTERMSIG(wait_status);
    }
    return -1;
}

// Waits for the process, killing it once the deadline has passed; gives its exit status.
int wait_until(pid_t pid, Clock::time_point deadline) {
    int wait_status = 0;
    while (true) {
        pid_t done = waitpid(pid, &wait_status, WNOHANG);
        if (done == pid) {
            return exit_status(wait_status);
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
            }
            return exit_status(wait_status);
        }
        usleep(10 * 1000);
    }
}

int milliseconds_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string percent_decode(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::string bin_dir() {
    return TEST_BIN_DIR;
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& stdin_text,
                      const std::map<std::string, std::optional<std::string>>& env,
                      int timeout_seconds) {
    // A program that ends before reading all of its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    RunResult result;
    Pipe in, out, err;
    if (argv.empty() || !in.open() || !out.open() || !err.open()) {
        ADD_FAILURE() << "cannot start a program: " << std::strerror(errno);
        return result;
    }
    pid_t pid = start_program(argv, env, in, out, err);
    if (pid < 0) {
        ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
        in.close_write();
        out.close_read();
        err.close_read();
        return result;
    }
    fcntl(in.write_end, F_SETFL, O_NONBLOCK);
    size_t written = 0;
    if (stdin_text.empty()) {
        in.close_write();
    }
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    // Both outputs are drained while the input is fed, so that neither side waits on a full
    // pipe.
    while (out.read_end >= 0 || err.read_end >= 0) {
        std::vector<pollfd> polled;
        if (in.write_end >= 0) {
            polled.push_back({in.write_end, POLLOUT, 0});
        }
        if (out.read_end >= 0) {
            polled.push_back({out.read_end, POLLIN, 0});
        }
        if (err.read_end >= 0) {
            polled.push_back({err.read_end, POLLIN, 0});
        }
        int ready = poll(polled.data(), polled.size(), milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;  // the deadline: the program is killed below
        }
        for (const pollfd& entry : polled) {
            if (entry.revents == 0) {
                continue;
            }
            if (entry.fd == in.write_end) {
                ssize_t count =
                    write(in.write_end, stdin_text.data() + written, stdin_text.size() - written);
                if (count > 0) {
                    written += static_cast<size_t>(count);
                }
                if ((count < 0 && errno != EAGAIN) || written == stdin_text.size()) {
                    in.close_write();
                }
                continue;
            }
            char buffer[65536];
            ssize_t count = read(entry.fd, buffer, sizeof buffer);
            if (count > 0) {
                (entry.fd == out.read_end ? result.out : result.err).append(buffer, count);
            } else if (count == 0 || errno != EINTR) {
                (entry.fd == out.read_end ? out : err).close_read();
            }
        }
    }
    in.close_write();
    out.close_read();
    err.close_read();
    result.status = wait_until(pid, deadline);
    return result;
}

const LoggedAttribute* LoggedRequest::find(const std::string& name) const {
    for (const LoggedAttribute& attribute : attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

std::vector<LoggedAttribute> LoggedRequest::group(int group_tag) const {
    std::vector<LoggedAttribute> result;
    for (const LoggedAttribute& attribute : attributes) {
        if (attribute.group == group_tag) {
            result.push_back(attribute);
        }
    }
    return result;
}

std::vector<LoggedRequest> parse_request_log(const std::string& text) {
    std::vector<LoggedRequest> requests;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> fields = split(line, ' ');
        LoggedRequest request;
        request.resource = percent_decode(fields[0]);
        if (fields.size() > 1) {
            request.operation = static_cast<int>(std::strtol(fields[1].c_str(), nullptr, 16));
        }
        for (size_t i = 2; i < fields.size(); ++i) {
            // GG:TT:NAME=V1,V2,...
            const std::string& field = fields[i];
            size_t equals = field.find('=');
            LoggedAttribute attribute;
            attribute.group =
                static_cast<int>(std::strtol(field.substr(0, 2).c_str(), nullptr, 16));
            attribute.value_tag =
                static_cast<int>(std::strtol(field.substr(3, 2).c_str(), nullptr, 16));
            attribute.name = percent_decode(field.substr(6, equals - 6));
            // Out-of-band values have no value at all; any other attribute has at least one,
            // possibly empty.
            bool out_of_band = attribute.value_tag >= 0x10 && attribute.value_tag <= 0x1F;
            if (equals != std::string::npos && !out_of_band) {
                for (const std::string& value : split(field.substr(equals + 1), ',')) {
                    attribute.values.push_back(percent_decode(value));
                }
            }
            request.attributes.push_back(std::move(attribute));
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

TestServer::TestServer(const ServerOptions& options) {
    char folder[] = "/tmp/test-print-server-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder: " << std::strerror(errno);
        return;
    }
    dir_ = folder;
    std::ofstream(dir_ + "/fixture", std::ios::binary) << options.fixture;
    std::vector<std::string> argv = {bin_dir() + "/test-print-server",
                                     "--fixture",
                                     dir_ + "/fixture",
                                     "--port",
                                     "0",
                                     "--log",
                                     dir_ + "/requests.log",
                                     "--derive-count",
                                     std::to_string(options.derive_count),
                                     "--derive-delay-ms",
                                     std::to_string(options.derive_delay_ms),
                                     "--derive-interval-ms",
                                     std::to_string(options.derive_interval_ms)};
    for (const std::string& fault : options.faults) {
        argv.push_back("--fault");
        argv.push_back(fault);
    }

    // The server's standard error goes to a file of the folder, for the failure message.
    Pipe in, out, err;
    if (!in.open() || !out.open()) {
        ADD_FAILURE() << "cannot make pipes: " << std::strerror(errno);
        return;
    }
    err.write_end =
        open((dir_ + "/server.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = start_program(argv, {}, in, out, err);
    in.close_write();
    if (pid_ < 0) {
        ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
        out.close_read();
        return;
    }

    // The first line on its standard output is the port it listens on.
    std::string line;
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(kServerStartSeconds);
    while (line.find('\n') == std::string::npos) {
        pollfd polled{out.read_end, POLLIN, 0};
        int ready = poll(&polled, 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        char buffer[64];
        ssize_t count = ready > 0 ? read(out.read_end, buffer, sizeof buffer) : 0;
        if (count <= 0) {
            break;
        }
        line.append(buffer, count);
    }
    out.close_read();
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
        int status = wait_until(pid_, Clock::now() + std::chrono::seconds(kServerStopSeconds));
        pid_ = -1;
        ADD_FAILURE() << "the stand-in print server did not start (status " << status << "):\n"
                      << read_file(dir_ + "/server.err");
    }
}

TestServer::~TestServer() {
    int status = stop();
    if (status != 0 && status != -1) {
        ADD_FAILURE() << "the stand-in print server ended with status " << status << ":\n"
                      << read_file(dir_ + "/server.err");
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

int TestServer::stop(int signal_number) {
    if (pid_ < 0) {
        return -1;
    }
    kill(pid_, signal_number);
    int status = wait_until(pid_, Clock::now() + std::chrono::seconds(kServerStopSeconds));
    pid_ = -1;
    return status;
}

std::string TestServer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::map<std::string, std::optional<std::string>> TestServer::client_env(
    const std::string& user_name) const {
    return {
        {"CUPS_SERVER", address()},
        {"CUPS_USER", user_name},
        {"HOME", dir_},
        // Neither the machine's nor the test runner's encryption choice applies.
        {"CUPS_ENCRYPTION", std::nullopt},
    };
}

std::vector<LoggedRequest> TestServer::requests() const {
    return parse_request_log(request_log());
}

std::string TestServer::request_log() const {
    return read_file(dir_ + "/requests.log");
}

ClosedPort::ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ADD_FAILURE() << "cannot bind a loopback port";
        return;
    }
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string ClosedPort::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

}  // namespace testing_support
