// The stand-in print server with its request log, and the built programs' folder.
#include "test-support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hex-digit.h"

namespace testing_support {

namespace {

// How long a freshly started stand-in server may take to say its port.
constexpr int kServerStartSeconds = 30;
// How long a stopped server may take to end before it is killed.
constexpr int kServerStopSeconds = 10;

// "%XX" with two hex digits becomes that one byte, and any other '%' stays as it is: "a%2Fb" gives
// "a/b", while "50%" and "%zz" are unchanged. The check i + 2 < size ensures both digits exist.
std::string percent_decode(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
            hex_digit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Always returns at least one part: "" gives one empty part and "a,,b" gives "a", "", "b". For the
// last part end is npos, so substr takes the rest of the text.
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

// A missing or unreadable file gives an empty string.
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

// The first attribute with that name, or nullptr when there is none.
const LoggedAttribute* LoggedRequest::find(const std::string& name) const {
    for (const LoggedAttribute& attribute : attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

// Copies, in log order, every attribute of the group.
std::vector<LoggedAttribute> LoggedRequest::group(int group_tag) const {
    std::vector<LoggedAttribute> result;
    for (const LoggedAttribute& attribute : attributes) {
        if (attribute.group == group_tag) {
            result.push_back(attribute);
        }
    }
    return result;
}

// Each non-empty line holds the percent-encoded resource, the operation in hex, then an attribute
// per field. For "01:21:copies=2" that is group 0x01, value tag 0x21, name "copies", values {"2"}.
std::vector<LoggedRequest> parse_request_log(const std::string& text) {
    std::vector<LoggedRequest> requests;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        // fields[0] always exists, since split returns at least one part.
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
            // Without '=', equals is npos and the name is the rest of the field.
            attribute.name = percent_decode(field.substr(6, equals - 6));
            // Out-of-band values have no value at all; any other attribute has at least one,
            // possibly empty.
            bool out_of_band = attribute.value_tag >= 0x10 && attribute.value_tag <= 0x1F;
            // "name=" gives one empty value, since split of "" yields one empty part.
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

// The temporary folder holds the fixture, the request log and the server's standard error. "--port
// 0" leaves the port to the server, which states it as its first line of output.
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

    // Its standard error goes to a file of the folder, for the failure message.
    ProcessOptions process;
    process.err_file = dir_ + "/server.err";
    server_ = std::make_unique<ChildProcess>(argv, process);
    // The first line on its standard output is the port it listens on.
    port_ = std::atoi(server_->read_line(kServerStartSeconds).c_str());
    // An empty line, from a timeout or an exit, gives atoi 0. server_ is reset then, so stop()
    // returns -1 and the destructor reports nothing more.
    if (port_ <= 0) {
        int status = server_->finish(kServerStopSeconds).status;
        server_.reset();
        ADD_FAILURE() << "the stand-in print server did not start (status " << status << "):\n"
                      << read_file(dir_ + "/server.err");
    }
}

// -1 from stop() means the server never started or was already stopped; only other statuses but 0
// are reported. dir_ is empty when mkdtemp failed.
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

// finish waits up to kServerStopSeconds and kills the server with SIGKILL after that; the status
// is the exit status, or 128 + the signal number.
int TestServer::stop(int signal_number) {
    if (!server_) {
        return -1;
    }
    server_->kill(signal_number);
    int status = server_->finish(kServerStopSeconds).status;
    server_.reset();
    return status;
}

std::string TestServer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// HOME is the test's temporary folder, so no user's client.conf or lpoptions applies.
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

// The log is read anew on each call, so it holds the requests logged up to now.
std::vector<LoggedRequest> TestServer::requests() const {
    return parse_request_log(request_log());
}

std::string TestServer::request_log() const {
    return read_file(dir_ + "/requests.log");
}

// Port 0 lets the kernel pick a free loopback port, which getsockname then reads. The socket never
// listens, so while fd_ is held connections to the port are refused and no other socket can take
// it.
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

// Closing the socket frees the port.
ClosedPort::~ClosedPort() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string ClosedPort::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

}  // namespace testing_support
